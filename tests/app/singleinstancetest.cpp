/*
 * Tests SingleInstance, which lets one instance at a time hold a folder through a lock file in it.
 * A second instance on the same folder is refused and asks the holder to come forward. A lock file
 * naming a process that has ended is taken over.
 */
#include "app/singleinstance.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using vela::app::SingleInstance;

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private slots:
    void theFirstStartHoldsTheFolderAndALaterOneRaisesIt()
    {
        QTemporaryDir folder;
        SingleInstance first(folder.path());
        QVERIFY(first.isPrimary());
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);

        SingleInstance second(folder.path());
        QVERIFY(!second.isPrimary());
        // The second start reaches the first through a signal rather than by returning anything,
        // so the test waits up to two seconds for it.
        QVERIFY(raised.wait(2000));

        QTemporaryDir otherFolder;
        // The lock belongs to one folder, so a second folder can have its own holder.
        QVERIFY(SingleInstance(otherFolder.path()).isPrimary());
    }

    void aLockLeftByARunThatCrashedIsTakenOver()
    {
        QTemporaryDir folder;
        const QString lockPath = folder.filePath(u".vela.lock"_qs);
        {
            // a lock as a run writes it, naming a process that has ended since
            QLockFile lock(lockPath);
            QVERIFY(lock.tryLock(0));
            QFile file(lockPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray contents = file.readAll();
            file.close();
            QProcess ended;
            ended.start(u"/bin/true"_qs);
            QVERIFY(ended.waitForFinished());
            // After the process finishes, processId() may report no id, so 999999 is used in its
            // place.
            const qint64 deadPid = ended.processId() > 0 ? ended.processId() : 999999;
            // QLockFile writes the holder's process id on the first line, and only that line is
            // replaced.
            contents.replace(0, contents.indexOf('\n'), QByteArray::number(deadPid));
            // unlock() deletes the lock file, so the doctored contents are written into a new file
            // with no live holder behind it.
            lock.unlock();
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(contents);
        }
        QVERIFY(QFile::exists(lockPath));
        SingleInstance next(folder.path());
        QVERIFY(next.isPrimary());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "singleinstancetest.moc"
