/*
 * Writes a file whole or not at all. open() makes a hidden, uniquely named temporary file beside
 * the target, write() appends to it through its descriptor, and commit() syncs it, checks its
 * size, renames it over the target and syncs the folder. The destructor closes the descriptor and
 * removes the temporary file unless commit() succeeded. Every failure leaves a message for the
 * user in m_error naming the file and the reason; writeWholeFile and copyWholeFile run this
 * sequence, and freeBytes and checkFreeSpace tell beforehand whether a large write fits.
 */
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vela::tools {

namespace {

// Syncs a folder so that a rename inside it survives a crash.
bool syncFolder(const QString &folder)
{
    // The folder is opened read-only only so that it can be passed to fsync.
    const int fd
            = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

QString megabytes(qint64 bytes)
{
    // Rounds up to whole MiB: 1 byte gives "1", 1048577 bytes "2", 0 bytes "0".
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

} // namespace

QString fileErrorReason(int error)
{
    // An exceeded quota is reported to the user like a full disk.
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("ディスクの空き容量が足りません。");
    if (error == EACCES || error == EPERM || error == EROFS)
        return QStringLiteral("書き込みの権限がありません。");
    return QString::fromLocal8Bit(std::strerror(error));
}

WholeFile::WholeFile(QString path)
    : m_path(std::move(path))
{}

WholeFile::~WholeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_temporary.isEmpty())
        QFile::remove(m_temporary);
}

bool WholeFile::fail(int error)
{
    return failWith(fileErrorReason(error));
}

bool WholeFile::failWith(const QString &reason)
{
    m_error = QStringLiteral("ファイルに書き込めませんでした。\n%1: %2")
                      .arg(QFileInfo(m_path).fileName(), reason);
    return false;
}

bool WholeFile::open()
{
    const QFileInfo target(m_path);
    // For /d/report.csv the pattern is /d/.report.csv.XXXXXX; staying in the target's folder keeps
    // the final rename within one file system.
    QByteArray pattern
            = QFile::encodeName(target.absoluteDir().filePath(QLatin1Char('.') + target.fileName())
                                + QStringLiteral(".XXXXXX"));
    // mkostemp puts the unique name in place of the X's inside pattern, which is why pattern is
    // read back as the temporary's path.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    m_fd = fd;
    m_temporary = QFile::decodeName(pattern);
    // mkostemp makes the file private; the finished file is an ordinary file of the user's.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, 0666 & ~mask);
    return true;
}

bool WholeFile::write(QByteArrayView bytes)
{
    // After a commit the descriptor is -1 too, so a later write fails here.
    if (m_fd < 0)
        return failWith(QStringLiteral("ファイルが開かれていません。"));
    const char *data = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked; the loop goes on from where it stopped, and an
        // interrupted call is retried.
        const ssize_t n = ::write(m_fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        data += n;
        left -= n;
        // m_written is the count commit() compares with the file's size.
        m_written += n;
        m_writtenHere = true;
    }
    return true;
}

bool WholeFile::commit()
{
    if (m_temporary.isEmpty())
        return failWith(QStringLiteral("ファイルが開かれていません。"));
    int fd = m_fd;
    // A writer that replaced the temporary file by a rename of its own (the ZIP library does)
    // left this descriptor on the old, empty file: the file at the path is the one to sync.
    if (fd >= 0 && m_written == 0) {
        struct stat held;
        struct stat atPath;
        // Differing inode or device means the path now names another file than the descriptor
        // does.
        if (::fstat(fd, &held) == 0
            && ::stat(QFile::encodeName(m_temporary).constData(), &atPath) == 0
            && (held.st_ino != atPath.st_ino || held.st_dev != atPath.st_dev)) {
            ::close(fd);
            fd = m_fd = -1;
        }
    }
    if (fd < 0) {
        // written by another library through the path
        fd = ::open(QFile::encodeName(m_temporary).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return fail(errno);
    } else if (!m_expected && m_writtenHere) {
        m_expected = m_written;
    }
    // The descriptor is closed below in every case, so it is forgotten now and the destructor
    // cannot close it again.
    m_fd = -1;
    struct stat status;
    const bool synced = ::fsync(fd) == 0;
    // Each errno is saved right after its call, and all three calls run before any is judged, so
    // the descriptor is closed even on failure.
    const int syncError = errno;
    const bool stated = ::fstat(fd, &status) == 0;
    const int closeResult = ::close(fd);
    const int closeError = errno;
    if (!synced)
        return fail(syncError);
    if (closeResult != 0)
        return fail(closeError);
    if (!stated)
        return fail(errno);
    // With 1000 bytes expected and 900 on disk, the rename is refused and the old file stays.
    if (m_expected && status.st_size != *m_expected)
        return failWith(
                QStringLiteral("書き込んだ大きさ（%1 バイト）がファイルの大きさ（%2 バイト）と"
                               "合いません。")
                        .arg(*m_expected)
                        .arg(qint64(status.st_size)));
    // Until the rename succeeds m_committed stays false, so the destructor removes the temporary
    // file.
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_path).constData())
        != 0)
        return fail(errno);
    m_committed = true;
    // The file is already in place; the result of the folder sync does not change the return
    // value.
    syncFolder(QFileInfo(m_path).absolutePath());
    return true;
}

std::optional<QString> writeWholeFile(const QString &path, QByteArrayView bytes)
{
    WholeFile file(path);
    // The steps stop at the first failure, whose text is returned; the destructor then removes the
    // temporary file.
    if (!file.open() || !file.write(bytes) || !file.commit())
        return file.errorText();
    return std::nullopt;
}

std::optional<QString> copyWholeFile(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("ファイルを読めませんでした。\n%1: %2")
                .arg(QFileInfo(from).fileName(), source.errorString());
    WholeFile file(to);
    if (!file.open())
        return file.errorText();
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(chunk.data(), chunk.size());
        if (n < 0)
            return QStringLiteral("ファイルを読めませんでした。\n%1: %2")
                    .arg(QFileInfo(from).fileName(), source.errorString());
        // A read of 0 bytes is the end of the source.
        if (n == 0)
            break;
        if (!file.write(QByteArrayView(chunk.constData(), n)))
            return file.errorText();
    }
    if (!file.commit())
        return file.errorText();
    return std::nullopt;
}

std::optional<qint64> freeBytes(const QString &folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return std::nullopt;
    return storage.bytesAvailable();
}

std::optional<QString> checkFreeSpace(const QString &folder, qint64 needed)
{
    const auto free = freeBytes(folder);
    // When the free space cannot be told, no shortage is reported.
    if (!free || *free >= needed)
        return std::nullopt;
    return QStringLiteral(
                   "「%1」の空き容量が足りません。\n必要な空き容量: 約 %2 MB、今の空き容量: %3 MB\n"
                   "不要なファイルを削除してから、もう一度実行してください。")
            .arg(QDir::toNativeSeparators(QDir(folder).absolutePath()),
                 megabytes(needed),
                 megabytes(*free));
}

} // namespace vela::tools
