/*
 * Carries out the sheet window's file commands: a grid to CSV, estimate transfer files out and in,
 * MIT import, reading a material CSV or text file through the column mapping dialog, and Excel
 * export. Each command first gets a path from choose. choose uses the injected m_choose when one
 * is set; otherwise it opens a QFileDialog that starts in the last folder used. The transfer and
 * MIT commands call leaveSheets so the open sheets are confirmed, and stop when it refuses. After
 * an import, the cover page or the sheets are refreshed from what was written to the work
 * connection.
 */
#include "fileactions.h"

#include "columnmappingdialog.h"

#include "output/exchange/columnmapping.h"
#include "output/exchange/estimatetransfer.h"
#include "output/exchange/mitimport.h"
#include "output/exchange/sheetcsv.h"
#include "output/exchange/workbook.h"

#include "masters/lookups.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/workingsheets.h"
#include "tools/widgets/progresswindow.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableView>

namespace vela::output {

namespace {
// Asked before the MIT import and before a file is read through the column mapping.
const QString readQuestion = QStringLiteral("ＣＳＶ形式で保存されたデータを読み込みますか？");

// A name filter for the suffix in both cases, as the files come from Windows: "MIT (*.MIT *.mit)".
QString filter(const QString &caption, const QString &suffix)
{
    return QStringLiteral("%1 (*.%2 *.%3)").arg(caption, suffix.toUpper(), suffix.toLower());
}

// The estimate number as typed in E_MITU_NO; text that is not a number, 0 or a negative value
// gives nullopt, e.g. "" or "-5".
std::optional<qint64> shownNumber(sheet::CoverPage &cover)
{
    bool ok = false;
    const qint64 n = cover.field(QStringLiteral("E_MITU_NO"))->text().toLongLong(&ok);
    return ok && n > 0 ? std::optional<qint64>(n) : std::nullopt;
}

// No number gives an empty text, so the proposed names become ".MIZ" or "見積 " alone.
QString numberText(const std::optional<qint64> &number)
{
    return number ? QString::number(*number) : QString();
}
} // namespace

// Titles and cells come only from visible columns, so each row stays aligned with the titles.
// Every model row is copied, whether shown or not. A view without a model gives an empty table.
GridTable gridTableOf(const QTableView &view)
{
    GridTable table;
    const QAbstractItemModel *model = view.model();
    if (!model)
        return table;
    std::vector<int> columns;
    for (int c = 0; c < model->columnCount(); ++c) {
        if (view.isColumnHidden(c))
            continue;
        columns.push_back(c);
        table.titles.append(model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    table.rows.reserve(size_t(model->rowCount()));
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        row.reserve(qsizetype(columns.size()));
        for (const int c : columns)
            row.append(model->index(r, c).data(Qt::DisplayRole).toString());
        table.rows.push_back(std::move(row));
    }
    return table;
}

FileActions::FileActions(sheet::WorkingSheets &sheets,
                         sheet::CoverPage &cover,
                         base::Messages &messages,
                         QString workFolder,
                         QString programFolder,
                         QWidget &window)
    : QObject(&window)
    , m_sheets(sheets)
    , m_cover(cover)
    , m_messages(messages)
    , m_workFolder(std::move(workFolder))
    , m_programFolder(std::move(programFolder))
    , m_window(window)
    , m_lastFolder(QDir::homePath())
{}

// An empty string means the user cancelled; each caller then stops.
QString FileActions::choose(const FileRequest &request)
{
    if (m_choose)
        return m_choose(request);
    QFileDialog dialog(&m_window, request.caption, m_lastFolder);
    dialog.setNameFilters(request.filters);
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(request.defaultSuffix);
        dialog.selectFile(request.proposedName);
        // The suffix follows the kind of file chosen in the filter list.
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &f) {
            // The first "*.name" of the chosen filter becomes the suffix, e.g. "MIT (*.MIT *.mit)"
            // gives MIT.
            const auto m = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(f);
            if (m.hasMatch())
                dialog.setDefaultSuffix(m.captured(1));
        });
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    // The next dialog opens in the folder of the file just chosen.
    m_lastFolder = QFileInfo(path).absolutePath();
    return path;
}

void FileActions::exportSheet(sheet::Level level, const QTableView &grid)
{
    // The sheet's position values l and m go into the proposed file name together with the shown
    // estimate number.
    const sheet::SheetPosition at = m_sheets.position(level);
    exportGrid(grid, sheetCsvName(level, shownNumber(m_cover), at.l, at.m));
}

void FileActions::exportGrid(const QTableView &grid, const QString &proposedName)
{
    const GridTable table = gridTableOf(grid);
    // Nothing is written for an empty grid.
    if (table.rows.empty())
        return;
    // Proposes the name with the CSV filter and CSV as the default suffix.
    const QString path = choose({true,
                                 QStringLiteral("ファイル出力"),
                                 {filter(QStringLiteral("Text File"), QStringLiteral("csv"))},
                                 proposedName,
                                 QStringLiteral("CSV")});
    if (!path.isEmpty())
        writeGridCsv(path, table, m_messages);
}

