#include "closebackup.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <zip.h>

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

void recordBackupFailures(const QString &dataRoot, const QStringList &failures)
{
    QFile file(failureFile(dataRoot));
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return; // nowhere to tell it: the close stays quiet as it always was
    for (const QString &line : failures)
        file.write((line + u'\n').toUtf8());
}

std::optional<QString> takeBackupFailures(const QString &dataRoot)
{
    QFile file(failureFile(dataRoot));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QString lines = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    file.remove();
    if (lines.isEmpty())
        return std::nullopt;
    return QStringLiteral("前回終了時のバックアップを作成できませんでした。\n"
                          "バックアップフォルダーの空き容量と書き込み権限を確認してください。\n\n")
           + lines;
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

void copyFile(const QString &from, const QString &to)
{
    if (!QFile::copy(from, to))
        throw BackupError("cannot copy " + from.toStdString());
}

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
        throw BackupError("nbackup -F failed: " + nbackup.readAllStandardError().toStdString());
}

} // namespace

void writeZip(const QString &file, const QString &zipPath, const QString &entryName)
{
    const QString partial = zipPath + QStringLiteral(".part");
    QFile::remove(partial);
    int error = 0;
    zip_t *archive
            = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw BackupError("cannot create " + partial.toStdString());
    zip_source_t *source = zip_source_file(archive, QFile::encodeName(file).constData(), 0, -1);
    const zip_int64_t index = source ? zip_file_add(archive,
                                                    entryName.toUtf8().constData(),
                                                    source,
                                                    ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
                                     : -1;
    if (index < 0) {
        if (source)
            zip_source_free(source);
        zip_discard(archive);
        throw BackupError("cannot add " + file.toStdString());
    }
    // The default level: level 9 takes eight times as long for an archive 4 % smaller.
    zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        QFile::remove(partial);
        throw BackupError("cannot write " + partial.toStdString());
    }
    QFile::remove(zipPath);
    if (!QFile::rename(partial, zipPath))
        throw BackupError("cannot replace " + zipPath.toStdString());
}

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

void archiveDatabase(const db::ConnectionParams &params,
                     const QString &databaseFile,
                     const QString &zipPath,
                     const QString &entryName)
{
    QTemporaryDir work;
    if (!work.isValid() || !QFileInfo::exists(databaseFile))
        throw BackupError("nothing to back up at " + databaseFile.toStdString());
    const QString copy = work.filePath(entryName);
    try {
        db::Connection c(params);
        c.connect();
        FrozenDatabase frozen(c);
        copyFile(databaseFile, copy);
        frozen.thaw();
    } catch (const db::DbError &e) {
        throw BackupError(e.what());
    }
    const QString lockDir = work.filePath(QStringLiteral("lock"));
    QDir().mkpath(lockDir);
    markCopyWhole(copy, lockDir);
    writeZip(copy, zipPath, entryName);
}

} // namespace vela::app
