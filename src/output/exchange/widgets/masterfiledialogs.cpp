/*
 * Lets the master program export a master's rows to CSV and import a CSV into a master, each
 * behind a file dialog. exportRows and importRows only ask for the file and pass its path on to
 * exportTo and importFrom, which can also be called with a path directly. Those two do the writing
 * or reading and report the outcome through the shared Messages. On export the filter the user
 * picked sets the encoding; on import the reader tells the encoding itself.
 */
#include "masterfiledialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace vela::output {

namespace {

// The dialog returns the chosen filter's exact text. Only the second entry of fileFilters, "CSV
// UTF-8 (*.csv)", gives UTF-8; the first entry, or any other text, gives Shift-JIS.
TextEncoding encodingOf(const QString &filter)
{
    return filter == MasterFileDialogs::fileFilters().at(1) ? TextEncoding::Utf8
                                                            : TextEncoding::ShiftJis;
}

} // namespace

MasterFileDialogs::MasterFileDialogs(base::Messages &messages)
    : m_messages(messages)
{}

// The order matters: encodingOf compares against index 1, and exportRows preselects index 0, so
// Shift-JIS is the default.
QStringList MasterFileDialogs::fileFilters()
{
    return {QStringLiteral("CSV Shift-JIS (*.csv)"), QStringLiteral("CSV UTF-8 (*.csv)")};
}

void MasterFileDialogs::exportRows(const masters::MasterTable &table,
                                   const std::vector<masters::MasterRecord> &rows,
                                   QWidget *parent)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Starts on Shift-JIS; getSaveFileName writes the filter the user ends on back into this
    // variable.
    QString filter = fileFilters().front();
    // Proposes a file in the Documents folder named after the table, e.g. a table titled 部材 gives
    // 部材マスター.csv.
    const QString path = QFileDialog::getSaveFileName(
            parent,
            QStringLiteral("CSV出力"),
            QDir(folder).filePath(QStringLiteral("%1マスター.csv").arg(table.title)),
            fileFilters().join(QStringLiteral(";;")),
            &filter);
    // An empty path means the dialog was cancelled, and then nothing is written or reported.
    if (!path.isEmpty())
        exportTo(path, encodingOf(filter), table, rows);
}

WriteOutcome MasterFileDialogs::exportTo(const QString &path,
                                         TextEncoding encoding,
                                         const masters::MasterTable &table,
                                         const std::vector<masters::MasterRecord> &rows)
{
    // The count notice follows only a complete write and counts rows.size(). Other outcomes are
    // left to writeMasterCsv, which has the same Messages.
    const WriteOutcome outcome = writeMasterCsv(path, table, rows, encoding, m_messages);
    if (outcome == WriteOutcome::Written)
        m_messages.notice(QStringLiteral("%1件を出力しました。").arg(rows.size()));
    return outcome;
}

bool MasterFileDialogs::importRows(masters::MasterEditor &editor,
                                   const masters::MasterTable &table,
                                   const masters::MasterFilter &filter,
                                   QWidget *parent)
{
    // Shift-JIS or UTF-8: the reader tells them apart.
    const QString path = QFileDialog::getOpenFileName(
            parent,
            QStringLiteral("CSV取込"),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            QStringLiteral("CSV (*.csv *.CSV)"));
    // Short-circuits, so a cancelled dialog returns false without reading anything.
    return !path.isEmpty() && importFrom(path, editor, table, filter);
}

bool MasterFileDialogs::importFrom(const QString &path,
                                   masters::MasterEditor &editor,
                                   const masters::MasterTable &table,
                                   const masters::MasterFilter &filter)
{
    const MasterFile file = readMasterCsv(path, table, filter.parent);
    // A file that cannot be read is reported with its path in native separators, and the master is
    // not touched.
    if (file.error) {
        m_messages.notice(QStringLiteral("「%1」を読み込めませんでした。\n%2\nマスターは変わって"
                                         "いません。")
                                  .arg(QDir::toNativeSeparators(path), file.error->text()));
        return false;
    }
    // Any fault in the rows refuses the whole file, so no row reaches the editor.
    if (!file.faults.isEmpty()) {
        m_messages.notice(masters::importRefusal(file.faults));
        return false;
    }
    // nullopt from the editor returns false with no notice here. Otherwise the count the editor
    // gives is shown, not the file's row count.
    const auto written = editor.import(table, file.columns, file.rows);
    if (!written)
        return false;
    m_messages.notice(QStringLiteral("%1件を取り込みました。").arg(*written));
    return true;
}

} // namespace vela::output
