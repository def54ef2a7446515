#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

// A folder on a file system of its own, a few hundred kilobytes large, so that a test can fill
// it and see what a writer does on a full disk. It is a tmpfs mounted for the test; where the
// test may not mount (not root), mounted() is false and the test skips the full-disk case.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes = 512 * 1024)
    {
        if (::geteuid() != 0 || !m_dir.isValid())
            return;
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"),
                                       QStringLiteral("tmpfs"),
                                       QStringLiteral("-o"),
                                       QStringLiteral("size=%1").arg(bytes),
                                       QStringLiteral("tmpfs"),
                                       m_dir.path()})
                    == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Fills the disk with a file of its own until no byte is left.
    void fill()
    {
        QFile filler(m_dir.filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(64 * 1024, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        const QByteArray byte(1, 'x');
        while (filler.write(byte) == 1 && filler.flush()) {
        }
    }
    // Gives the space of the filler back.
    void release() { QFile::remove(m_dir.filePath(QStringLiteral(".filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
