#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vela::tools {

// A file written whole or not at all. The bytes go to a temporary file of a unique name beside
// the target; commit() flushes and syncs it, checks its size against what was written, renames
// it over the target and syncs the folder. Until then the old file stays as it was, and a
// WholeFile that is not committed removes its temporary file.
//
// Writers that can only write by path (the ZIP and workbook libraries, the PDF writer) write to
// temporaryPath() after open() and call commit() once they have closed it; the size check is then
// the size they report through expectSize(), when they know it.
class WholeFile
{
public:
    explicit WholeFile(QString path);
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    bool open();
    bool write(QByteArrayView bytes);
    // For writers that write the temporary file by its path.
    QString temporaryPath() const { return m_temporary; }
    void expectSize(qint64 bytes) { m_expected = bytes; }
    bool commit();

    // Why the last step failed, for the user: "ファイルに書き込めませんでした。" with the file's
    // name and the reason (a full disk named as such). Empty while nothing failed.
    QString errorText() const { return m_error; }

private:
    bool fail(int error);
    bool failWith(const QString &reason);

    QString m_path;
    QString m_temporary;
    int m_fd = -1;
    qint64 m_written = 0;
    bool m_writtenHere = false; // through write(), not by another library through the path
    std::optional<qint64> m_expected;
    bool m_committed = false;
    QString m_error;
};

// Writes bytes as the whole content of path; returns the user's text of the failure, else none.
std::optional<QString> writeWholeFile(const QString &path, QByteArrayView bytes);

// Copies a file whole over `to` in the same way; returns the user's text of the failure, else
// none.
std::optional<QString> copyWholeFile(const QString &from, const QString &to);

// The reason of a failed file operation in the user's words: a full disk as such, else the
// system's text of the error number.
QString fileErrorReason(int error);

// The bytes free for this user on the file system of folder; none when it cannot be told.
std::optional<qint64> freeBytes(const QString &folder);

// "…に空き容量が足りません。…" when folder has less than `needed` bytes free, else none.
std::optional<QString> checkFreeSpace(const QString &folder, qint64 needed);

} // namespace vela::tools
