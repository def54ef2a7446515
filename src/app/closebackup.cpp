#include "closebackup.h"

#include "backuparchive.h"
#include "backupmanifest.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "tools/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vela::app {

QString weeklyArchiveName(const QDate &day)
{
    static const char16_t weekdays[] = u"月火水木金土日"; // Monday first, as dayOfWeek() counts
    return QStringLiteral("P-") + QChar(weekdays[day.dayOfWeek() - 1]) + QStringLiteral(".ZIP");
}

QString dailyArchiveName(const QDate &day)
{
    return QStringLiteral("VELA-") + QString::number(day.day()) + QStringLiteral(".ZIP");
}

namespace {

QString failureFile(const QString &dataRoot)
{
    return dataRoot + QStringLiteral("/BACK_UP/BACKUP_ERROR.TXT");
}

} // namespace

bool recordBackupFailures(const QString &dataRoot, const QStringList &failures)
{
    const QString path = failureFile(dataRoot);
    QByteArray text;
    QFile earlier(path);
    if (earlier.open(QIODevice::ReadOnly))
        text = earlier.readAll();
    earlier.close();
    for (const QString &line : failures)
        text += (line + u'\n').toUtf8();
    if (!tools::writeWholeFile(path, text))
        return true;
    // Creating an empty file needs no free space: it still says that something failed.
    QFile marker(path);
    if (!marker.exists())
        marker.open(QIODevice::WriteOnly);
    return false;
}

std::optional<QString> takeBackupFailures(const QString &dataRoot)
{
    QFile file(failureFile(dataRoot));
    if (!file.exists())
        return std::nullopt;
    QString lines;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        lines = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    file.remove();
    const QString told = QStringLiteral("前回終了時のバックアップを作成できませんでした。\n"
                                        "バックアップフォルダーの空き容量と書き込み権限を"
                                        "確認してください。\n\n");
    if (lines.isEmpty())
        return told + QStringLiteral("（理由はディスクがいっぱいで記録できませんでした。）");
    return told + lines;
}

namespace {

void setBackupState(db::Connection &c, bool begin)
{
    db::Transaction tx(c);
    tx.exec(begin ? QStringLiteral("ALTER DATABASE BEGIN BACKUP")
                  : QStringLiteral("ALTER DATABASE END BACKUP"));
    tx.commit();
}

// While it lives, the database file stays frozen for copying and changes go to a delta file.
// The file is thawed on every path out, or every later backup would fail; one left frozen by a
// crash is thawed at the next start (endLeftoverBackupMode).
class FrozenDatabase
{
public:
    explicit FrozenDatabase(db::Connection &c)
        : m_connection(c)
    {
        setBackupState(m_connection, true);
    }
    ~FrozenDatabase()
    {
        if (!m_frozen)
            return;
        try {
            setBackupState(m_connection, false);
        } catch (const db::DbError &) {
            // left for the check at the next start
        }
    }
    FrozenDatabase(const FrozenDatabase &) = delete;
    FrozenDatabase &operator=(const FrozenDatabase &) = delete;

    void thaw()
    {
        m_frozen = false;
        setBackupState(m_connection, false);
    }

private:
    db::Connection &m_connection;
    bool m_frozen = true;
};

// The bytes of the file, every write checked, so that a full disk is named as such.
void copyFile(const QString &from, const QString &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw BackupError(QStringLiteral("%1 を読めません: %2").arg(from, in.errorString()));
    tools::WholeFile out(to);
    if (!out.open())
        throw BackupError(out.errorText());
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw BackupError(QStringLiteral("%1 を読めません: %2").arg(from, in.errorString()));
        if (n == 0)
            break;
        if (!out.write(QByteArrayView(buffer.constData(), n)))
            throw BackupError(out.errorText());
    }
    if (!out.commit())
        throw BackupError(out.errorText());
}

// Held while a database is frozen and copied; waits for another process's copy to end. The
// lock file stays: one removed while another process opens it would lock nothing.
class CopyLock
{
public:
    explicit CopyLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~CopyLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CopyLock(const CopyLock &) = delete;
    CopyLock &operator=(const CopyLock &) = delete;

private:
    int m_fd;
};

