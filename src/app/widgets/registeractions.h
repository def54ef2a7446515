#pragma once

#include "base/messages.h"
#include "register/estimatedesk.h"
#include "sheet/sheetdata.h"

#include <QFont>
#include <QObject>

#include <functional>
#include <memory>

class QProgressBar;
class QTableView;
class QWidget;

namespace vela::sheet {
class CoverPage;
class WorkingSheets;
} // namespace vela::sheet

namespace vela::reg {
class EstimateListWindow;
class RegisterChoiceDialog;
} // namespace vela::reg

namespace vela::output {
class PrintActions;
}

namespace vela::app {

class Session;

// The estimate register as the main window offers it: 登録, 見積呼出 (読込 and テンプレート読込),
// 新規作成, 別工登録, 復旧 and the sheets' 見積参照. It shows the dialogs, hands what they return
// to the register operations and shows the outcome on the cover page; it also keeps the editing
// mark and the lock of the shared header in step with the cover page.
class RegisterActions : public QObject
{
    Q_OBJECT
public:
    RegisterActions(Session &session,
                    base::Messages &messages,
                    sheet::WorkingSheets &sheets,
                    sheet::CoverPage &cover,
                    QProgressBar &progress,
                    QWidget &window);
    ~RegisterActions() override;

    // 登録; printing registers without asking "登録しますか？" first.
    reg::RegisterOutcome registerEstimate(bool withoutQuestion = false);
    void loadFromList();
    void startNew();
    void registerAsNew();
    void restore();
    // 見積参照: lines chosen in the estimate list pasted in front of the cursor row.
    void pasteFromEstimate(sheet::Level level, int row);

    // What the working header holds when the window opens: the lock box follows the shared
    // header of its number (the editing mark follows the number shown by itself).
    void adoptOpenEstimate();
    // Asks "見積を登録しますか？" when the working set changed since it was last registered or
    // loaded, and registers on はい. False when the work is to stay (registering failed or was
    // cancelled).
    bool workProtected();
    // Closing: the estimate is no longer open on this workstation, and its working set no longer
    // held by this window.
    void closeEstimate();

    reg::RegisterChoiceDialog &choiceDialog() { return *m_choice; }
    // The estimate list as 見積呼出 and 見積参照 open it; its print buttons go to `printing`.
    void setPrinting(output::PrintActions *printing) { m_printing = printing; }

    // The estimate list shows its grids in the sheets' font.
    void setGridFont(const QFont &font) { m_gridFont = font; }
    // What the estimate list's ファイル出力 does with the grid it shows.
    using FileOutput = std::function<void(const QTableView &grid, const QString &proposedName)>;
    void setFileOutput(FileOutput output) { m_fileOutput = std::move(output); }
    // What the estimate list's ヘルプ does; `from` is the list's window.
    using Help = std::function<void(QWidget &from)>;
    void setHelp(Help help) { m_help = std::move(help); }

signals:
    // A registering ended with "登録しました。".
    void registered();

private:
    void showProgress(int done, int total);
    void connectPrinting(reg::EstimateListWindow &list);

    Session &m_session;
    base::Messages &m_messages;
    sheet::WorkingSheets &m_sheets;
    sheet::CoverPage &m_cover;
    QProgressBar &m_progress;
    QWidget &m_window;
    reg::RegisterChoiceDialog *m_choice;
    reg::EstimateDesk m_desk;
    QFont m_gridFont;
    output::PrintActions *m_printing = nullptr;
    FileOutput m_fileOutput;
    Help m_help;
};

} // namespace vela::app
