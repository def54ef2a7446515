/*
 * Runs three maintenance steps from one modal dialog: a backup of the database into a ZIP archive,
 * a restore from a chosen archive, and an optimization run by a separate admin program. Backup and
 * restore call backupEstimateDatabase and restoreEstimateDatabase on this thread and hand them a
 * callback that moves the bar, appends to the log and lets the window repaint. Optimization starts
 * a QProcess and follows its merged output through signals until it finishes or fails to start.
 * setBusy brackets every step, and the m_busy flag it sets is what reject and closeEvent check to
 * keep the window open mid-step.
 */
#include "maintenanceform.h"

#include "app/maintenance.h"
#include "tools/clock.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace vela::app {

namespace {
// Kept as constants because backup and restore replace their button's text while running and must
// put exactly this text back afterwards.
const QString backupCaption = QStringLiteral("バックアップ");
const QString restoreCaption = QStringLiteral("レストア");
} // namespace

// The admin program defaults to vela-admin in the application's own directory; setAdminProgram can
// replace the path any time before optimize checks it.
MaintenanceForm::MaintenanceForm(const AppSettings &settings,
                                 base::Messages &messages,
                                 const tools::Clock &clock,
                                 QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_messages(messages)
    , m_clock(clock)
    , m_backup(new QPushButton(backupCaption, this))
    , m_restore(new QPushButton(restoreCaption, this))
    , m_optimize(new QPushButton(QStringLiteral("データー最適化"), this))
    , m_close(new QPushButton(QStringLiteral("閉じる"), this))
    , m_progress(new QProgressBar(this))
    , m_log(new QPlainTextEdit(this))
    , m_adminProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/vela-admin"))
{
    setObjectName(QStringLiteral("TForm_mente"));
    setWindowTitle(QStringLiteral("メンテナンス"));
    setModal(true);
    m_backup->setObjectName(QStringLiteral("BitBtn1"));
    m_restore->setObjectName(QStringLiteral("BitBtn2"));
    m_optimize->setObjectName(QStringLiteral("BitBtn3"));
    m_close->setObjectName(QStringLiteral("BitBtn_CLOSE"));
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // 0..100 matches the percent that the backup and restore callbacks report; optimize later
    // swaps in a range counted in steps.
    m_progress->setRange(0, 100);
    m_progress->hide();
    m_log->setObjectName(QStringLiteral("Memo_LOG"));
    m_log->setReadOnly(true);
    // QPlainTextEdit drops its oldest blocks past this count, so a long server output keeps only
    // its last 5000 lines.
    m_log->setMaximumBlockCount(5000);
    m_log->setPlaceholderText(QStringLiteral("データベースサーバーの出力がここに表示されます。"));
    for (QPushButton *b : {m_backup, m_restore, m_optimize})
        b->setMinimumHeight(48);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_backup);
    buttons->addWidget(m_restore);
    buttons->addWidget(m_optimize);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_progress);
    // Stretch factor 1 gives the log all the height left over by the buttons and the bar.
    layout->addWidget(m_log, 1);
    layout->addLayout(bottom);
    resize(720, 420);

    connect(m_backup, &QPushButton::clicked, this, &MaintenanceForm::backup);
    connect(m_restore, &QPushButton::clicked, this, &MaintenanceForm::restore);
    connect(m_optimize, &QPushButton::clicked, this, &MaintenanceForm::optimize);
    connect(m_close, &QPushButton::clicked, this, &MaintenanceForm::reject);
}

