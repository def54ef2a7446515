/*
 * Loads the process settings from the files in the program folder. loadSettings fixes the program
 * folder and its parent as data root, takes the password from PASS.inf, reads and range-checks
 * VELA.ini, then calls applyConnectionFiles. applyConnectionFiles picks server, database path and
 * remote flag from NET.inf, else NET.txt, else a default under the data root, and lets
 * EXE_PATH.inf have the last word on the program path. readTextLines and writeTextLines are the
 * shared UTF-8 line I/O: a missing file reads as nullopt, while a file that is present but
 * unusable throws ConfigError.
 */
#include "appsettings.h"

#include "tools/corporatenumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace vela::app {

namespace {

// QDir::filePath joins with '/', so the result uses forward slashes whatever the platform.
QString inFolder(const QString &folder, const char *name)
{
    return QDir(folder).filePath(QString::fromUtf8(name));
}

// "..\" and "../" alike, so that files written on either kind of system work.
bool containsParentPrefix(const QString &p)
{
    return p.contains(QLatin1String("..\\")) || p.contains(QLatin1String("../"));
}

// Removes every occurrence anywhere in the string, not only leading ones; "../../DB/X.FDB" becomes
// "DB/X.FDB", which applyConnectionFiles then places under the data root.
QString removeParentPrefixes(QString p)
{
    p.remove(QLatin1String("..\\"));
    p.remove(QLatin1String("../"));
    return p;
}

// Backslashes become slashes first so that cleanPath can fold "..": "C:\DATA\..\X.FDB" becomes
// "C:/X.FDB".
QString localPath(QString p)
{
    return QDir::cleanPath(p.replace(u'\\', u'/'));
}

// Start goes on, and the documents print without the number.
QString registrationNumberMessage(const QString &value)
{
    // A long value is cut to its first 20 characters plus an ellipsis so that the notice stays
    // readable; a 25-character value shows 20 characters and '…'.
    const QString shown = value.size() > 20 ? value.left(20) + u'…' : value;
    return QStringLiteral("VELA.ini の office/registrationNumber「%1」は登録番号ではありません"
                          "（T と、検査用数字の合う法人番号13桁）。見積書には印刷しません。")
            .arg(shown);
}

} // namespace

std::optional<QStringList> readTextLines(const QString &path)
{
    QFile f(path);
    // Absence is not an error, so callers can fall back to defaults; only a file that exists but
    // cannot be opened throws.
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw ConfigError(
                QStringLiteral("%1 を読めません（%2）。ファイルの権限を確認してください。")
                        .arg(QFileInfo(path).fileName(), f.errorString()));
    QString text = QString::fromUtf8(f.readAll());
    // Without this, a leading byte-order mark would become part of the first line, such as the
    // server name in NET.inf.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // CRLF comes first in the pattern so that it counts as one break and not two; lone CR and LF
    // also split, so files from either system read alike.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A final line end leaves one empty element; dropping it makes "a\r\nb\r\n" two lines. Only
    // one element is dropped, so a blank line before the last end stays.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeTextLines(const QString &path, const QStringList &lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ConfigError(QStringLiteral("%1 を書き込めません（%2）。")
                                  .arg(QFileInfo(path).fileName(), f.errorString()));
    for (const QString &line : lines)
        f.write(line.toUtf8() + "\r\n");
}

void writeNetTxt(const QString &programFolder, const QString &dataRoot)
{
    // NET.txt gets a single line, the database path, and no server line.
    writeTextLines(inFolder(programFolder, "NET.txt"), {dataRoot + QStringLiteral("/V_DEDEV.FDB")});
}

QString AppSettings::localDatabasePath() const
{
    return dataRoot + QStringLiteral("/LOCAL/VELA_MITU64.FDB");
}

QString AppSettings::serverRoot() const
{
    return dataRoot + QStringLiteral("/FIREBIRD");
}

db::ConnectionParams AppSettings::estimateParams() const
{
    db::ConnectionParams p;
    p.database = databasePath;
    // An empty server means the loopback address.
    p.server = server.isEmpty() ? QStringLiteral("127.0.0.1") : server;
    p.port = port;
    p.password = password;
    p.lockTimeoutSeconds = lockTimeoutSeconds;
    return p;
}

// Sets no server and no lock timeout, so both keep ConnectionParams' defaults.
db::ConnectionParams AppSettings::localParams() const
{
    db::ConnectionParams p;
    p.database = localDatabasePath();
    p.port = port;
    p.password = password;
    return p;
}

bool AppSettings::estimateDatabaseIsLocal() const
{
    // Local only when no connection file marked the database remote and the server names this
    // machine; "LocalHost" counts because of the case-insensitive compare.
    return remote == 0
           && (server.isEmpty() || server == QLatin1String("127.0.0.1")
               || server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0);
}

