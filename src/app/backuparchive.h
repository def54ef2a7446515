#pragma once

#include <QString>

#include <functional>
#include <stdexcept>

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

class ArchiveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The name of the first entry of a ZIP archive; empty when the archive holds no entry. Throws
// ArchiveError when the file is no readable ZIP archive.
QString firstEntryName(const QString &zipPath);

// Writes the contents of the archive's first entry to `target`, which must not exist yet,
// telling the percentage written as it goes. Throws ArchiveError (and leaves no partial
// target) on any failure.
void extractFirstEntry(const QString &zipPath,
                       const QString &target,
                       const std::function<void(int percent)> &progress = {});

} // namespace vela::app
