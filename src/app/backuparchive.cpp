/*
 * Reads and writes ZIP archives for backups through libzip. ReadArchive opens an archive read-only
 * and discards it on every way out, and readPieces streams one entry through a fixed buffer into a
 * callback; archiveEntries, extractFirstEntry and readEntry are built on these two. writeArchive
 * builds the archive under WholeFile's temporary path, reopens it with consistency checks to
 * compare count, names and sizes with what was given, and only then commits it over the target.
 * Every failure reaches the caller as ArchiveError, with a text for the user and libzip's words as
 * detail.
 */
#include "backuparchive.h"

#include "tools/wholefile.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace vela::app {

EntryKind entryKind(const QString &entryName)
{
    // Runs before the extension test, so "sub/a.fbk" or "C:a.fdb" is refused; the leading-dot rule
    // also refuses "..a.fbk" and a bare ".fdb".
    if (entryName.isEmpty() || entryName.contains(u'/') || entryName.contains(u'\\')
        || entryName.contains(u':') || entryName.startsWith(u'.'))
        return EntryKind::NotABackup;
    if (entryName.endsWith(QLatin1String(".fbk"), Qt::CaseInsensitive))
        return EntryKind::BackupFile;
    if (entryName.endsWith(QLatin1String(".fdb"), Qt::CaseInsensitive))
        return EntryKind::DatabaseFile;
    return EntryKind::NotABackup;
}

namespace {

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString unreadable(const QString &zipPath, const QString &detail)
{
    return QStringLiteral("「%1」は ZIP ファイルとして読めません。\n（%2）")
            .arg(fileName(zipPath), detail);
}

QString damaged(const QString &zipPath, const QString &detail)
{
    return QStringLiteral("「%1」の中身が壊れています。\n（%2）").arg(fileName(zipPath), detail);
}

QString libraryText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// An archive opened for reading, closed again on every way out.
class ReadArchive
{
public:
    explicit ReadArchive(const QString &path)
        : m_path(path)
    {
        int error = 0;
        // encodeName gives the path in the local 8-bit file-name encoding that libzip's open
        // expects.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!m_zip) {
            zip_error_t e;
            // zip_open reports only an error code; a zip_error_t built from it supplies the text
            // and must be released with zip_error_fini.
            zip_error_init_with_code(&e, error);
            // A missing file gets its own message, naming the full path rather than just the file
            // name.
            const QString text = error == ZIP_ER_NOENT
                                         ? QStringLiteral("「%1」がありません。").arg(path)
                                         : unreadable(path, libraryText(&e));
            zip_error_fini(&e);
            throw ArchiveError(text);
        }
    }
    // zip_discard closes without writing back, which is all a read-only archive needs.
    ~ReadArchive() { zip_discard(m_zip); }
    ReadArchive(const ReadArchive &) = delete;
    ReadArchive &operator=(const ReadArchive &) = delete;

    zip_t *zip() const { return m_zip; }
    // Builds the message from the archive's most recent libzip error.
    [[noreturn]] void fail() const
    {
        throw ArchiveError(damaged(m_path, QString::fromLocal8Bit(zip_strerror(m_zip))));
    }

private:
    QString m_path;
    zip_t *m_zip = nullptr;
};

// Reads an entry in pieces, handing each to `take`; false (with the library's text) when the
// entry cannot be read whole, its checksum included.
bool readPieces(zip_t *zip,
                zip_uint64_t index,
                QString &error,
                const std::function<bool(const char *data, qint64 size)> &take)
{
    zip_file_t *entry = zip_fopen_index(zip, index, 0);
    if (!entry) {
        error = QString::fromLocal8Bit(zip_strerror(zip));
        return false;
    }
    // One 1 MiB buffer serves the whole entry, so memory stays bounded however large the backup
    // is.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    bool whole = true;
    for (;;) {
        // A damaged entry shows itself here at the latest, through its checksum.
        const zip_int64_t n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
        // Zero bytes read means the entry has ended.
        if (n == 0)
            break;
        if (n < 0) {
            error = QString::fromLocal8Bit(zip_file_strerror(entry));
            whole = false;
            break;
        }
        // The callback can stop the read; it leaves its own reason in `error`.
        if (!take(buffer.constData(), n)) {
            whole = false;
            break;
        }
    }
    // Reached on every path once the entry has opened, so the entry is always closed.
    zip_fclose(entry);
    return whole;
}

} // namespace

