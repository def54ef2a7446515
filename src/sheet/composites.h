#pragma once

#include "sheetdata.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::sheet {

// Materials from the masters written into a row: a composite material with its components, or
// the material chosen in the picker. Each runs inside the caller's transaction.

// A composite material (複合単価) as the composite list holds it: its head and components.
struct CompositeComponent
{
    std::optional<qint64> kamoku;
    std::optional<QString> name01, name02, tan;
    std::optional<double> quantityPerUnit; // TAN_SUU
    std::optional<double> kin01, kin02, kin03, kin04;
};
struct Composite
{
    qint64 bui = 0;
    qint64 bangou = 0;
    std::optional<QString> name01, name02, tan;
    std::optional<double> kin01, kin02;
    std::vector<CompositeComponent> components;
};
// The composite (BUI, BANGOU) read from the shared masters; nullopt when it does not exist.
std::optional<Composite> selectComposite(db::Transaction &masters, qint64 bui, qint64 bangou);

// 複合部材: the summary or breakdown row `at` becomes the composite line (account 777) and its
// lower sheet is replaced by the composite's components.
bool insertComposite(db::Transaction &tx,
                     const SheetPosition &position,
                     const LineKey &at,
                     const Composite &composite,
                     base::Messages &messages);

// 部材入替: the first material the picker left in M_2X written into the row: its name, and
// with WholeMaterial also description, remark, unit, price and cost; the master codes always.
// Quantities and formulas stay; the row is calculated again.
enum class SwapMode { NameOnly, WholeMaterial };
bool swapMaterial(db::Transaction &tx,
                  const SheetPosition &position,
                  const LineKey &at,
                  SwapMode mode,
                  base::Messages &messages);

} // namespace vela::sheet
