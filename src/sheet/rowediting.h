#pragma once

#include "sheetdata.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <functional>
#include <optional>
#include <vector>

namespace vela::sheet {

// Structural edits of the sheets: rows inserted, copied, deleted, moved through the clipboard
// (M_2X2), subtotal rows, composite materials, merges and the rebuild of the numbering. Each
// runs inside the caller's transaction; the caller commits once, so a failure half way leaves
// the working set as it was. Sheets under a subtotal row refuse with a message, sheets under a
// composite (777) row refuse silently.

// "変更・確認行は削除できません。"
QString lockedRowDeleteMessage();

// 行挿入: a blank row at the cursor row `at`, which moves down with every row below it. The new
// row joins the group of the row it displaced. Returns its key.
std::optional<LineKey> insertRow(db::Transaction &tx,
                                 const SheetPosition &position,
                                 const LineKey &at,
                                 base::Messages &messages);

// 前行ｺﾋﾟｰ: a copy of the row above the cursor row, with every column but its key, placed
// directly below its source. Nothing is copied from a subtotal row or on the first row.
// Returns the copy's key.
std::optional<LineKey> copyPreviousRow(db::Transaction &tx,
                                       const SheetPosition &position,
                                       const LineKey &at,
                                       base::Messages &messages);

// 行削除: the cursor row, or the marked rows when there are any, each with everything below
// it. Locked rows (確認日, 変更日) refuse the whole delete; the question answered いいえ
// changes nothing.
bool deleteRows(db::Transaction &tx,
                const SheetPosition &position,
                const LineKey &current,
                const std::vector<LineKey> &marked,
                base::Messages &messages);

// コピー / 切り取り into the clipboard M_2X2: the rows themselves (never their lower sheets),
// without dates and subtotal rows; rows taken from part of a subtotal group lose the group.
// A cut asks first, leaves locked rows where they are and removes the rows it took, with
// their lower sheets, which the clipboard cannot carry. Returns the rows taken.
int copyRows(db::Transaction &tx, const SheetPosition &position, std::vector<LineKey> rows);
int cutRows(db::Transaction &tx,
            const SheetPosition &position,
            std::vector<LineKey> rows,
            base::Messages &messages);

// 貼り付け: the clipboard's rows in front of the cursor row (after the last row when there is
// none), in their order, with new keys of the sheet and the cursor row's group; the clipboard
// is emptied. Returns the rows pasted.
// Where pasted rows come from: the clipboard M_2X2, or the lines chosen in another estimate
// (見積参照), which wait in M_2X.
enum class PasteFrom { Clipboard, ChosenLines };
int pasteRows(db::Transaction &tx,
              const SheetPosition &position,
              const std::optional<LineKey> &at,
              base::Messages &messages,
              PasteFrom from = PasteFrom::Clipboard);

// 小計: a subtotal row in front of the cursor row. Groups are assigned again over the sheet:
// each subtotal row sums the ordinary rows between the previous subtotal row and itself.
std::optional<LineKey> insertSubtotal(db::Transaction &tx,
                                      const SheetPosition &position,
                                      const LineKey &at,
                                      base::Messages &messages);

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

// 数量０削除: after a yes, every row of the level with both quantities below 0.01 in size, a
// unit, no amounts and no roll-up, across the whole estimate.
bool deleteZeroQuantityRows(db::Transaction &tx, Level level, base::Messages &messages);

// 部材合算: rows of one sheet with the same name, description, unit, price, cost, row kind,
// supplier, group and tax flag (and remark, with RemarksAsKey) become one row at the place of
// the first, with the quantities summed and the amounts calculated again from them. The merged
// row loses its formulas, account, master material, remark (RemarksCollected) and dates. Rows
// with lower rows, locked rows and the lower sheets of composite rows are left as they are.
// onlySheet limits it to one sheet; otherwise every sheet of the estimate is merged.
enum class MergeRemarks { Collected, AsKey };
QString mergeMaterialsQuestion(MergeRemarks remarks);
bool mergeMaterials(db::Transaction &tx,
                    MergeRemarks remarks,
                    const std::optional<SheetPosition> &onlySheet,
                    base::Messages &messages);

// 最適化: summary or breakdown rows of the whole estimate that share a key collapse into one
// row holding the column-wise minimum.
void mergeDuplicateKeys(db::Transaction &tx, Level level);

// 見積再構築: every line numbered again in display order — work types from 1, breakdown lines
// from 1 within their work type, details from 1 within their breakdown line, CNT equal to the
// number. progress receives (work types done, work types in all).
void rebuild(db::Transaction &tx, const std::function<void(int, int)> &progress);

// 確認解除 / 変更解除 over the whole estimate, after a yes.
bool clearConfirmDates(db::Transaction &tx, base::Messages &messages);
bool clearChangeDates(db::Transaction &tx, base::Messages &messages);

} // namespace vela::sheet
