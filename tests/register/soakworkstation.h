#pragma once

#include "soakjournal.h"

#include "app/session.h"
#include "base/messages.h"
#include "register/estimatedesk.h"
#include "register/estimateregister.h"
#include "sheet/workingsheets.h"

#include <QDeadlineTimer>
#include <QList>
#include <QRandomGenerator>

#include <memory>

namespace vela::soak {

// A data root with its program folder VELA, set up as an office sets up a workstation: the
// test server's port, its password and the user's staff code; the shared Estimate database at
// `sharedDatabase` on that server, or (when empty) the workstation serves V_DEDEV.FDB itself.
// Returns the program folder.
QString
prepareWorkstation(const QString &dataRoot, qint64 staffCode, const QString &sharedDatabase);

// Answers as a user at the estimate window would — はい to registering, to overwriting and to
// going on while another user edits the estimate, today's date now and then — and keeps every
// text shown. A question it does not know is answered いいえ (and the checks flag it).
class UserAtTheWindow : public base::Messages
{
public:
    explicit UserAtTheWindow(QRandomGenerator &dice)
        : m_dice(dice)
    {}
    void notice(const QString &text) override { shown.append(text); }
    bool ask(const QString &text) override;

    QStringList shown;

private:
    QRandomGenerator &m_dice;
};

// 上書登録 whenever the choice dialog comes up: the workstation only registers an estimate
// that has a number in order to overwrite it.
class OverwriteChooser : public reg::RegisterChooser
{
public:
    reg::RegisterChoice choose() override { return reg::RegisterChoice::Overwrite; }
};

// One workstation of the office in its own process: its session (program folder, local work
// database, attachment to the shared Estimate database) and the estimate window's operations
// driven through the same logic the window calls, each journalled with what the user saw.
class SoakWorkstation
{
public:
    SoakWorkstation(const QString &programFolder,
                    const QString &name,
                    const QString &journalPath,
                    quint32 seed);

    // Registers `count` new estimates one after another; returns the numbers registered.
    QList<qint64> registerNewEstimates(int count);
    // The loop: `registrations` registerings (new ones, overwrites of its own estimates and of
    // the `hot` ones every workstation overwrites), loads and list searches, until the
    // registerings are done or the deadline has passed. When the server goes away, the loss is
    // journalled and the loop waits for it to answer again, or ends at the deadline.
    void run(int registrations, const QDeadlineTimer &deadline, const QList<qint64> &hot);
    // Closes the estimate and the program as the user does (終了しますか？ はい), once the
    // server answers or `serverBack` has passed.
    void close(const QDeadlineTimer &serverBack = QDeadlineTimer(std::chrono::seconds(60)));

private:
    // One turn of the loop; returns the registerings it made. Throws db::DbError when the server
    // went away under what the user typed.
    int step(const QList<qint64> &hot);
    bool waitForServer(const QDeadlineTimer &deadline);
    // Register the working set under the cover shown; journalled. True when registered.
    bool registerShown(const QString &choice);
    // 読込 of that number; journalled. True when loaded.
    bool load(qint64 number);
    // 見積検索 with a search the user might type; journalled. The numbers listed.
    QList<qint64> search();
    // What the window shows after registering or loading: the job name and amount of the cover
    // page and the digest of the working lines; the editing mark follows the number shown.
    void recordShownEstimate(JournalEntry &e);
    // 新規作成 with a generated working set and a new job name.
    void startNewEstimate();
    // The lines of the estimate shown replaced by a generated set, as editing them would.
    void editLines();
    QString nextJobName();
    int nextLineCount();
    void journal(JournalEntry entry);

    QRandomGenerator m_dice;
    UserAtTheWindow m_user;
    OverwriteChooser m_chooser;
    app::Session m_session;
    std::unique_ptr<sheet::WorkingSheets> m_sheets;
    std::unique_ptr<reg::EstimateDesk> m_desk;
    std::unique_ptr<reg::EstimateRegister> m_list;
    Journal m_journal;
    QString m_name;
    sheet::CoverHeader m_cover; // what the cover page shows
    QList<qint64> m_own;        // estimates this workstation registered
    int m_jobs = 0;
};

} // namespace vela::soak
