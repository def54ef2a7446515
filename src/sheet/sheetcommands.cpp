/*
 * Static descriptions of the main window's commands and controls: which sheet command each page
 * offers, the edit toolbar's buttons per page, the edit menu, the main toolbar, and the two price
 * buttons whose caption depends on the page. offeredOn is the single availability rule;
 * editButtons applies it to a fixed list of buttons so every command keeps its slot, while the
 * menu and main-toolbar tables are built once on first call and handed out by reference. The
 * tables carry no behaviour themselves; each names its command and the window runs it.
 */
#include "sheetcommands.h"

namespace vela::sheet {

// Every case returns, so the function has no fall-through result; a command added to SheetCommand
// without a case lands in the default and becomes a sheet-only command.
bool offeredOn(SheetCommand command, Page page)
{
    switch (command) {
    case SheetCommand::Rebuild:
    case SheetCommand::RestoreLines:
    case SheetCommand::RegisterAsNew:
        // Restoring lines, registering under a new number and rebuilding concern the whole
        // estimate, so only the cover page offers them.
        return page == Page::Cover;
    case SheetCommand::ChangeMarkupRates:
        // The page decides the lines: every line, a work type or a breakdown line.
        return page == Page::Cover || page == Page::Summary || page == Page::Breakdown;
    case SheetCommand::ClearConfirmDates:
    case SheetCommand::ClearChangeDates:
        // Clearing confirm or change dates is offered on every page, the cover included.
        return true;
    case SheetCommand::MergeDuplicateKeys:
    case SheetCommand::InsertComposite:
    case SheetCommand::RegisterFactors:
        // Only summary and breakdown rows have lower sheets to collapse or fill.
        return page == Page::Summary || page == Page::Breakdown;
    // The remaining row edits, such as InsertRow, DeleteRows, CutRows or MarkAllRows, are offered
    // on the summary, breakdown and detail sheets but never on the cover.
    default:
        return page != Page::Cover;
    }
}

// The list below names eighteen buttons, one per slot of editButtonCount; a longer list would not
// compile, and the order of entries is the order of slots left to right.
std::array<std::optional<EditButton>, editButtonCount> editButtons(Page page)
{
    // The cover flag only picks the wording of the two date-clearing hints.
    const bool cover = page == Page::Cover;
    // The cover page also gets the detail wording here, but MarkAllRows falls into the default
    // case of offeredOn and is hidden on the cover, so that text is never shown there.
    const QString markAllHint
            = page == Page::Summary ? QStringLiteral("集計表の行を全て選択した状態にします。")
              : page == Page::Breakdown ? QStringLiteral("内訳書の行を全て選択した状態にします。")
                                        : QStringLiteral("明細書の行を全て選択した状態にします。");
    // Every command keeps its place; a page only changes texts and hides what it lacks.
    const std::array<EditButton, editButtonCount> all = {{
            {SheetCommand::InsertRow,
             QStringLiteral("行挿入"),
             QStringLiteral("任意の行に空行を挿入します。")},
            {SheetCommand::CopyPreviousRow,
             QStringLiteral("前行ｺﾋﾟｰ"),
             QStringLiteral("一行前の行を挿入コピーします。")},
            {SheetCommand::DeleteRows,
             QStringLiteral("行削除"),
             QStringLiteral("任意の行を削除します。")},
            {SheetCommand::InsertSubtotal,
             QStringLiteral("小 計"),
             QStringLiteral("集計表の任意の行に小径を挿入します。")},
            {SheetCommand::MarkAllRows, QStringLiteral("全選択"), markAllHint},
            {SheetCommand::MergeDuplicateKeys,
             QStringLiteral("最適化"),
             QStringLiteral("重複工種を集約します。")},
            {SheetCommand::MergeSheetMaterialsByRemark,
             QStringLiteral("部材合算1"),
             QStringLiteral("表示中の同一部材を合算して1行にします。名称・摘要・単位・単価・備考が"
                            "同じ部材を合算します。")},
            {SheetCommand::MergeSheetMaterials,
             QStringLiteral("部材合算2"),
             QStringLiteral("表示中の同一部材を合算して1行にします。名称・摘要・単位・単価が同じ部"
                            "材を合算します。備考は集約して合算します。")},
            {SheetCommand::InsertComposite, QStringLiteral("複合部材 &h"), QString()},
            {SheetCommand::RegisterFactors,
             QStringLiteral("歩掛登録"),
             QStringLiteral("仕上の行の明細を仕上マスターの歩掛に登録します。")},
            {SheetCommand::DeleteZeroQuantityRows,
             QStringLiteral("数量０削除 &0"),
             QStringLiteral("単位が空白でなく見積数量・実行数量が０の行を削除します。")},
            {SheetCommand::RegisterMaterial,
             QStringLiteral("部材登録"),
             QStringLiteral("編集中の行を部材マスターに登録します。")},
            {SheetCommand::TransferMaterials,
             QStringLiteral("部材ALL"),
             QStringLiteral("編集中の全ての行を部材マスターに登録します。")},
            {SheetCommand::RestoreLines,
             QStringLiteral("復 旧"),
             QStringLiteral("前回登録した明細に戻します。")},
            {SheetCommand::RegisterAsNew,
             QStringLiteral("別工登録"),
             QStringLiteral("見積書を見積番号を変えて新規登録します。")},
            {SheetCommand::ChangeMarkupRates,
             QStringLiteral("掛率変更"),
             QStringLiteral("原価・単価を掛け率で調整します。")},
            {SheetCommand::ClearConfirmDates,
             QStringLiteral("確認解除"),
             cover ? QStringLiteral("確認日付を全てクリアーします。")
                   : QStringLiteral("全ての確認日付を解除します。")},
            {SheetCommand::ClearChangeDates,
             QStringLiteral("変更解除"),
             cover ? QStringLiteral("変更日付を全てクリアーします。")
                   : QStringLiteral("全ての変更日付を解除します。")},
    }};
    // A slot stays nullopt where offeredOn refuses: on the cover, slot 0 (InsertRow) stays empty
    // while slot 13 (RestoreLines) is filled, so hidden buttons leave their neighbours in place.
    std::array<std::optional<EditButton>, editButtonCount> shown;
    for (size_t i = 0; i < all.size(); ++i)
        if (offeredOn(all[i].command, page))
            shown[i] = all[i];
    return shown;
}

// Built on the first call and kept for the life of the program, so the returned reference never
// dangles; entries are not filtered by page here, and four nullopt entries mark the separators
// between groups. The two material-merge entries carry the estimate-wide commands, whereas the
// edit toolbar's merge buttons carry the sheet-only ones.
const std::vector<std::optional<MenuEntry>> &editMenuEntries()
{
    static const std::vector<std::optional<MenuEntry>> entries = {
            MenuEntry{QStringLiteral("MN_INSERT_ROW"),
                      SheetCommand::InsertRow,
                      QStringLiteral("行挿入"),
                      QStringLiteral("任意の行に空行を挿入します。"),
                      QStringLiteral("Ins")},
            MenuEntry{QStringLiteral("MN_COPY_PREVIOUS_ROW"),
                      SheetCommand::CopyPreviousRow,
                      QStringLiteral("前行コピー"),
                      QStringLiteral("１行前の内容をコピーして挿入貼付けします。"),
                      QStringLiteral("Alt+Z")},
            MenuEntry{QStringLiteral("MN_DELETE_ROWS"),
                      SheetCommand::DeleteRows,
                      QStringLiteral("行削除"),
                      QStringLiteral("行を削除します。"),
                      QStringLiteral("Ctrl+Del")},
            std::nullopt,
            MenuEntry{QStringLiteral("MN_CUT"),
                      SheetCommand::CutRows,
                      QStringLiteral("切り取り"),
                      QStringLiteral("選択された行を切り取ります。"),
                      QStringLiteral("Alt+X")},
            MenuEntry{QStringLiteral("MN_COPY"),
                      SheetCommand::CopyRows,
                      QStringLiteral("コピー"),
                      QStringLiteral("選択された行をコピーします。"),
                      QStringLiteral("Alt+C")},
            MenuEntry{QStringLiteral("MN_PASTE"),
                      SheetCommand::PasteRows,
                      QStringLiteral("貼り付け"),
                      QStringLiteral("切り取り・コピーで記憶された内容を貼り付けます。"),
                      QStringLiteral("Alt+V")},
            std::nullopt,
            MenuEntry{QStringLiteral("MN_SUBTOTAL"),
                      SheetCommand::InsertSubtotal,
                      QStringLiteral("小計行　挿入"),
                      QStringLiteral("小計行を挿入します。"),
                      QStringLiteral("Alt+S")},
            MenuEntry{QStringLiteral("MN_SELECT_ALL"),
                      SheetCommand::MarkAllRows,
                      QStringLiteral("全行選択"),
                      QString(),
                      QStringLiteral("Alt+A")},
            std::nullopt,
            MenuEntry{
                    QStringLiteral("MN_MERGE_MATERIALS_BY_REMARK"),
                    SheetCommand::MergeEstimateMaterialsByRemark,
                    QStringLiteral("同一部材合算(備考有)"),
                    QStringLiteral("名称・摘要・単位・単価・備考が同じ部材を合算し１行にします。"),
                    QStringLiteral("Alt+Q")},
            MenuEntry{QStringLiteral("MN_MERGE_MATERIALS"),
                      SheetCommand::MergeEstimateMaterials,
                      QStringLiteral("同一部材合算"),
                      QStringLiteral("名称・摘要・単位・単価が同じ部材を合算し１行にします。"),
                      QStringLiteral("Alt+W")},
            MenuEntry{QStringLiteral("MN_SWAP_MATERIAL"),
                      SheetCommand::SwapMaterial,
                      QStringLiteral("部材入替"),
                      QStringLiteral("部材マスターから選択して部材を入れ替えます。"),
                      QStringLiteral("Alt+B")},
            MenuEntry{QStringLiteral("MN_MITU_SANSYOU"),
                      SheetCommand::ReferenceEstimate,
                      QStringLiteral("見積参照"),
                      QStringLiteral("登録済みの見積から行を選んで貼り付けます。"),
                      QString()},
            MenuEntry{QStringLiteral("MN_KAKERITU"),
                      SheetCommand::ChangeMarkupRates,
                      QStringLiteral("掛け率変更"),
                      QStringLiteral("原価・単価を掛け率で調整します。"),
                      QString()},
            std::nullopt,
            MenuEntry{QStringLiteral("MN_REBUILD"),
                      SheetCommand::Rebuild,
                      QStringLiteral("見積再構築"),
                      QString(),
                      QString()},
    };
    // The same vector on every call; callers must not expect a fresh copy reflecting a page
    // change.
    return entries;
}

} // namespace vela::sheet

