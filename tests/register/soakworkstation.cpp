/*
 * Runs one simulated workstation and journals what it does. prepareWorkstation writes the settings
 * and NET files a program folder needs. SoakWorkstation opens its session and builds the sheets,
 * the estimate desk and the estimate list on it. run repeats step, which always searches first and
 * then, on a dice roll, registers a new estimate, overwrites one after loading it, or only loads
 * one. Every operation clears the texts the user saw, times itself with wall-clock milliseconds
 * and journals its outcome. A lost connection surfaces as db::DbError in run, which journals a
 * "lost" entry and waits for the server before going on.
 */
#include "soakworkstation.h"

#include "app/appsettings.h"
#include "app/localserver.h"
#include "app/workstation.h"
#include "base/operation.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "registertestsupport.h"
#include "sheet/coverfigures.h"
#include "testdatabase.h"
#include "workingset.h"

#include <QDateTime>
#include <QDir>
#include <QThread>

#include <set>

#include <ibase.h>

namespace vela::soak {

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Whether the operation ended because the server went away: then whether it was done cannot be
// told from here.
bool lostTheServer(const QStringList &shown)
{
    // Only an exact match of the lost-connection message counts; any other text shown leaves the
    // failure as an ordinary one.
    return shown.contains(base::lostConnectionMessage());
}

} // namespace

QString prepareWorkstation(const QString &dataRoot, qint64 staffCode, const QString &sharedDatabase)
{
    const QString program = test::testWorkstation(dataRoot);
    // VELA.ini carries the test server's port and the staff code; the NET file written next
    // decides where the Estimate database lives.
    app::writeTextLines(QDir(program).filePath(u"VELA.ini"_qs),
                        {u"[server]"_qs,
                         u"port=%1"_qs.arg(vela::test::testServerPort()),
                         u"[user]"_qs,
                         u"staffCode=%1"_qs.arg(staffCode)});
    // For a shared database, NET.inf gets three lines: the loopback host, the shared database path
    // and the program folder.
    if (sharedDatabase.isEmpty())
        app::writeNetTxt(program, dataRoot);
    else
        app::writeTextLines(QDir(program).filePath(u"NET.inf"_qs),
                            {u"127.0.0.1"_qs, sharedDatabase, program});
    return program;
}

bool UserAtTheWindow::ask(const QString &text)
{
    // Every question is recorded before it is answered, so the journal shows it even when the
    // answer is no.
    shown.append(text);
    // bounded(2) yields 0 or 1, so this question is answered yes about half the time.
    if (text == u"本日日付をセットしますか？"_qs)
        return m_dice.bounded(2) == 0;
    static const QStringList yes = {u"登録しますか？"_qs,
                                    u"消費税率を修正しますか？"_qs,
                                    u"上書きしてよろしいですか？"_qs,
                                    u"終了しますか？"_qs};
    if (yes.contains(text))
        return true;
    // This question carries a user name between a fixed prefix and suffix, so it is matched by
    // both ends; any other unknown text returns false.
    return text.startsWith(u"ユーザー；"_qs)
           && text.endsWith(u" が編集中です。\n\r登録を続行しますか？"_qs);
}

// The initializer list follows member order: m_dice is declared before m_user, which keeps a
// reference to it. The sheets, desk and list are made in the body because they are built from the
// session's connections after open.
SoakWorkstation::SoakWorkstation(const QString &programFolder,
                                 const QString &name,
                                 const QString &journalPath,
                                 quint32 seed)
    : m_dice(seed)
    , m_user(m_dice)
    , m_session(app::loadSettings(programFolder))
    , m_journal(journalPath)
    , m_name(name)
{
    m_session.setWorkstationName(name);
    m_session.open();
    m_sheets = std::make_unique<sheet::WorkingSheets>(m_session.local(), m_user);
    m_desk = std::make_unique<reg::EstimateDesk>(*m_sheets,
                                                 m_session.estimate(),
                                                 m_chooser,
                                                 m_session.workstationName(),
                                                 m_session.settings().staffCode);
    m_list = std::make_unique<reg::EstimateRegister>(
            m_session.estimate(), m_user, tools::Clock::system());
}

QString SoakWorkstation::nextJobName()
{
    // The counter is incremented before use, so names on one workstation start at 1 and never
    // repeat: the third name on "A" is "A 工事 3".
    return u"%1 工事 %2"_qs.arg(m_name).arg(++m_jobs);
}

