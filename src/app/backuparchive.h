#pragma once

#include "base/usererror.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace vela::app {

// What the first entry of an archive chosen for a restore holds, judged by its name alone.
enum class EntryKind {
    NotABackup,
    BackupFile,   // a server backup (.fbk), restored into a new database file
    DatabaseFile, // a copy of a database file (.fdb) that takes the database's place as it is
};

// Only a plain file name ending in .fbk or .fdb (any case) counts: a name with a folder part,
// "..", or an absolute path is refused however it ends, so that nothing in an archive decides
// where a file is written.
EntryKind entryKind(const QString &entryName);

// An archive that cannot be read or written; the text says so in the user's words, with the
// library's own words as a detail.
class ArchiveError : public base::UserError
{
public:
    using UserError::UserError;
};

struct ArchiveEntry
{
    QString name;
    qint64 size = 0; // uncompressed
};

// The entries of a ZIP archive in their order. Throws ArchiveError when the file is no readable
// ZIP archive.
std::vector<ArchiveEntry> archiveEntries(const QString &zipPath);

// The name of the first entry of a ZIP archive; empty when the archive holds no entry. Throws
// ArchiveError when the file is no readable ZIP archive.
QString firstEntryName(const QString &zipPath);

// Writes the contents of the archive's first entry to `target`, which must not exist yet,
// telling the percentage written as it goes. Throws ArchiveError (and leaves no partial
// target) on any failure, a damaged entry among them.
void extractFirstEntry(const QString &zipPath,
                       const QString &target,
                       const std::function<void(int percent)> &progress = {});

// The contents of the entry of that name, at most maxBytes of it; an empty array when the
// archive has no such entry. Throws ArchiveError when it cannot be read whole.
QByteArray readEntry(const QString &zipPath, const QString &entryName, qint64 maxBytes);

// One entry of an archive being written: a file's contents, or bytes held in memory.
struct ArchiveSource
{
    QString entryName;
    QString file;
    QByteArray bytes;
};

// Writes a ZIP archive of the entries in their order, deflate-compressed. It is written under a
// unique temporary name beside zipPath, synced and checked, and only then replaces an existing
// archive; on any failure the old archive stays as it was. Throws ArchiveError, whose text
// begins 「ファイルに書き込めませんでした。」 and names a full disk as such.
void writeArchive(const QString &zipPath, const std::vector<ArchiveSource> &entries);

} // namespace vela::app
