/*
 * Swaps a restored candidate database file into the live database's place, and recovers a swap
 * that a crash interrupted. swapIn writes a JSON journal beside the live file, shuts the live
 * database down and renames it to the kept name. finishSwap then raises the candidate's generators
 * to the higher of the journal's floor and the kept database's values, clears editing marks, and
 * renames the candidate onto the live path. At start, recoverInterruptedRestore reads the journal
 * under a RestoreLock and, from which of the three files exist, undoes or finishes the swap. The
 * journal is removed once a swap ends, whether it succeeded or failed.
 */
#include "restoreswap.h"

#include "base/usererror.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "db/servicemanager.h"
#include "db/transaction.h"
#include "tools/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vela::app {

namespace {

// How long a restore waits for the attachments present to end once it has shut the database
// for new ones.
constexpr std::chrono::seconds shutdownWait{5};

// Quotes an identifier for SQL by doubling each double quote and wrapping the result, so ab"c
// becomes "ab""c"; names read from the catalogue can then go into statements as they are.
QString quotedName(const QString &name)
{
    QString doubled = name;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

// Parameters for attaching one given database file with the estimate settings, with createDatabase
// turned off.
db::ConnectionParams paramsFor(const AppSettings &s, const QString &database)
{
    db::ConnectionParams p = s.estimateParams();
    p.database = database;
    p.createDatabase = false;
    return p;
}

// A rename that survives a crash once it returns.
bool renameSynced(const QString &from, const QString &to)
{
    // A failed rename leaves both names as they were and reports false.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    // The folder is synced after the rename because the rename lives in its directory entry; if
    // the folder cannot be opened, the rename still counts as done and true is returned.
    const int fd = ::open(QFile::encodeName(QFileInfo(to).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

// Reads the current value of every user generator (RDB$SYSTEM_FLAG 0 or null), keyed by trimmed
// name. gen_id with step 0 reads without advancing, and a null result is taken as 0. All reads
// share one transaction, which is committed before returning.
std::map<QString, qint64> generatorValues(db::Connection &c)
{
    db::Transaction tx(c);
    std::map<QString, qint64> values;
    for (const db::Row &row :
         tx.query(QStringLiteral("select trim(RDB$GENERATOR_NAME) as NAME from RDB$GENERATORS "
                                 "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"))) {
        const QString name = row.textOrEmpty(QStringLiteral("NAME"));
        values[name] = tx.queryOne(QStringLiteral("select gen_id(%1, 0) as V from RDB$DATABASE")
                                           .arg(quotedName(name)))
                               .int64(QStringLiteral("V"))
                               .value_or(0);
    }
    tx.commit();
    return values;
}

// Numbering never goes back: every generator of the new database stands at least where the
// backup or the replaced database had it. The editing marks the backup caught belong to
// workstations that are closed now.
void prepareForService(const AppSettings &s,
                       const QString &candidate,
                       const std::map<QString, qint64> &floor)
{
    // The candidate's values are read before any change, so only generators below their floor are
    // touched.
    db::Connection c(paramsFor(s, candidate));
    const std::map<QString, qint64> current = generatorValues(c);
    db::Transaction tx(c);
    for (const auto &[name, value] : current) {
        const auto wanted = floor.find(name);
        // Generators missing from floor keep their value, and none is ever lowered: with a floor
        // of 120 and a current value of 80 the sequence restarts at 120, while a current value of
        // 150 is left alone.
        if (wanted != floor.end() && wanted->second > value)
            tx.exec(QStringLiteral("ALTER SEQUENCE %1 RESTART WITH %2")
                            .arg(quotedName(name))
                            .arg(wanted->second));
    }
    // The generator changes are committed on their own before the marks are cleared in a second
    // transaction.
    tx.commit();
    // Clearing is skipped for a database without that table.
    if (c.tableExists(QStringLiteral("MAS_SYAIN"))) {
        db::Transaction marks(c);
        marks.exec(QStringLiteral("update MAS_SYAIN set IN_00 = null where IN_00 is not null"));
        marks.commit();
    }
    c.disconnect();
}

// Merges two name-to-value maps, keeping the larger value for each name; names only in b are
// added. For a = {X:5} and b = {X:9, Y:3} the result is {X:9, Y:3}.
std::map<QString, qint64> highest(std::map<QString, qint64> a, const std::map<QString, qint64> &b)
{
    for (const auto &[name, value] : b)
        a[name] = std::max(a.count(name) ? a[name] : value, value);
    return a;
}

// Journal form of a plan; the generator floors go into a nested object keyed by name.
QJsonObject toJson(const SwapPlan &plan)
{
    QJsonObject generators;
    for (const auto &[name, value] : plan.generatorFloor)
        generators.insert(name, value);
    return {{QStringLiteral("live"), plan.live},
            {QStringLiteral("candidate"), plan.candidate},
            {QStringLiteral("kept"), plan.kept},
            {QStringLiteral("generators"), generators}};
}

// Returns none when the journal cannot be opened or lacks live or candidate; unparsable JSON
// yields an empty object and so also none. kept may be empty, meaning there was no previous
// database.
std::optional<SwapPlan> readJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    SwapPlan plan;
    plan.live = o.value(QStringLiteral("live")).toString();
    plan.candidate = o.value(QStringLiteral("candidate")).toString();
    plan.kept = o.value(QStringLiteral("kept")).toString();
    const QJsonObject generators = o.value(QStringLiteral("generators")).toObject();
    for (auto it = generators.begin(); it != generators.end(); ++it)
        plan.generatorFloor[it.key()] = it.value().toInteger();
    if (plan.live.isEmpty() || plan.candidate.isEmpty())
        return std::nullopt;
    return plan;
}

// Each call makes its own service manager from the estimate settings.
void bringOnline(const AppSettings &s, const QString &database)
{
    db::ServiceManager(s.estimateParams()).bringOnline(database);
}

// The second half of a swap, once the previous database has been set aside (or there was
// none): raise the candidate's numbering past both, clear its marks, put it in place. Until the
// candidate is in place every failure puts the previous database back.
void finishSwap(const AppSettings &s, const SwapPlan &plan)
{
    // The previous database counts only if the plan names one and its file still exists; otherwise
    // there is no numbering to compare against and nothing to put back.
    const bool hadLive = !plan.kept.isEmpty() && QFileInfo::exists(plan.kept);
    try {
        std::map<QString, qint64> floor = plan.generatorFloor;
        if (hadLive) {
            // The kept file was shut down before it was renamed, so it is brought online before it
            // is attached to read its generators.
            bringOnline(s, plan.kept);
            db::Connection previous(paramsFor(s, plan.kept));
            floor = highest(floor, generatorValues(previous));
            previous.disconnect();
        }
        prepareForService(s, plan.candidate, floor);
        // This rename is the last step that can fail; once it succeeds, the new database is in
        // place.
        if (!renameSynced(plan.candidate, plan.live))
            throw base::UserError(
                    QStringLiteral("データベースを %1 に置けません。").arg(plan.live));
    } catch (const std::exception &e) {
        // The previous database goes back under the live name only when nothing occupies that
        // name, so a candidate already in place is never overwritten.
        if (hadLive && !QFileInfo::exists(plan.live) && renameSynced(plan.kept, plan.live)) {
            try {
                bringOnline(s, plan.live);
            } catch (const db::DbError &) {
                // it was brought online before the failure, or stays for the next start
            }
        }
        // The journal is removed after a failure too, so the next start does not act on this plan
        // again.
        QFile::remove(swapJournalPath(plan.live));
        // A UserError passes through unchanged; a DbError's message, or any other exception's
        // what(), is wrapped into a UserError.
        if (const auto *user = dynamic_cast<const base::UserError *>(&e))
            throw *user;
        const auto *db = dynamic_cast<const db::DbError *>(&e);
        throw base::UserError(QStringLiteral("エラー: ")
                              + (db ? db->message() : QString::fromLocal8Bit(e.what())));
    }
    QFile::remove(swapJournalPath(plan.live));
}

// Lists the distinct hosts of all attachments other than this one and other than system ones; an
// attachment with neither a remote host nor an address contributes an empty string.
QStringList otherWorkstations(const AppSettings &s)
{
    db::Connection c(s.estimateParams());
    db::Transaction tx(c);
    QStringList hosts;
    for (const db::Row &row : tx.query(
                 QStringLiteral("select distinct coalesce(MON$REMOTE_HOST, MON$REMOTE_ADDRESS, '') "
                                "as HOST from MON$ATTACHMENTS "
                                "where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                "and MON$SYSTEM_FLAG = 0")))
        hosts << row.text(QStringLiteral("HOST")).value_or(QString()).trimmed();
    tx.commit();
    return hosts;
}

// The count is the number of distinct hosts, not of attachments; an empty host is shown as the
// program on the server.
QString attachedMessage(const QStringList &hosts)
{
    QStringList names;
    for (const QString &host : hosts)
        names << (host.isEmpty() ? QStringLiteral("サーバー上のプログラム") : host);
    return QStringLiteral("ほかに %1 台のワークステーション（%2）がデータベースに接続しています。\n"
                          "すべてのワークステーションで見積を終了してから、"
                          "もう一度レストアしてください。")
            .arg(hosts.size())
            .arg(names.join(QStringLiteral("、")));
}

} // namespace

// If the folder cannot be opened or the lock cannot be taken without waiting, m_fd stays -1 and
// acquired() is false.
RestoreLock::RestoreLock(const QString &liveDatabase)
{
    // The folder itself is locked: a lock file would stay behind, and one removed while
    // another process opens it locks nothing.
    const QByteArray folder = QFile::encodeName(QFileInfo(liveDatabase).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // LOCK_NB makes a lock held by another process fail at once instead of blocking.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

// Closing the descriptor releases the lock.
RestoreLock::~RestoreLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString swapJournalPath(const QString &live)
{
    return live + QStringLiteral(".restore-journal");
}

// writeWholeFile returns an error text on failure, and that text becomes the UserError.
void writeSwapJournal(const SwapPlan &plan)
{
    if (const auto failed
        = tools::writeWholeFile(swapJournalPath(plan.live), QJsonDocument(toJson(plan)).toJson()))
        throw base::UserError(*failed);
}

void refuseWhileAttached(const AppSettings &s)
{
    const QStringList hosts = otherWorkstations(s);
    if (!hosts.isEmpty())
        throw base::UserError(attachedMessage(hosts));
}

// The journal is written before anything changes, so a crash at any later step leaves a plan for
// recoverInterruptedRestore.
void swapIn(const AppSettings &s, const SwapPlan &plan)
{
    writeSwapJournal(plan);
    // Without a live database there is nothing to set aside, and finishSwap then finds no kept
    // file.
    if (QFileInfo::exists(plan.live)) {
        // Shut down first, so that no attachment keeps writing into the file once it has been
        // renamed; from then on every failure brings it back online under its own name.
        db::ServiceManager services(s.estimateParams());
        try {
            services.shutDown(plan.live, shutdownWait);
        } catch (const db::DbError &e) {
            // Nothing was moved, so only the journal goes. refuseWhileAttached throws its own
            // message naming the hosts when other workstations remain; otherwise the database
            // error is reported.
            QFile::remove(swapJournalPath(plan.live));
            refuseWhileAttached(s);
            throw base::UserError(QStringLiteral("エラー: ") + e.message());
        }
        if (!renameSynced(plan.live, plan.kept)) {
            // The live file was shut down but not moved, so it is brought back online under its
            // own name.
            services.bringOnline(plan.live);
            QFile::remove(swapJournalPath(plan.live));
            throw base::UserError(QStringLiteral("既存DBのリネームに失敗しました"));
        }
    }
    finishSwap(s, plan);
}

std::optional<QString> recoverInterruptedRestore(const AppSettings &s)
{
    // Paths are compared in cleaned form, so the journal's live path must match the settings' path
    // after cleanPath.
    const QString live = QDir::cleanPath(s.databasePath);
    if (!QFileInfo::exists(swapJournalPath(live)))
        return std::nullopt;
    // The lock is held until return, so a restore running in another process is left undisturbed.
    RestoreLock lock(live);
    if (!lock.acquired())
        throw base::UserError(QStringLiteral("データベースのレストアを実行中です。"
                                             "終わってから、もう一度起動してください。"));
    const std::optional<SwapPlan> plan = readJournal(swapJournalPath(live));
    // A journal that cannot be read, or that names another database, is deleted and reported
    // rather than acted on.
    if (!plan || QDir::cleanPath(plan->live) != live) {
        QFile::remove(swapJournalPath(live));
        return QStringLiteral("読めないレストアの記録 %1 を削除しました。データベース %2 を"
                              "確認してください。")
                .arg(swapJournalPath(live), live);
    }
    const bool liveThere = QFileInfo::exists(plan->live);
    const bool candidateThere = QFileInfo::exists(plan->candidate);
    const bool keptThere = !plan->kept.isEmpty() && QFileInfo::exists(plan->kept);
    // Live and candidate are both present with no kept file, so the live database was never
    // renamed.
    if (liveThere && candidateThere && !keptThere) {
        // Stopped before the previous database was set aside: it stays, as it was.
        try {
            // It may have been shut down before the crash; a DbError here is ignored.
            bringOnline(s, plan->live);
        } catch (const db::DbError &) {
            // it was never shut down
        }
        QFile::remove(plan->candidate);
        QFile::remove(swapJournalPath(live));
        return QStringLiteral("前回のレストアはデータベースを入れ替える前に止まっていました。"
                              "データベースは元のままです。");
    }
    // The live name is free and the candidate is waiting, so the previous database was already set
    // aside (or there was none) and the swap is completed; finishSwap throws UserError on failure.
    if (!liveThere && candidateThere) {
        finishSwap(s, *plan);
        return QStringLiteral("前回のレストアはデータベースの入れ替えの途中で止まっていたため、"
                              "入れ替えを最後まで行いました。%1")
                .arg(keptThere ? QStringLiteral("以前のデータベースは %1 に残っています。")
                                         .arg(plan->kept)
                               : QString());
    }
    // Every remaining combination ends the journal. With live present and no candidate, the
    // candidate had already been renamed into place.
    QFile::remove(swapJournalPath(live));
    if (liveThere && !candidateThere)
        return QStringLiteral("前回のレストアは完了していました。");
    // Reached in every other case, for instance when neither live nor candidate exists.
    return QStringLiteral("前回のレストアの記録がありましたが、データベース %1 が見つかりません。"
                          "バックアップからレストアしてください。")
            .arg(plan->live);
}

} // namespace vela::app
