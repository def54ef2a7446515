#pragma once

#include "app/appsettings.h"
#include "base/messages.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QProcess;
class QProgressBar;
class QPushButton;

namespace vela::tools {
class Clock;
}

namespace vela::app {

// TForm_mente, メンテナンス: backup of the Estimate database into a ZIP archive, restore from
// one, and データー最適化 through vela-admin with its output shown. The progress bar follows
// the server's output. After a restore the caller closes the main window, so that the next start
// connects to the restored database.
class MaintenanceForm : public QDialog
{
    Q_OBJECT
public:
    MaintenanceForm(const AppSettings &settings,
                    base::Messages &messages,
                    const tools::Clock &clock,
                    QWidget *parent = nullptr);

    // The file dialogs; tests put a choice of their own in their place. An empty result is a
    // cancel.
    enum class FileChoice { BackupArchive, RestoreSource };
    using FileChooser = std::function<QString(FileChoice, const QString &proposed)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // vela-admin beside this program unless set.
    void setAdminProgram(const QString &path) { m_adminProgram = path; }

    // A restore replaced the database; the main window then closes without asking.
    bool restoreDone() const { return m_restoreDone; }

    // The window stays while a step runs.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void backup();
    void restore();
    void optimize();
    void optimizeOutput();
    void optimizeFinished(int exitCode);
    QString chooseFile(FileChoice choice, const QString &proposed);
    // Shows a step's progress and lets the window repaint while the server works.
    void showProgress(int percent, const QString &line);
    void setBusy(bool busy);

    AppSettings m_settings;
    base::Messages &m_messages;
    const tools::Clock &m_clock;
    QPushButton *m_backup;
    QPushButton *m_restore;
    QPushButton *m_optimize;
    QPushButton *m_close;
    QProgressBar *m_progress;
    QPlainTextEdit *m_log;
    QProcess *m_optimizer = nullptr;
    FileChooser m_chooseFile;
    QString m_adminProgram;
    bool m_busy = false;
    bool m_restoreDone = false;
};

} // namespace vela::app