namespace vela::sheet {

// Like the menu, the list is built once on first call; the lambda and the price-button calls below
// run only then, so the initial captions of the price buttons are their cover-page texts and any
// relabelling for the sheets has to happen on the created buttons.
const std::vector<ToolbarButton> &mainToolbarButtons()
{
    // Appends the notice that the function is planned to a button's hint; used for the data
    // button, which has no command, so it stays present but disabled.
    const auto planned = [](const QString &hint) -> QString {
        return hint + QStringLiteral("（この機能は今後の版で使えるようになります。）");
    };
    using enum WindowCommand;
    using enum ShownOn;
    static const std::vector<ToolbarButton> buttons = {
            {QStringLiteral("SB_YOBIDASI"),
             QStringLiteral("見積呼出"),
             QStringLiteral("見積一覧表から見積を呼び出します。（Ctrl+O）"),
             LoadEstimate,
             Cover},
            {QStringLiteral("SB_TOUROKU"),
             QStringLiteral("登 録"),
             QStringLiteral("編集中の見積を登録します。（Ctrl+S）"),
             RegisterEstimate,
             Cover},
            {QStringLiteral("SB_SINKI"),
             QStringLiteral("新規作成"),
             QStringLiteral("編集中の見積を消して新規入力状態にします。"),
             NewEstimate,
             Cover},
            {QStringLiteral("SB_DATA"),
             QStringLiteral("見積データ"),
             planned(QString()),
             std::nullopt,
             Cover},
            {QStringLiteral("SB_SYUKEI"),
             QStringLiteral("集計表↓"),
             QStringLiteral("見積集計表へページを切り替えます。"),
             ShowSummary,
             Cover},
            {QStringLiteral("SB_KAKO"),
             pastPriceButton(Page::Cover).caption,
             pastPriceButton(Page::Cover).hint,
             PastPrices,
             EveryPage},
            {QStringLiteral("SB_SAISIN"),
             latestPriceButton(Page::Cover).caption,
             latestPriceButton(Page::Cover).hint,
             LatestPrices,
             EveryPage},
            {QStringLiteral("SB_VIEW"),
             QStringLiteral("→見積"),
             QString(),
             CycleColumnView,
             EveryPage},
            {QStringLiteral("SBS_12"), QStringLiteral("対面"), QString(), FaceToFace, EveryPage},
            {QStringLiteral("SB_ZOOMIN"),
             QStringLiteral("▲表示拡大"),
             QStringLiteral("画面の文字サイズを拡大表示します。"),
             ZoomIn,
             EveryPage},
            {QStringLiteral("SB_ZOOMOUT"),
             QStringLiteral("▼表示縮小"),
             QStringLiteral("画面の文字サイズを縮小表示します。"),
             ZoomOut,
             EveryPage},
            {QStringLiteral("SB_HACHU"), QStringLiteral("発注印刷"), QString(), PrintOrders, Cover},
            {QStringLiteral("SB_PRINT"),
             QStringLiteral("印　刷"),
             QStringLiteral("見積書・実行予算書を印刷します。（Ctrl+P）"),
             PrintEstimate,
             EveryPage},
            {QStringLiteral("SB_HELP"),
             QStringLiteral("ヘルプ"),
             QStringLiteral("操作マニュアルを開きます。"),
             OpenManual,
             EveryPage},
            {QStringLiteral("SpeedButton24"),
             QStringLiteral("メンテナンス"),
             QStringLiteral("データーのバックアップ、レストア、最適化を行います。"),
             OpenMaintenance,
             Cover},
            {QStringLiteral("SB_FILE_OUT"),
             QStringLiteral("ファイル出力"),
             QString(),
             ExportSheet,
             Sheets},
            {QStringLiteral("SB_EXCEL"),
             QStringLiteral("Excel出力"),
             QStringLiteral("見積全体をExcelファイルに出力します。"),
             ExportWorkbook,
             Sheets},
            {QStringLiteral("SB_FILE_IN"),
             QStringLiteral("ﾌｧｲﾙ読込"),
             QStringLiteral("ＣＳＶ形式のファイルを読み込んで貼付します。"),
             ReadFile,
             Sheets},
            {QStringLiteral("SB_MIT"),
             QStringLiteral("MIT取込"),
             QStringLiteral("MIT形式のＣＳＶファイルで明細を置き換えます。"),
             ImportMit,
             Sheets},
            {QStringLiteral("SB_CAD"), QString(), QString(), HandOverToTakeoff, Cover},
            {QStringLiteral("SB_KOKYAKU"),
             QStringLiteral("顧客マスター"),
             QString(),
             CustomerMaster,
             Cover},
            {QStringLiteral("SB_SIIRE"),
             QStringLiteral("仕入先マスター"),
             QString(),
             SupplierMaster,
             Cover},
            {QStringLiteral("SB_BUZAI"),
             QStringLiteral("工種・部材マスター"),
             QString(),
             WorkTypeAndMaterialMaster,
             Cover},
            {QStringLiteral("SB_END"), QStringLiteral("終　了"), QString(), Close, Cover},
    };
    // Order in the vector is the left-to-right order of the toolbar.
    return buttons;
}

} // namespace vela::sheet

namespace vela::sheet {

// The cover variant offers overwriting prices from the latest estimate sent, every other page the
// lookup of past purchase prices for the cursor row.
PriceButton pastPriceButton(Page page)
{
    if (page == Page::Cover)
        return {QStringLiteral("過去単価"),
                QStringLiteral("単価マスターの切り替えで単価が変わった場合、直近に出した見積書の"
                               "単価から単価を上書きする事が出来ます。")};
    return {QStringLiteral("過去単価参照"), QStringLiteral("過去の発注・仕入単価を参照します。")};
}

// On the sheets the second price button changes meaning entirely, becoming registration of the
// edited row in the material master.
PriceButton latestPriceButton(Page page)
{
    if (page == Page::Cover)
        return {QStringLiteral("最新単価"),
                QStringLiteral("最新の部材マスター単価及び原価を取り込みます。")};
    return {QStringLiteral("部材登録"), QStringLiteral("編集中の行を部材マスターに登録します。")};
}

} // namespace vela::sheet
