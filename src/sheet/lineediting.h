#pragma once

#include "sheetdata.h"

#include "base/messages.h"
#include "db/transaction.h"
#include "masters/pastprices.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace vela::sheet {

// "小計行の下には明細は作成できません。": no lower sheet under a subtotal row.
QString noSheetUnderSubtotalMessage();

// "小計行の下には明細を作れません。": a cell edit under a subtotal row.
QString noEditUnderSubtotalMessage();

// Whether a row of the sheet may be edited: not under a subtotal row (said) nor under a
// composite row (silently).
bool cellEditsAllowed(db::Transaction &tx, const SheetPosition &position, base::Messages &messages);

// The parent row of a breakdown or detail sheet refuses a lower sheet (subtotal row);
// composite (777) parents keep theirs read-only.
enum class ParentState { Open, Subtotal, Composite, Missing };
ParentState parentState(db::Transaction &tx, const SheetPosition &position);

// The largest key that grows on the sheet (L_KUBUN, M_KUBUN or S_KUBUN) and the largest CNT.
struct MaxKeys
{
    qint64 key = 0;
    qint64 cnt = 0;
};
MaxKeys maxKeys(db::Transaction &tx, const SheetPosition &position);

// Entering a sheet that has no rows gives it a first, blank row with the next free key.
// Returns false (after the message) when the parent is a subtotal row.
bool ensureFirstRow(db::Transaction &tx, const SheetPosition &position, base::Messages &messages);

// A new blank row below the last one of the sheet (the cursor moved past the end); other
// blank rows of the sheet go first. Returns its key.
LineKey appendRow(db::Transaction &tx, const SheetPosition &position);

// A cell of an editable column as the user left it. Quantities, prices and costs run the row
// calculation; texts are cleaned and limited. Locked rows take no numbers, account or
// supplier: such an edit is dropped and false returned. The row's subtotal group follows.
bool editCell(db::Transaction &tx,
              const SheetPosition &position,
              const LineKey &key,
              const QString &field,
              const QString &text,
              base::Messages &messages);

// Rows below the line (its breakdown and detail lines) exist.
bool hasLowerLevels(db::Transaction &tx, const LineKey &key);

// Supplier (業者) code of the line, and of every line below it after a yes to the question.
// A null code clears it. Returns false when the user declined or the row is locked.
bool setSupplier(db::Transaction &tx,
                 const LineKey &key,
                 std::optional<qint64> code,
                 base::Messages &messages);

// Whether the line takes an account (科目) from the account list: locked rows, subtotal rows and
// the rolled-up and composite parents keep theirs.
bool accountEditable(Level level, const Line &line);

// The account chosen in the account list written into the line's KAMOKU (null clears it).
// Returns false, changing nothing, for a line that keeps its account and on a sheet under a
// subtotal row (with the message) or a composite row.
bool setAccount(db::Transaction &tx,
                const SheetPosition &position,
                const LineKey &key,
                std::optional<qint64> code,
                base::Messages &messages);

// 確認日: today when empty, cleared when set.
void toggleConfirmDate(db::Transaction &tx, const LineKey &key, const QDate &today);
// 変更日: the date chosen in the calendar, or cleared.
void setChangeDate(db::Transaction &tx, const LineKey &key, std::optional<QDate> date);
// The Delete key on 税区分 clears the flag and the remark; on the date columns it clears the
// date. Other columns ignore it.
void clearCell(db::Transaction &tx, const LineKey &key, const QString &field);

// The row calculation of a stored line (amounts from quantity × price), with its group.
void recalculateRow(db::Transaction &tx, const SheetPosition &position, const LineKey &key);

// The unit chosen in the unit list, with the row calculated again (a % unit changes amounts).
void setUnit(db::Transaction &tx,
             const SheetPosition &position,
             const LineKey &key,
             const QString &unit);

// The calculator's OK on a quantity, price or cost cell: value and, for quantities, the
// formula. A zero value means nothing was confirmed.
bool applyCalculator(db::Transaction &tx,
                     const SheetPosition &position,
                     const LineKey &key,
                     const QString &field,
                     double value,
                     const QString &formula);

// The text the calculator opens with for a cell.
QString calculatorStartText(const Line &line, const QString &field);

// Entries of the jump lists above the lower sheets: this estimate's work types, or the
// breakdown lines of one work type, in sheet order.
struct JumpEntry
{
    qint64 code = 0;
    QString name;
};
std::vector<JumpEntry> workTypeJumpList(db::Transaction &tx);
std::vector<JumpEntry> breakdownJumpList(db::Transaction &tx, qint64 l);

// Renumbers CNT of a detail sheet from 1 in its present order, writes the group sums into
// its subtotal rows and drops its blank rows.
void renumberDetailSheet(db::Transaction &tx, qint64 l, qint64 m);

// Which lines 過去単価参照 (past prices) fills: not subtotal rows, and not the rolled-up
// work-type and breakdown parents, which say "選択された行は工種の行です。".
enum class PastPriceTarget { Line, WorkTypeLine, None };
PastPriceTarget pastPriceTarget(const Line &line);

// The past price taken into the line: name, specification and unit, and cost and price where
// the line's prices are its own; then the row calculation. False, changing nothing, for a
// locked line, a line the past prices do not fill and a sheet under a subtotal or composite
// row.
bool placePastPrice(db::Transaction &tx,
                    const SheetPosition &position,
                    const LineKey &key,
                    const masters::PastPricePick &pick,
                    base::Messages &messages);

} // namespace vela::sheet
