// Reads arbitrary bytes as the configuration files beside the program (PASS.inf, NET.inf,
// NET.txt, EXE_PATH.inf, VELA.ini, MITU_FONT.inf): the settings are read or refused with a
// message, never a crash, and settings that were read are usable: a port, a waiting time that
// is no negative number of seconds.
#include "app/appsettings.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

using namespace vela::app;

namespace {

// A program folder of this run's own, removed when the run ends.
struct ProgramFolder
{
    QString root;
    QString path;
    ProgramFolder()
    {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        root = QStringLiteral("%1/vela-fuzz-settings-%2")
                       .arg(base)
                       .arg(QCoreApplication::applicationPid());
        path = root + QStringLiteral("/VELA");
        QDir().mkpath(path);
    }
    ~ProgramFolder() { QDir(root).removeRecursively(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const ProgramFolder place;
    const QString &folder = place.path;
    FuzzedDataProvider provider(data, size);
    for (const char *name :
         {"PASS.inf", "NET.inf", "NET.txt", "EXE_PATH.inf", "VELA.ini", "MITU_FONT.inf"}) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        if (provider.ConsumeBool()) {
            const std::string bytes = provider.ConsumeRandomLengthString(4096);
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                __builtin_trap();
            f.write(bytes.data(), qint64(bytes.size()));
        } else {
            QFile::remove(path);
        }
    }
    try {
        const AppSettings s = loadSettings(folder);
        if (s.port <= 0 || s.port > 65535 || s.lockTimeoutSeconds < 0)
            __builtin_trap();
        if (s.estimateParams().port != s.port || s.localParams().database.isEmpty())
            __builtin_trap();
    } catch (const ConfigError &e) {
        if (e.message().isEmpty())
            __builtin_trap();
    }
    if (const auto lines = readTextLines(QDir(folder).filePath(QStringLiteral("MITU_FONT.inf"))))
        lines->value(0).trimmed().toInt();
    return 0;
}
