#pragma once

#include "workingsheets.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vela::sheet {

// The row-editing commands of the main window. They act on the shown sheet at its cursor row
// and on the rows marked in its grid; the date clearing and the rebuild act on the whole
// estimate.
enum class SheetCommand {
    InsertRow,
    CopyPreviousRow,
    DeleteRows,
    CutRows,
    CopyRows,
    PasteRows,
    InsertSubtotal,
    MarkAllRows,
    MergeDuplicateKeys,
    // 部材合算 of the shown sheet or of every sheet; the remark is part of the key (備考有) or
    // collected into the merged row.
    MergeSheetMaterialsByRemark,
    MergeSheetMaterials,
    MergeEstimateMaterialsByRemark,
    MergeEstimateMaterials,
    SwapMaterial,
    // 部材登録 of the cursor row and 部材ALL of the shown sheet into the material master.
    RegisterMaterial,
    TransferMaterials,
    InsertComposite,
    // 歩掛登録: the cursor line's child lines as the components of its finishing set.
    RegisterFactors,
    DeleteZeroQuantityRows,
    // 見積参照: lines chosen from a registered estimate pasted at the cursor row.
    ReferenceEstimate,
    // Cover-page commands: 復旧, 別工登録; 掛率変更 also on the summary and breakdown sheets.
    RestoreLines,
    RegisterAsNew,
    ChangeMarkupRates,
    ClearConfirmDates,
    ClearChangeDates,
    Rebuild,
};

// Whether the command acts on the page; elsewhere its menu entry is disabled and its button
// hidden.
bool offeredOn(SheetCommand command, Page page);

// The edit toolbar has one set of buttons for every page: each page relabels them, hides the
// ones it does not offer, and a button runs its command on the page shown.
struct EditButton
{
    SheetCommand command;
    QString caption;
    QString hint; // tooltip and status tip
};
inline constexpr int editButtonCount = 18;
// The buttons on a page, left to right; nullopt hides a button there.
std::array<std::optional<EditButton>, editButtonCount> editButtons(Page page);

// One entry of the edit menu (編集), the same on every page.
struct MenuEntry
{
    QString objectName;
    SheetCommand command;
    QString caption;
    QString hint;
    QString shortcut; // portable key sequence text ("Alt+Z"), empty when none
};
// The entries in menu order; nullopt stands for a separator.
const std::vector<std::optional<MenuEntry>> &editMenuEntries();

// The commands of the main toolbar (ToolBar1) beside the row edits: the estimate as a whole,
// the views, printing and files, and the other programs.
enum class WindowCommand {
    LoadEstimate,
    RegisterEstimate,
    NewEstimate,
    ShowSummary,
    // 過去単価 / 過去単価参照 and 最新単価 / 部材登録, by the page shown (pastPriceButton).
    PastPrices,
    LatestPrices,
    CycleColumnView,
    FaceToFace,
    ZoomIn,
    ZoomOut,
    PrintOrders,
    PrintEstimate,
    OpenManual,
    OpenMaintenance,
    ExportSheet,
    ExportWorkbook,
    ReadFile,
    ImportMit,
    // 仕上積算表 or Hausplan 取込, as the workstation's CAD folders name it.
    HandOverToTakeoff,
    CustomerMaster,
    SupplierMaster,
    WorkTypeAndMaterialMaster,
    Close,
};

// The pages a toolbar button shows on.
enum class ShownOn { Cover, Sheets, EveryPage };

// A button of the main toolbar. A button without a command waits for its operation: present with
// its caption, disabled, its hint saying so.
struct ToolbarButton
{
    QString objectName;
    QString caption;
    QString hint; // the tooltip; for the file output the page shown names its sheet
    std::optional<WindowCommand> command;
    ShownOn shownOn;
};
// Left to right.
const std::vector<ToolbarButton> &mainToolbarButtons();

// The two price buttons of the main toolbar carry other actions on the sheets: the first is
// 過去単価 on the cover page and 過去単価参照 (past prices of the cursor row) on the sheets, the
// second 最新単価 on the cover page and 部材登録 (the cursor row into the material master) on
// the sheets.
struct PriceButton
{
    QString caption;
    QString hint;
};
PriceButton pastPriceButton(Page page);
PriceButton latestPriceButton(Page page);

} // namespace vela::sheet