void applyConnectionFiles(AppSettings &s)
{
    // Reset first because this runs again on reconnect; otherwise a server from a NET.inf that has
    // since been deleted would survive.
    s.remote = 0;
    s.server.clear();
    const QString folder = s.programFolder;
    // NET.inf wins; NET.txt is read only when NET.inf is absent, and the default path is used only
    // when both are absent.
    if (const auto net = readTextLines(inFolder(folder, "NET.inf"))) {
        if (net->size() < 3)
            throw ConfigError(QStringLiteral(
                    "NET.inf は3行が必要です（1行目 サーバー名、2行目 データベースのパス、"
                    "3行目 プログラムのフォルダー）。NET.inf を直すか削除してください。"));
        s.server = net->at(0).trimmed();
        s.databasePath = net->at(1).trimmed();
        s.programPath = net->at(2).trimmed();
        // A blank first line means the database is on this machine.
        s.remote = s.server.isEmpty() ? 0 : 1;
    } else if (const auto txt = readTextLines(inFolder(folder, "NET.txt"))) {
        QString p = txt->value(0).trimmed();
        if (containsParentPrefix(p))
            p = s.dataRoot + u'/' + removeParentPrefixes(p);
        const QString host = txt->size() > 1 ? txt->at(1).trimmed() : QString();
        // A ":/" marks the "host:/path" form: "srv:/data/x.fdb" splits into server "srv" and
        // database path "/data/x.fdb".
        if (!p.contains(QLatin1String(":/"))) {
            s.databasePath = localPath(p);
            s.server = host;
            // a second line names the server that holds the database
            s.remote = host.isEmpty() ? 0 : 1;
        } else {
            const QStringList parts
                    = p.replace(QLatin1String(":/"), QLatin1String(",")).split(u',');
            s.server = parts.value(0);
            s.databasePath = u'/' + parts.value(1);
            s.remote = s.server.isEmpty() ? 0 : 1;
        }
        // EXE_PATH.inf is created from NET.txt's third line only when it does not exist yet, so an
        // existing one is never overwritten.
        if (!QFileInfo::exists(inFolder(folder, "EXE_PATH.inf")) && txt->size() > 2) {
            QString programPath = txt->at(2).trimmed();
            // Case-insensitively drops a drive-letter folder, so "\\srv\C\VELA" becomes
            // "\\srv\VELA".
            for (const char *drive : {"\\C\\", "\\D\\", "\\E\\", "\\F\\", "\\G\\"})
                programPath.replace(QLatin1String(drive), QLatin1String("\\"), Qt::CaseInsensitive);
            if (!programPath.isEmpty())
                writeTextLines(inFolder(folder, "EXE_PATH.inf"), {programPath});
        }
    } else {
        s.databasePath = s.dataRoot + QStringLiteral("/VELANTIS.FDB");
    }
    // Read last, so EXE_PATH.inf, including one just written above, overrides the program path
    // taken from NET.inf.
    if (const auto exe = readTextLines(inFolder(folder, "EXE_PATH.inf")))
        s.programPath = exe->value(0).trimmed();
}

AppSettings loadSettings(const QString &programFolder)
{
    AppSettings s;
    // absolutePath lets a relative folder work; the data root is always the parent of the program
    // folder.
    s.programFolder = QDir(programFolder).absolutePath();
    s.dataRoot = QFileInfo(s.programFolder).dir().absolutePath();

    // PASS.inf is optional, but when present its first line must be non-empty; that line is used
    // untrimmed.
    if (const auto pass = readTextLines(inFolder(s.programFolder, "PASS.inf"))) {
        if (pass->isEmpty() || pass->first().isEmpty())
            throw ConfigError(QStringLiteral("PASS.inf の1行目にデータベースのパスワードが"
                                             "ありません。PASS.inf を直すか削除してください。"));
        s.password = pass->first();
    }

    const QString ini = inFolder(s.programFolder, "VELA.ini");
    if (QFileInfo::exists(ini)) {
        QSettings settings(ini, QSettings::IniFormat);
        if (settings.status() != QSettings::NoError)
            throw ConfigError(QStringLiteral("VELA.ini を読めません。"));
        bool ok = true;
        // The current field value is the default, so a missing key keeps 3060; a non-number fails
        // ok, and only 1 to 65535 is accepted.
        s.port = settings.value(QStringLiteral("server/port"), s.port).toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535)
            throw ConfigError(
                    QStringLiteral("VELA.ini の server/port がポート番号ではありません。"));
        s.serverBinary = settings.value(QStringLiteral("server/binary"), s.serverBinary).toString();
        s.lockTimeoutSeconds
                = settings.value(QStringLiteral("server/lockTimeout"), s.lockTimeoutSeconds)
                          .toInt(&ok);
        if (!ok || s.lockTimeoutSeconds < 0)
            throw ConfigError(
                    QStringLiteral("VELA.ini の server/lockTimeout が秒数ではありません。"));
        // Not checked: a non-number becomes 0.
        s.staffCode = settings.value(QStringLiteral("user/staffCode"), 0).toInt();
        s.companyName = settings.value(QStringLiteral("office/name")).toString().trimmed();
        s.companySeal = settings.value(QStringLiteral("office/seal")).toString().trimmed();
        const QString registration
                = settings.value(QStringLiteral("office/registrationNumber")).toString().trimmed();
        // An invalid registration number only adds a notice and start-up goes on; an empty one is
        // silently left unset.
        if (tools::isRegistrationNumber(registration))
            s.registrationNumber = registration;
        else if (!registration.isEmpty())
            s.notices.append(registrationNumberMessage(registration));
        s.maxImportMegabytes
                = settings.value(QStringLiteral("files/maxImportMegabytes"), s.maxImportMegabytes)
                          .toLongLong(&ok);
        if (!ok || s.maxImportMegabytes <= 0)
            throw ConfigError(QStringLiteral("VELA.ini の files/maxImportMegabytes がメガバイト数"
                                             "ではありません。"));
        // The built-in folders are replaced only when the key exists; blank entries are skipped,
        // so a key holding only blanks leaves no folder at all.
        if (settings.contains(QStringLiteral("cad/folders"))) {
            s.cadFolders.clear();
            for (const QString &folder :
                 settings.value(QStringLiteral("cad/folders")).toStringList())
                if (!folder.trimmed().isEmpty())
                    s.cadFolders.append(folder.trimmed());
        }
    }

    // Runs after VELA.ini so that the connection files decide server and path, while port and
    // timeout come from the ini.
    applyConnectionFiles(s);
    // Makes the configured limit apply to readers across the whole process.
    tools::setReadLimitMegabytes(s.maxImportMegabytes);
    return s;
}

} // namespace vela::app