void FileActions::transferOut(const QString &viewCaption)
{
    // As registering does: the open sheets confirmed into their parents, then the cover page's
    // fields as they are shown.
    if (!m_sheets.leaveSheets())
        return;
    // Without a header from the cover page, nothing is written.
    const auto header = m_cover.header();
    if (!header)
        return;
    const QString path = choose({true,
                                 QStringLiteral("見積転送"),
                                 {filter(QStringLiteral("MIT File  MIZ"), QStringLiteral("MIZ")),
                                  filter(QStringLiteral("MIT"), QStringLiteral("MIT"))},
                                 numberText(header->estimateNo) + QStringLiteral(".MIZ"),
                                 QStringLiteral("MIZ")});
    if (!path.isEmpty())
        exportTransfer(
                m_sheets.workConnection(), m_messages, {path, m_workFolder, viewCaption, header});
    // Focus returns to E_TUKI01 whether or not a file was written.
    m_cover.field(QStringLiteral("E_TUKI01"))->setFocus();
}

std::optional<QString> FileActions::transferIn()
{
    const QString path = choose({false,
                                 QStringLiteral("見積取込"),
                                 {filter(QStringLiteral("MIZ"), QStringLiteral("MIZ")),
                                  filter(QStringLiteral("MIT"), QStringLiteral("MIT")),
                                  filter(QStringLiteral("MIS"), QStringLiteral("MIS"))},
                                 {},
                                 {}});
    // The path is chosen before leaveSheets, so cancelling the dialog leaves the open sheets
    // untouched.
    if (path.isEmpty() || !m_sheets.leaveSheets())
        return std::nullopt;
    const auto header = m_cover.header();
    if (!header)
        return std::nullopt;
    // The progress window lives until this function returns.
    tools::ProgressWindow progress(&m_window, QStringLiteral("見積を取り込んでいます…"));
    const auto caption = importTransfer(
            m_sheets.workConnection(), m_messages, path, m_workFolder, header, progress.progress());
    // Only a successful import reloads the cover page; the caption is passed back to the caller.
    if (caption)
        m_cover.load();
    return caption;
}

void FileActions::importMit()
{
    const QString path = choose({false,
                                 QStringLiteral("MIT取込"),
                                 {filter(QStringLiteral("MIT File"), QStringLiteral("CSV"))},
                                 {},
                                 {}});
    if (path.isEmpty() || !m_messages.ask(readQuestion) || !m_sheets.leaveSheets())
        return;
    tools::ProgressWindow progress(&m_window, QStringLiteral("明細を取り込んでいます…"));
    // After a failed import, the totals and the summary are left as they were.
    if (!importMitFile(m_sheets.workConnection(), m_messages, path, progress.progress()))
        return;
    m_cover.refreshTotals();
    m_sheets.showSummary();
}

void FileActions::readFile(sheet::Level level, int row)
{
    const QString path = choose({false,
                                 QStringLiteral("ファイル読込"),
                                 {filter(QStringLiteral("CSV"), QStringLiteral("CSV")),
                                  filter(QStringLiteral("TXT"), QStringLiteral("TXT"))},
                                 {},
                                 {}});
    if (path.isEmpty() || !m_messages.ask(readQuestion))
        return;
    // A file that cannot be parsed is refused with a notice before the work database is prepared.
    MappingParse parse = readMappingFile(path);
    if (parse.error) {
        m_messages.notice(readRefusal(path, *parse.error));
        return;
    }
    if (!prepareFileImport(m_sheets.workConnection(), m_messages))
        return;
    // parse.file is moved into the mapping, and parse is not used after this. The mapping also
    // gets the path of 部材CSV.OK in the program folder.
    ColumnMapping mapping(m_sheets.workConnection(),
                          m_messages,
                          std::move(parse.file),
                          QDir(m_programFolder).filePath(QStringLiteral("部材CSV.OK")));
    ColumnMappingDialog dialog(mapping, QFileInfo(path).fileName(), &m_window);
    // Only an accepted dialog, which means a finished import, pastes the imported lines at the
    // given level and row.
    if (dialog.exec() == QDialog::Accepted)
        m_sheets.pasteRows(level, row, sheet::PasteFrom::ImportedLines);
}

void FileActions::exportExcel()
{
    const auto header = m_cover.header();
    if (!header)
        return;
    const QString path = choose({true,
                                 QStringLiteral("Excel出力"),
                                 {filter(QStringLiteral("Excel"), QStringLiteral("xlsx"))},
                                 QStringLiteral("見積 ") + numberText(header->estimateNo),
                                 QStringLiteral("xlsx")});
    if (path.isEmpty())
        return;
    // Supplier and account names are filled in only when lookups exist; otherwise both lists stay
    // empty.
    WorkbookExport request{path, {}, {}, header};
    if (masters::Lookups *lookups = m_sheets.lookups()) {
        request.supplierNames = lookups->supplierNames();
        request.accountNames = lookups->accountNames();
    }
    if (exportWorkbook(m_sheets.workConnection(), m_messages, request))
        m_messages.notice(QStringLiteral("Excel ファイルに出力しました。"));
}

} // namespace vela::output
