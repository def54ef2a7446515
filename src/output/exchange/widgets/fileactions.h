#pragma once

#include "output/exchange/gridtext.h"

#include "base/messages.h"
#include "sheet/line.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTableView;
class QWidget;

namespace vela::sheet {
class CoverPage;
class WorkingSheets;
} // namespace vela::sheet

namespace vela::output {

// What a file dialog is asked for.
struct FileRequest
{
    bool save = false;
    QString caption;
    QStringList filters;  // "Text File (*.csv *.CSV)" …
    QString proposedName; // saving only
    QString defaultSuffix;
};
// Returns the file chosen, empty when the dialog was cancelled.
using FileChooser = std::function<QString(const FileRequest &)>;

// The grid as it is shown: its visible columns, their titles and every cell's displayed text.
GridTable gridTableOf(const QTableView &view);

// The file actions of the main window: ファイル出力 of a sheet, 見積転送 and 見積取込, MIT 取込,
// ファイル読込 with the column mapping, and Excel 出力. It asks for the file, hands it to the
// operations of the output library and shows the outcome in the sheets and the cover page.
class FileActions : public QObject
{
    Q_OBJECT
public:
    // workFolder: the local folder of the work database, where transfers leave their work
    // copy; programFolder: where the marker 部材CSV.OK of the saved column correspondence lies.
    FileActions(sheet::WorkingSheets &sheets,
                sheet::CoverPage &cover,
                base::Messages &messages,
                QString workFolder,
                QString programFolder,
                QWidget &window);

    // The file dialogs; tests answer them in the user's place.
    void setFileChooser(FileChooser chooser) { m_choose = std::move(chooser); }

    // ファイル出力: the sheet of that level as its grid shows it.
    void exportSheet(sheet::Level level, const QTableView &grid);
    // ファイル出力 of another grid (the estimate list) under a proposed name.
    void exportGrid(const QTableView &grid, const QString &proposedName);
    // 見積転送, with the caption the view switch shows.
    void transferOut(const QString &viewCaption);
    // 見積取込: the caption of the view switch the file names (possibly empty), nullopt when
    // nothing was imported.
    std::optional<QString> transferIn();
    // MIT 取込: the working lines replaced by those of an MIT line file.
    void importMit();
    // ファイル読込: a material list mapped to line fields and pasted at the cursor row.
    void readFile(sheet::Level level, int row);
    // Excel 出力 of the whole estimate.
    void exportExcel();

private:
    QString choose(const FileRequest &request);

    sheet::WorkingSheets &m_sheets;
    sheet::CoverPage &m_cover;
    base::Messages &m_messages;
    QString m_workFolder;
    QString m_programFolder;
    QWidget &m_window;
    FileChooser m_choose;
    QString m_lastFolder;
};

} // namespace vela::output
