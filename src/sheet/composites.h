#pragma once

#include "sheetdata.h"

#include "masters/composites.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::sheet {

// Materials from the masters written into a row: a composite material with its components, or
// the material chosen in the picker. Each runs inside the caller's transaction.

// 複合部材: the summary or breakdown row `at` becomes the composite line (account 777, BM_KUBUN
// its part, BS_KUBUN its number, the head's texts, cost and price) and its lower sheet is
// replaced by the composite's components: each a line of quantity factor × the composite
// line's quantity (truncated to two decimals), with the component's unit, cost, price and
// account and amounts by the row calculation. The composite line keeps its quantity (1 when it
// had none).
bool insertComposite(db::Transaction &tx,
                     const SheetPosition &position,
                     const LineKey &at,
                     const masters::Composite &composite,
                     base::Messages &messages);

// The lines insertComposite writes for the row: the row as the composite line first, then the
// components of its lower sheet.
std::vector<Line>
compositeLines(const Line &row, const SheetPosition &position, const masters::Composite &composite);

// Several composites taken in the picker, with their components, in the picker's order: the
// first fills the row `at`, the others follow it as new rows; each is expanded as above.
bool placeComposites(db::Transaction &tx,
                     const SheetPosition &position,
                     const LineKey &at,
                     const std::vector<masters::Composite> &composites,
                     base::Messages &messages);

// The child lines of a composite or finishing-set line as the registrations file them: the
// breakdown lines of a work type, the detail lines of a breakdown line, in order.
std::vector<masters::CompositeComponent> componentsOfLine(db::Transaction &tx, const Line &line);

class WorkingSheets;

// 部材登録 on a composite line as the registration form opens: the summary or breakdown row at
// `row` (a line placed from a composite names its part) and its child lines as components.
// None on the detail sheet, without such a row, or when the lines could not be read (told).
struct CompositeRegistrationStart
{
    masters::CompositeForm form;
    std::vector<masters::CompositeComponent> components;
};
std::optional<CompositeRegistrationStart>
compositeRegistrationFor(WorkingSheets &sheets, Level level, int row);

// 歩掛登録: the finishing set a summary or breakdown row was made from (BL_KUBUN 999, BM_KUBUN its
// part, BS_KUBUN its number) with the row's child lines as its components. None for any other
// row, or when the lines could not be read (told).
struct FactorRegistration
{
    QString lineName;
    qint64 bui = 0;
    qint64 bangou = 0;
    std::vector<masters::CompositeComponent> components;
};
std::optional<FactorRegistration>
factorRegistrationFor(WorkingSheets &sheets, Level level, int row);

// 部材入替: the material the picker took written into the row: its name, and with
// WholeMaterial also description, remark, unit, price and cost; the master codes always.
// Quantities and formulas stay; the row is calculated again.
enum class SwapMode { NameOnly, WholeMaterial };
bool swapMaterial(db::Transaction &tx,
                  const SheetPosition &position,
                  const LineKey &at,
                  const Line &material,
                  SwapMode mode,
                  base::Messages &messages);

} // namespace vela::sheet