// bounded's upper bound is exclusive: one roll in ten gives 1000 to 2499 lines, the others 30 to
// 399.
int SoakWorkstation::nextLineCount()
{
    // Mostly estimates of a few dozen to a few hundred lines, now and then a large one that
    // holds its rows for a while.
    return m_dice.bounded(10) == 0 ? int(m_dice.bounded(1000, 2500)) : int(m_dice.bounded(30, 400));
}

void SoakWorkstation::editLines()
{
    // The delete and the new lines commit together, so the work table is never left empty between
    // them.
    db::Transaction tx(m_session.local());
    tx.exec(u"delete from M_2W"_qs);
    bench::generateWorkingSet(tx, nextLineCount(), m_dice.generate());
    tx.commit();
}

void SoakWorkstation::startNewEstimate()
{
    const std::optional<sheet::CoverHeader> fresh = m_desk->startNew(10 * sheet::rateScale);
    m_cover = fresh.value_or(sheet::CoverHeader());
    // The editing mark is cleared because a new estimate has no number yet.
    m_desk->markEditing(std::nullopt);
    const sheet::CoverHeader typed = test::coverWith(nextJobName(), m_cover.estimateDate);
    // Only the names come from the typed cover; the number, date and amounts startNew set are
    // kept.
    m_cover.names = typed.names;
    editLines();
}

void SoakWorkstation::journal(JournalEntry entry)
{
    entry.workstation = m_name;
    // The shown texts move into the entry and the list is cleared, so the next operation starts
    // with none.
    entry.shown = m_user.shown;
    m_user.shown.clear();
    m_journal.append(entry);
}

void SoakWorkstation::recordShownEstimate(JournalEntry &e)
{
    e.job = m_cover.names[1];
    e.amount = m_cover.estimate;
    try {
        db::Transaction tx(m_session.local());
        const LinesDigest lines = workingLinesDigest(tx);
        tx.commit();
        e.lines = lines.count;
        e.checksum = lines.checksum;
    } catch (const db::DbError &error) {
        if (!error.connectionLost())
            throw;
        // The server went away right after: what the window shows cannot be read back.
        e.lines = -1;
    }
    // The editing mark moves to the number now shown only after the digest has been read.
    m_desk->markEditing(m_cover.estimateNo);
}

bool SoakWorkstation::registerShown(const QString &choice)
{
    JournalEntry e;
    e.op = u"register"_qs;
    e.choice = choice;
    e.job = m_cover.names[1];
    // The number is taken before registering, so a failed overwrite records the number it aimed
    // at. On success it is read again below, because registering a new estimate assigns the
    // number.
    e.number = m_cover.estimateNo.value_or(0);
    m_user.shown.clear();
    e.startMs = nowMs();
    const reg::RegisterOutcome outcome = m_desk->registerEstimate(m_cover, false);
    e.endMs = nowMs();
    // The order of tests matters: a failure whose texts include the lost-connection message is
    // "lost", any other failure is "failed", and a result that neither succeeded nor failed is
    // "refused".
    e.outcome = outcome.succeeded                               ? u"ok"_qs
                : outcome.failed && lostTheServer(m_user.shown) ? u"lost"_qs
                : outcome.failed                                ? u"failed"_qs
                                                                : u"refused"_qs;
    if (outcome.succeeded) {
        e.number = m_cover.estimateNo.value_or(0);
        recordShownEstimate(e);
        // Only new registrations join m_own, so overwriting a hot estimate does not make it this
        // workstation's own.
        if (choice == u"new"_qs)
            m_own.append(e.number);
    }
    journal(e);
    return outcome.succeeded;
}

bool SoakWorkstation::load(qint64 number)
{
    JournalEntry e;
    e.op = u"load"_qs;
    e.number = number;
    m_user.shown.clear();
    e.startMs = nowMs();
    const std::optional<sheet::CoverHeader> loaded
            = m_desk->load(number, reg::LoadMode::Normal, m_cover);
    e.endMs = nowMs();
    // A load that returns nothing without showing any text is journalled as refused; one that
    // showed text is journalled as failed.
    e.outcome = loaded ? u"ok"_qs : m_user.shown.isEmpty() ? u"refused"_qs : u"failed"_qs;
    if (loaded) {
        m_cover = *loaded;
        recordShownEstimate(e);
    }
    journal(e);
    return loaded.has_value();
}