std::vector<ArchiveEntry> archiveEntries(const QString &zipPath)
{
    ReadArchive archive(zipPath);
    std::vector<ArchiveEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive.zip(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // ZIP_FL_ENC_GUESS lets libzip convert names stored in another encoding, so they can be
        // taken as UTF-8 below.
        if (zip_stat_index(archive.zip(), zip_uint64_t(i), ZIP_FL_ENC_GUESS, &stat) != 0)
            archive.fail();
        // A null name becomes an empty one, and a size libzip does not know becomes 0.
        entries.push_back({QString::fromUtf8(stat.name ? stat.name : ""),
                           (stat.valid & ZIP_STAT_SIZE) ? qint64(stat.size) : 0});
    }
    return entries;
}

QString firstEntryName(const QString &zipPath)
{
    const std::vector<ArchiveEntry> entries = archiveEntries(zipPath);
    return entries.empty() ? QString() : entries.front().name;
}

void extractFirstEntry(const QString &zipPath,
                       const QString &target,
                       const std::function<void(int percent)> &progress)
{
    ReadArchive archive(zipPath);
    // Only entry 0 is ever extracted; any further entries are ignored.
    if (zip_get_num_entries(archive.zip(), 0) < 1)
        throw ArchiveError(QStringLiteral("「%1」は空です。").arg(fileName(zipPath)));
    QFile out(target);
    // NewOnly refuses to open an existing file, so an existing target is never overwritten or
    // truncated.
    if (out.exists() || !out.open(QIODevice::NewOnly))
        throw ArchiveError(QStringLiteral("ファイル「%1」を作れません。").arg(target));
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Progress is reported only when the uncompressed size is known and above zero, which also
    // keeps the division safe.
    const bool sized = zip_stat_index(archive.zip(), 0, 0, &stat) == 0
                       && (stat.valid & ZIP_STAT_SIZE) && stat.size > 0;
    QString error;
    qint64 written = 0;
    const bool whole = readPieces(archive.zip(), 0, error, [&](const char *data, qint64 n) {
        if (out.write(data, n) != n) {
            error = QStringLiteral("ファイルに書き込めませんでした。\n%1: %2")
                            .arg(fileName(target), out.errorString());
            return false;
        }
        written += n;
        if (progress && sized)
            progress(int(quint64(written) * 100 / stat.size));
        return true;
    });
    // The flush runs only after a whole read, so a late write error is still caught before the
    // file counts as done.
    if (whole && !out.flush())
        error = QStringLiteral("ファイルに書き込めませんでした。\n%1: %2")
                        .arg(fileName(target), out.errorString());
    if (!whole || !error.isEmpty()) {
        // Deletes the partial target, so a failure leaves nothing behind.
        out.remove();
        // Write failures already carry their full message, recognised by its opening words; any
        // other error is libzip's detail, wrapped as a damaged archive.
        throw ArchiveError(error.startsWith(QLatin1String("ファイルに")) ? error
                                                                         : damaged(zipPath, error));
    }
    out.close();
}

