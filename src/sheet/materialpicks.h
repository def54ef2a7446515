#pragma once

#include "rowediting.h"
#include "sheetdata.h"

#include "masters/materialregistration.h"
#include "masters/materials.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <optional>
#include <vector>

namespace vela::sheet {

// The pick of the material picker (部材検索) placed at the cursor row `at`: the first row taken
// fills it — a material its name, specification, remark, unit, cost, price, account, supplier,
// decimal places and master codes; a work type its name and codes — and the others follow it as
// new rows in the order of the picker's list. The row keeps its quantities and formulas and is
// calculated again; a parent row that is rolled up or composite keeps its prices and account.
// Refused (false) on a subtotal or locked row and on a sheet under a subtotal row (said) or a
// composite row.
bool placePicks(db::Transaction &tx,
                const SheetPosition &position,
                const LineKey &at,
                const masters::MaterialPick &pick,
                base::Messages &messages);

// 部材入替: the first row of the pick written into the row `at` by the swap operation (the whole
// material when materials were taken, else the name).
bool swapPickedMaterial(db::Transaction &tx,
                        const SheetPosition &position,
                        const LineKey &at,
                        const masters::MaterialPick &pick,
                        base::Messages &messages);

// What 部材登録 does with the cursor row: open the registration form prefilled, hand a composite
// line to the composite registration, or nothing (after a notice where one is due: a work type,
// or a row without name and specification; a subtotal row says nothing).
struct MaterialRegistrationStart
{
    enum class Outcome { Form, Composite, Nothing };
    Outcome outcome = Outcome::Nothing;
    masters::MaterialForm form;
};
MaterialRegistrationStart
materialRegistrationFor(const Line &line, Level level, base::Messages &messages);

// 部材ALL: the lines of the shown sheet as the transfer files them — one row for each distinct
// name, specification and unit (empty texts count as none), at the place of the first, with the
// highest cost and price. Subtotal rows, lines of account 999 and above (roll-ups) and lines
// without name and specification are left out.
std::vector<masters::TransferRow> transferRowsOfSheet(db::Transaction &tx,
                                                      const SheetPosition &position);

// The middle work type (KOUSYU) the transfer dialog opens with: the sheet's parent row's, else
// the first line's that has one; 0 when none has.
qint64 transferWorkTypeOf(const std::optional<Line> &parent, const std::vector<Line> &lines);

} // namespace vela::sheet