// A file copied while the database was frozen still says so in its header; this clears it.
void markCopyWhole(const QString &copy, const QString &lockDir)
{
    QProcess nbackup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lockDir);
    nbackup.setProcessEnvironment(env);
    nbackup.start(QStringLiteral("/usr/bin/nbackup"), {QStringLiteral("-F"), copy});
    if (!nbackup.waitForFinished(120000) || nbackup.exitStatus() != QProcess::NormalExit
        || nbackup.exitCode() != 0)
        throw BackupError(
                QStringLiteral("データベースのコピーを仕上げられませんでした。\n"
                               "（nbackup -F: %1）")
                        .arg(QString::fromLocal8Bit(nbackup.readAllStandardError()).trimmed()));
}

} // namespace

bool endLeftoverBackupMode(db::Connection &c)
{
    {
        db::Transaction tx(c);
        // 0: normal; 1: frozen for a copy; 2: merging the delta back
        const auto state = tx.queryOne(QStringLiteral("select MON$BACKUP_STATE as STATE "
                                                      "from MON$DATABASE"))
                                   .int64(QStringLiteral("STATE"));
        tx.commit();
        if (state.value_or(0) == 0)
            return false;
    }
    setBackupState(c, false);
    return true;
}

void copyDatabaseFile(const db::ConnectionParams &params,
                      const QString &databaseFile,
                      const QString &copy)
{
    if (!QFileInfo::exists(databaseFile))
        throw BackupError(
                QStringLiteral("バックアップするデータベース %1 がありません。").arg(databaseFile));
    // One copy of a database at a time: the server knows one frozen state, and the first copy
    // to end would thaw the file under the second.
    const QFileInfo file(databaseFile);
    CopyLock lock(file.dir().filePath(u'.' + file.fileName() + QStringLiteral(".backup-lock")));
    try {
        db::Connection c(params);
        c.connect();
        FrozenDatabase frozen(c);
        copyFile(databaseFile, copy);
        frozen.thaw();
    } catch (const db::DbError &e) {
        throw BackupError(
                QStringLiteral("データベースをコピーできませんでした。\n（%1）").arg(e.message()));
    }
    const QString lockDir = copy + QStringLiteral(".lock");
    QDir().mkpath(lockDir);
    try {
        markCopyWhole(copy, lockDir);
    } catch (const BackupError &) {
        QDir(lockDir).removeRecursively();
        throw;
    }
    QDir(lockDir).removeRecursively();
}

void archiveDatabase(const db::ConnectionParams &params,
                     const QString &databaseFile,
                     const QString &zipPath,
                     const QString &entryName,
                     Manifest manifest)
{
    const QString folder = QFileInfo(zipPath).absolutePath();
    QDir().mkpath(folder);
    // The copy and the archive lie side by side until the archive is complete.
    if (const auto tooFull = tools::checkFreeSpace(folder, 2 * QFileInfo(databaseFile).size()))
        throw BackupError(*tooFull);
    QTemporaryDir work(folder + QStringLiteral("/.close-XXXXXX"));
    if (!work.isValid())
        throw BackupError(QStringLiteral("作業フォルダーを %1 に作れません。").arg(folder));
    const QString copy = work.filePath(entryName);
    copyDatabaseFile(params, databaseFile, copy);
    std::vector<ArchiveSource> entries = {{entryName, copy, {}}};
    if (manifest == Manifest::With) {
        BackupManifest written;
        try {
            db::ConnectionParams ofCopy = params;
            ofCopy.database = copy;
            db::Connection c(ofCopy);
            written = readManifest(c);
        } catch (const db::DbError &e) {
            throw BackupError(QStringLiteral("バックアップの内容を記録できませんでした。\n（%1）")
                                      .arg(e.message()));
        }
        written.databaseBytes = QFileInfo(copy).size();
        written.taken = QDateTime::currentDateTime();
        entries.push_back({manifestEntryName(), {}, written.toJson()});
    }
    try {
        writeArchive(zipPath, entries);
    } catch (const ArchiveError &e) {
        throw BackupError(e.message());
    }
}

} // namespace vela::app