QByteArray readEntry(const QString &zipPath, const QString &entryName, qint64 maxBytes)
{
    ReadArchive archive(zipPath);
    // An entry that is not found gives an empty array, the same result as an empty entry.
    const zip_int64_t index
            = zip_name_locate(archive.zip(), entryName.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        return {};
    QByteArray content;
    QString error;
    const bool whole = readPieces(
            archive.zip(), zip_uint64_t(index), error, [&](const char *data, qint64 n) {
                // Checked before appending, so content never exceeds maxBytes: with a limit of 10,
                // 8 bytes held and a 4-byte piece, the read stops and the archive is reported as
                // damaged.
                if (content.size() + n > maxBytes) {
                    error = QStringLiteral("%1 が大きすぎます").arg(entryName);
                    return false;
                }
                content.append(data, n);
                return true;
            });
    if (!whole)
        throw ArchiveError(damaged(zipPath, error));
    return content;
}

namespace {

QString writeFailure(const QString &zipPath, const QString &reason)
{
    return QStringLiteral("ファイルに書き込めませんでした。\n%1: %2")
            .arg(fileName(zipPath), reason);
}

// The reason libzip gives for a failed write, a full disk named as such.
QString writeReason(zip_error_t *error)
{
    // A system error with a nonzero code goes to tools::fileErrorReason; all other errors use
    // libzip's own text.
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return tools::fileErrorReason(zip_error_code_system(error));
    return libraryText(error);
}

// What was written must read back as the entries given, each of its full size.
bool archiveHolds(const QString &path, const std::vector<ArchiveSource> &entries)
{
    int error = 0;
    // ZIP_CHECKCONS makes libzip check the archive's internal consistency while opening it.
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip)
        return false;
    // Counts must match exactly; a duplicate entry name, overwritten through ZIP_FL_OVERWRITE,
    // leaves fewer entries and fails here.
    bool holds = zip_get_num_entries(zip, 0) == zip_int64_t(entries.size());
    for (size_t i = 0; holds && i < entries.size(); ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // Entry i is paired with entries[i] because writeArchive adds them in that order; the
        // expected size comes from the file on disk or from the in-memory bytes.
        const qint64 size = entries[i].file.isEmpty() ? entries[i].bytes.size()
                                                      : QFileInfo(entries[i].file).size();
        holds = zip_stat_index(zip, i, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
                && qint64(stat.size) == size
                && QString::fromUtf8(stat.name) == entries[i].entryName;
    }
    zip_discard(zip);
    return holds;
}

} // namespace

void writeArchive(const QString &zipPath, const std::vector<ArchiveSource> &entries)
{
    tools::WholeFile file(zipPath);
    if (!file.open())
        throw ArchiveError(file.errorText());
    int error = 0;
    // ZIP_TRUNCATE starts from an empty archive even if something already sits at the temporary
    // path.
    zip_t *zip = zip_open(
            QFile::encodeName(file.temporaryPath()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString reason = writeReason(&e);
        zip_error_fini(&e);
        throw ArchiveError(writeFailure(zipPath, reason));
    }
    for (const ArchiveSource &entry : entries) {
        // With freep 0, libzip reads the bytes in place and the file only when zip_close runs, so
        // `entries` must stay unchanged until then.
        zip_source_t *source
                = entry.file.isEmpty()
                          ? zip_source_buffer(
                                  zip, entry.bytes.constData(), zip_uint64_t(entry.bytes.size()), 0)
                          : zip_source_file(zip, QFile::encodeName(entry.file).constData(), 0, -1);
        // When zip_file_add succeeds it takes over the source; when it fails the source is still
        // the caller's to free, hence the free below only on failure.
        const zip_int64_t index = source ? zip_file_add(zip,
                                                        entry.entryName.toUtf8().constData(),
                                                        source,
                                                        ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
                                         : -1;
        if (index < 0) {
            const QString reason = writeReason(zip_get_error(zip));
            if (source)
                zip_source_free(source);
            zip_discard(zip);
            throw ArchiveError(writeFailure(zipPath, reason));
        }
        // The default level: level 9 takes eight times as long for an archive 4 % smaller.
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // zip_close is where the data is actually compressed and written; if it fails, the handle is
    // still open and must be discarded.
    if (zip_close(zip) != 0) {
        const QString reason = writeReason(zip_get_error(zip));
        zip_discard(zip);
        throw ArchiveError(writeFailure(zipPath, reason));
    }
    // Reread before the commit, so the existing archive is replaced only by one that shows every
    // entry with its full size.
    if (!archiveHolds(file.temporaryPath(), entries))
        throw ArchiveError(writeFailure(zipPath,
                                        QStringLiteral("書き込んだ ZIP を読み直すと中身が"
                                                       "足りません。")));
    if (!file.commit())
        throw ArchiveError(file.errorText());
}

} // namespace vela::app