QList<qint64> SoakWorkstation::search()
{
    reg::EstimateSearch search;
    // Four searches, equally likely: everything; this workstation's name as job name, which every
    // job name it makes contains; a status; or a number range from 1–199 to 200–1999.
    switch (m_dice.bounded(4)) {
    case 0: // everything
        break;
    case 1:
        search.jobName = m_name;
        break;
    case 2:
        search.status = u"営業中"_qs;
        break;
    default:
        search.numberFrom = QString::number(m_dice.bounded(1, 200));
        search.numberTo = QString::number(m_dice.bounded(200, 2000));
        break;
    }
    JournalEntry e;
    e.op = u"search"_qs;
    m_user.shown.clear();
    e.startMs = nowMs();
    const auto rows = m_list->search(search, std::nullopt);
    e.endMs = nowMs();
    QList<qint64> numbers;
    e.outcome = rows ? u"ok"_qs : u"failed"_qs;
    if (rows) {
        std::set<qint64> seen;
        for (const reg::EstimateListRow &row : *rows) {
            numbers.append(row.number);
            // insert reports false when the number is already in the set, so a number listed three
            // times adds 2 to repeats.
            if (!seen.insert(row.number).second)
                ++e.repeats;
        }
        // For a search, the lines field holds the number of rows the list returned.
        e.lines = qint64(rows->size());
    }
    journal(e);
    return numbers;
}

QList<qint64> SoakWorkstation::registerNewEstimates(int count)
{
    QList<qint64> numbers;
    for (int i = 0; i < count; ++i) {
        startNewEstimate();
        if (registerShown(u"new"_qs))
            numbers.append(*m_cover.estimateNo);
    }
    return numbers;
}

bool SoakWorkstation::waitForServer(const QDeadlineTimer &deadline)
{
    // Polls every 200 ms. Returns true as soon as the port answers, and false once the deadline
    // has passed without an answer.
    while (!app::LocalServer::isAnswering(m_session.settings().port)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
    return true;
}

void SoakWorkstation::run(int registrations,
                          const QDeadlineTimer &deadline,
                          const QList<qint64> &hot)
{
    // done advances only by what step returns, so turns that only searched or loaded do not count
    // toward the registrations.
    for (int done = 0; done < registrations && !deadline.hasExpired();) {
        try {
            // A server that does not answer is turned into the same lost-connection error the
            // database raises, so both paths end in the catch below.
            if (!app::LocalServer::isAnswering(m_session.settings().port))
                throw db::DbError(base::lostConnectionMessage(), {}, isc_network_error);
            done += step(hot);
        } catch (const db::DbError &e) {
            if (!e.connectionLost())
                throw;
            // What the user typed could not be kept either: the work database is on the same
            // server. The workstation waits for the server and goes on, or stops at the deadline.
            JournalEntry lost;
            lost.op = u"lost"_qs;
            lost.outcome = u"failed"_qs;
            lost.startMs = lost.endMs = nowMs();
            journal(lost);
            if (!waitForServer(deadline))
                return;
        }
    }
}

int SoakWorkstation::step(const QList<qint64> &hot)
{
    const QList<qint64> listed = search();
    const quint32 roll = m_dice.bounded(100);
    // Rolls 0–39 register a new estimate, as does every turn while there is nothing to overwrite
    // yet.
    if (roll < 40 || (m_own.isEmpty() && hot.isEmpty())) {
        startNewEstimate();
        registerShown(u"new"_qs);
        return 1;
    }
    if (roll < 85) {
        // Overwrite one of its own estimates or one that every workstation works on.
        const bool onHot = m_own.isEmpty() || (!hot.isEmpty() && roll >= 65);
        const QList<qint64> &from = onHot ? hot : m_own;
        // If the load fails, the turn ends without registering and counts 0.
        if (!load(from.at(int(m_dice.bounded(int(from.size()))))))
            return 0;
        editLines();
        m_cover.names[1] = nextJobName();
        registerShown(u"overwrite"_qs);
        return 1;
    }
    // Rolls 85–99 only load a listed estimate to read it, and count nothing.
    if (!listed.isEmpty())
        load(listed.at(int(m_dice.bounded(int(listed.size())))));
    return 0;
}

void SoakWorkstation::close(const QDeadlineTimer &serverBack)
{
    // The editing mark is cleared on the server: a workstation closes once it answers again.
    waitForServer(serverBack);
    JournalEntry e;
    e.op = u"close"_qs;
    m_user.shown.clear();
    e.startMs = nowMs();
    // The callback clears the editing mark as part of closing. If the user's answer stops the
    // close, the outcome is journalled as refused.
    const app::CloseOutcome closed = app::closeWorkstation(
            m_session, m_user, 12, false, QDateTime::currentDateTime(), [this] {
                m_desk->markEditing(std::nullopt);
            });
    e.endMs = nowMs();
    e.outcome = closed == app::CloseOutcome::Closed ? u"ok"_qs : u"refused"_qs;
    journal(e);
}

} // namespace vela::soak