QString MaintenanceForm::chooseFile(FileChoice choice, const QString &proposed)
{
    // A chooser set through setFileChooser replaces the dialog entirely; both ways, an empty
    // string means cancel, and each caller stops on it.
    if (m_chooseFile)
        return m_chooseFile(choice, proposed);
    QFileDialog dialog(this);
    // The dialog opens in the folder of the proposed path, so for a restore the proposal only
    // needs to name a folder.
    dialog.setDirectory(QFileInfo(proposed).path());
    if (choice == FileChoice::BackupArchive) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A typed name without a suffix gets .zip appended, so the archive always carries the
        // extension the restore filter looks for.
        dialog.setDefaultSuffix(QStringLiteral("zip"));
        dialog.setNameFilter(QStringLiteral("zip (*.zip)"));
        dialog.selectFile(QFileInfo(proposed).fileName());
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // ExistingFile allows a single existing file, which is why the first selected file is the
        // whole answer below.
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("ZIP (*.zip *.ZIP)"),
                               QStringLiteral("PAR (*.par *.PAR)"),
                               QStringLiteral("FBK (*.fbk *.FBK)")});
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void MaintenanceForm::showProgress(int percent, const QString &line)
{
    m_progress->setValue(percent);
    // Callbacks that only move the percentage pass an empty line, and then nothing is added to the
    // log.
    if (!line.isEmpty())
        m_log->appendPlainText(line);
    // The service runs on this thread; the window only repaints meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MaintenanceForm::setBusy(bool busy)
{
    m_busy = busy;
    // The close button is disabled as well, but Escape and the title bar still reach reject and
    // closeEvent, which is why those also check m_busy.
    for (QPushButton *b : {m_backup, m_restore, m_optimize, m_close})
        b->setEnabled(!busy);
    // Starting a step wipes the previous log and resets the bar; ending one leaves both untouched
    // so the caller can decide whether to hide the bar.
    if (busy) {
        m_log->clear();
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
        m_progress->show();
    }
}

void MaintenanceForm::backup()
{
    // The proposal is dataRoot/BACK_UP/ plus a name built from today's date by the injected clock,
    // plus .zip; the user can still pick any other place.
    const QString folder = m_settings.dataRoot + QStringLiteral("/BACK_UP");
    const QString proposed
            = folder + u'/' + proposedBackupName(m_clock.today()) + QStringLiteral(".zip");
    const QString zipPath = chooseFile(FileChoice::BackupArchive, proposed);
    if (zipPath.isEmpty())
        return;
    // Busy is set before the caption changes and cleared after it is restored, so the buttons come
    // back enabled with their usual text.
    setBusy(true);
    m_backup->setText(QStringLiteral("バックアップ中・・・・・"));
    const bool done = backupEstimateDatabase(
            m_settings, zipPath, m_messages, [this](int percent, const QString &line) {
                // the archive is complete before its notice is shown
                if (percent == 100)
                    m_backup->setText(QStringLiteral("バックアップ完了"));
                showProgress(percent, line);
            });
    m_backup->setText(backupCaption);
    setBusy(false);
    // Success closes the dialog with accept; on failure the bar hides but the log stays open for
    // reading.
    if (done)
        accept();
    else
        m_progress->hide();
}

void MaintenanceForm::restore()
{
    // The confirmation comes before any file choice, so a refusal leaves the dialog exactly as it
    // was.
    if (!confirmRestore(m_settings, m_messages))
        return;
    // The trailing slash makes the whole path a folder, so the dialog opens inside BACK_UP with no
    // file preselected.
    const QString proposed = m_settings.dataRoot + QStringLiteral("/BACK_UP/");
    const QString chosen = chooseFile(FileChoice::RestoreSource, proposed);
    if (chosen.isEmpty())
        return;
    setBusy(true);
    m_restore->setText(QStringLiteral("レストア中・・・・・・"));
    const RestoreResult result = restoreEstimateDatabase(
            m_settings,
            chosen,
            m_messages,
            m_clock.now(),
            [this](int percent, const QString &line) { showProgress(percent, line); });
    m_restore->setText(restoreCaption);
    setBusy(false);
    if (!result.done) {
        m_progress->hide();
        return;
    }
    // Set only on success; the caller reads it through restoreDone after exec returns.
    m_restoreDone = true;
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    accept();
}

void MaintenanceForm::optimize()
{
    // A missing or non-executable program is reported before the dialog turns busy, so the buttons
    // never lock for a step that cannot start.
    if (!QFileInfo(m_adminProgram).isExecutable()) {
        m_messages.notice(QStringLiteral("データー最適化のプログラム %1 が見つかりません。")
                                  .arg(m_adminProgram));
        return;
    }
    setBusy(true);
    // A placeholder of three steps until the program's first "[n/m]" line sets the real count.
    m_progress->setRange(0, 3);
    // Parented to the dialog; optimizeFinished schedules its deletion and clears the pointer.
    m_optimizer = new QProcess(this);
    m_optimizer->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_optimizer,
            &QProcess::readyReadStandardOutput,
            this,
            &MaintenanceForm::optimizeOutput);
    connect(m_optimizer,
            &QProcess::finished,
            this,
            [this](int exitCode, QProcess::ExitStatus status) {
                // A crash reports -1, so it is treated as an error even when the exit code happens
                // to read 0.
                optimizeFinished(status == QProcess::NormalExit ? exitCode : -1);
            });
    // Only FailedToStart is handled here, since in that case Qt emits no finished signal; other
    // errors still end in finished.
    connect(m_optimizer, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            optimizeFinished(-1);
    });
    m_optimizer->start(
            m_adminProgram,
            {QStringLiteral("--folder"), m_settings.programFolder, QStringLiteral("optimize")});
}

void MaintenanceForm::optimizeOutput()
{
    // Example: "[2/5] ..." sets the range to 0..5 and the value to 1, the one step already done
    // before step 2.
    static const QRegularExpression step(QStringLiteral("^\\[(\\d+)/(\\d+)\\]"));
    // Only whole lines are read; a line still being written waits for the next readyRead or for
    // the final drain in optimizeFinished.
    while (m_optimizer && m_optimizer->canReadLine()) {
        const QString line = QString::fromUtf8(m_optimizer->readLine()).trimmed();
        // "[n/m] …" opens step n of m; the bar shows the steps finished before it
        if (const auto match = step.match(line); match.hasMatch()) {
            m_progress->setRange(0, match.captured(2).toInt());
            m_progress->setValue(match.captured(1).toInt() - 1);
        }
        m_log->appendPlainText(line);
    }
}

void MaintenanceForm::optimizeFinished(int exitCode)
{
    // The null check makes a second call return at once, whichever of the two signals got here
    // first.
    if (!m_optimizer)
        return;
    // Whatever the process wrote last is read before the process object is let go.
    optimizeOutput();
    // deleteLater instead of delete, because this runs inside one of the process's own signals.
    m_optimizer->deleteLater();
    m_optimizer = nullptr;
    // The bar is filled on failure too; whether it failed is told by the notice below and by the
    // log.
    m_progress->setValue(m_progress->maximum());
    setBusy(false);
    if (exitCode != 0)
        m_messages.notice(QStringLiteral("データー最適化でエラーがありました。表示された内容を"
                                         "確認してください。"));
}

void MaintenanceForm::reject()
{
    // Escape and the 閉じる button both come here; while a step runs they are ignored.
    if (!m_busy)
        QDialog::reject();
}

void MaintenanceForm::closeEvent(QCloseEvent *event)
{
    // The title bar's close is refused while busy in the same way as reject.
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace vela::app
