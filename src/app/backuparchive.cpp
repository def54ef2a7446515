#include "backuparchive.h"

#include <QFile>

#include <zip.h>

namespace vela::app {

EntryKind entryKind(const QString &entryName)
{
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

std::string describe(const QString &path, const char *what)
{
    return path.toStdString() + ": " + what;
}

// An archive opened for reading, closed again on every way out.
class ReadArchive
{
public:
    explicit ReadArchive(const QString &path)
        : m_path(path)
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const std::string text = describe(path, zip_error_strerror(&e));
            zip_error_fini(&e);
            throw ArchiveError(text);
        }
    }
    ~ReadArchive() { zip_discard(m_zip); }
    ReadArchive(const ReadArchive &) = delete;
    ReadArchive &operator=(const ReadArchive &) = delete;

    zip_t *zip() const { return m_zip; }
    [[noreturn]] void fail() const { throw ArchiveError(describe(m_path, zip_strerror(m_zip))); }

private:
    QString m_path;
    zip_t *m_zip = nullptr;
};

} // namespace

QString firstEntryName(const QString &zipPath)
{
    ReadArchive archive(zipPath);
    if (zip_get_num_entries(archive.zip(), 0) < 1)
        return {};
    const char *name = zip_get_name(archive.zip(), 0, ZIP_FL_ENC_GUESS);
    if (!name)
        archive.fail();
    return QString::fromUtf8(name);
}

void extractFirstEntry(const QString &zipPath,
                       const QString &target,
                       const std::function<void(int percent)> &progress)
{
    ReadArchive archive(zipPath);
    if (zip_get_num_entries(archive.zip(), 0) < 1)
        throw ArchiveError(describe(zipPath, "the archive is empty"));
    QFile out(target);
    if (out.exists() || !out.open(QIODevice::NewOnly))
        throw ArchiveError(describe(target, "cannot be created"));
    zip_stat_t stat;
    zip_stat_init(&stat);
    const bool sized = zip_stat_index(archive.zip(), 0, 0, &stat) == 0
                       && (stat.valid & ZIP_STAT_SIZE) && stat.size > 0;
    zip_file_t *entry = zip_fopen_index(archive.zip(), 0, 0);
    if (!entry) {
        out.remove();
        archive.fail();
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    std::string error;
    zip_uint64_t written = 0;
    for (;;) {
        // A damaged entry shows itself here at the latest, through its checksum.
        const zip_int64_t n = zip_fread(entry, buffer.data(), zip_uint64_t(buffer.size()));
        if (n == 0)
            break;
        if (n < 0) {
            error = describe(zipPath, zip_file_strerror(entry));
            break;
        }
        if (out.write(buffer.constData(), n) != n) {
            error = describe(target, "cannot be written");
            break;
        }
        written += zip_uint64_t(n);
        if (progress && sized)
            progress(int(written * 100 / stat.size));
    }
    zip_fclose(entry);
    if (error.empty() && !out.flush())
        error = describe(target, "cannot be written");
    if (!error.empty()) {
        out.remove();
        throw ArchiveError(error);
    }
    out.close();
}

} // namespace vela::app
