/*
 * Finds and prepares the folder an office's programs run in, going by which marker files and
 * folders are present rather than by any record of setup. isProgramFolder and isDataRoot test for
 * known names; findProgramFolder tries the current folder, then the one remembered in this user's
 * ini file. setUpOffice checks the answer for its kind, then creates <data root>/VELA and writes
 * VELA.ini, or NET.inf and PASS.inf, into it. On each path the checks of the answer run before
 * that folder is made.
 */
#include "officesetup.h"

#include "appsettings.h"
#include "startuperrors.h"

#include "tools/wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vela::app {

namespace {

const QString programFolderName = QStringLiteral("VELA");

// QFileInfo::exists is true for folders as well as files, so markers such as LOCAL or BACK_UP
// count when they are folders.
bool holds(const QString &folder, const char *name)
{
    return QFileInfo::exists(QDir(folder).filePath(QLatin1String(name)));
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and system entries are listed too, so a folder holding only a hidden file does not
    // count as empty.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

// A line of NET.inf or PASS.inf must stay one line.
void checkLine(const QString &text, const QString &what)
{
    // Other_Control is the C0/C1 control range, so a tab is refused as well as CR and LF, which
    // would split the value over two lines of the file.
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            throw ConfigError(QStringLiteral("%1に改行や制御文字は使えません。").arg(what));
}

// NewOffice and OtherServer: the data root must be empty, or a data root already.
void checkNewDataRoot(const QString &root)
{
    // A folder that does not exist yet is accepted because makeFolder's mkpath creates it, and an
    // existing data root is accepted so an office can be set up again in it.
    if (!QFileInfo::exists(root) || isDataRoot(root))
        return;
    if (!QFileInfo(root).isDir())
        throw ConfigError(QStringLiteral("%1 はフォルダーではありません。").arg(root));
    if (!entriesOf(root).isEmpty())
        throw ConfigError(QStringLiteral("%1 は空のフォルダーではありません。事務所のデータには空の"
                                         "フォルダーを選んでください。")
                                  .arg(root));
}

void makeFolder(const QString &folder)
{
    // mkpath also succeeds when the folder already exists, so an existing VELA folder is reused
    // rather than refused.
    if (!QDir().mkpath(folder))
        throw ConfigError(QStringLiteral("フォルダー %1 を作成できません。").arg(folder));
}

// Each line is written as UTF-8 ending in CRLF; with ownerOnly the permissions are set on the
// temporary path before any line goes into it.
void writeConfigFile(const QString &path, const QStringList &lines, bool ownerOnly = false)
{
    tools::WholeFile file(path);
    bool written = file.open();
    // the password is for this user's eyes only, from the first byte on
    if (written && ownerOnly)
        written = QFile::setPermissions(file.temporaryPath(), QFile::ReadOwner | QFile::WriteOwner);
    for (const QString &line : lines)
        written = written && file.write(QByteArray(line.toUtf8() + "\r\n"));
    // Once a step fails, the && stops later writes, and commit is not tried; the file's own error
    // text is preferred to the generic message.
    if (!written || !file.commit())
        throw ConfigError(file.errorText().isEmpty()
                                  ? QStringLiteral("%1 を書き込めません。").arg(path)
                                  : file.errorText());
}

} // namespace

bool isProgramFolder(const QString &folder)
{
    return holds(folder, "NET.txt") || holds(folder, "NET.inf") || holds(folder, "VELA.ini");
}

bool isDataRoot(const QString &folder)
{
    // Any one marker is enough, e.g. a folder holding only FIREBIRD is taken for a data root.
    return holds(folder, "V_DEDEV.FDB") || holds(folder, "LOCAL") || holds(folder, "BACK_UP")
           || holds(folder, "FIREBIRD");
}

// Example: for /home/a/VELA, when /home/a holds VELA and notes.txt, the refusal names notes.txt;
// the message lists at most three other entries.
QString dataRootRefusal(const QString &programFolder)
{
    const QFileInfo program(programFolder);
    const QString root = program.dir().absolutePath();
    if (isDataRoot(root))
        return {};
    QStringList others = entriesOf(root);
    others.removeAll(program.fileName());
    // A filesystem root is refused even when it holds nothing but the program folder.
    if (others.isEmpty() && !program.dir().isRoot())
        return {};
    return QStringLiteral("%1 はデータルートではなく、空でもありません（%2）。空のフォルダーの中に"
                          "プログラムフォルダーを作り、そこで実行してください。")
            .arg(root, others.mid(0, 3).join(QStringLiteral("、")));
}

QString userSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/VELA/vela.ini");
}

void rememberProgramFolder(const QString &userSettings, const QString &programFolder)
{
    QSettings settings(userSettings, QSettings::IniFormat);
    settings.setValue(QStringLiteral("office/programFolder"), programFolder);
    // sync writes the value out before returning, so a program started next reads it.
    settings.sync();
}

std::optional<QString> findProgramFolder(const QString &current, const QString &userSettings)
{
    // The current folder is returned made absolute; a remembered one is returned as it was stored.
    if (isProgramFolder(current))
        return QDir(current).absolutePath();
    const QString remembered = QSettings(userSettings, QSettings::IniFormat)
                                       .value(QStringLiteral("office/programFolder"))
                                       .toString();
    // A remembered folder that no longer holds any marker, e.g. one deleted since, gives none, so
    // the user is asked again.
    if (!remembered.isEmpty() && isProgramFolder(remembered))
        return remembered;
    return std::nullopt;
}

QString setUpOffice(const OfficeSetup &setup)
{
    const QString given = setup.dataRoot.trimmed();
    // Backslashes are turned into slashes first, so a path typed with native separators is judged
    // by the same absolute-path test.
    if (given.isEmpty() || !QDir::isAbsolutePath(QDir::fromNativeSeparators(given)))
        throw ConfigError(QStringLiteral("事務所のデータのフォルダーを指定してください。"));
    // cleanPath drops doubled separators, "." and ".." parts, e.g. "/srv//office/" becomes
    // "/srv/office".
    QString root = QDir::cleanPath(QDir::fromNativeSeparators(given));

    switch (setup.kind) {
    case OfficeSetup::NewOffice: {
        checkNewDataRoot(root);
        checkLine(setup.companyName, QStringLiteral("会社名"));
        const QString program = QDir(root).filePath(programFolderName);
        makeFolder(program);
        QSettings ini(QDir(program).filePath(QStringLiteral("VELA.ini")), QSettings::IniFormat);
        // A port already in an existing VELA.ini is kept; only a missing one gets the default from
        // AppSettings.
        if (!ini.contains(QStringLiteral("server/port")))
            ini.setValue(QStringLiteral("server/port"), AppSettings().port);
        // An empty or all-space company name writes nothing, so a name already in the file stays.
        if (!setup.companyName.trimmed().isEmpty())
            ini.setValue(QStringLiteral("office/name"), setup.companyName.trimmed());
        ini.sync();
        // The status is read after sync, when writing the file has been tried.
        if (ini.status() != QSettings::NoError)
            throw ConfigError(QStringLiteral("%1 を書き込めません。").arg(ini.fileName()));
        return program;
    }
    case OfficeSetup::ThisMachine: {
        // The data root, or its program folder when that was chosen.
        if (isProgramFolder(root))
            return root;
        const QString program = QDir(root).filePath(programFolderName);
        if (isProgramFolder(program))
            return program;
        // Otherwise the database file must be in the chosen folder before VELA is created beside
        // it.
        if (!holds(root, "V_DEDEV.FDB"))
            throw ConfigError(QStringLiteral("%1 に事務所のデータ（V_DEDEV.FDB）がありません。"
                                             "事務所のデータルートを選んでください。")
                                      .arg(root));
        makeFolder(program);
        return program;
    }
    case OfficeSetup::OtherServer: {
        const QString server = setup.server.trimmed();
        const QString database = setup.databasePath.trimmed();
        // Only the server and database path are required; the programs folder and password may be
        // empty.
        if (server.isEmpty() || database.isEmpty())
            throw ConfigError(QStringLiteral("サーバー名と、そのサーバーでのデータベースのパスを"
                                             "入力してください。"));
        checkLine(server, QStringLiteral("サーバー名"));
        checkLine(database, QStringLiteral("データベースのパス"));
        checkLine(setup.programsFolder, QStringLiteral("プログラムのフォルダー"));
        // The password is checked and written untrimmed, unlike the other three values.
        checkLine(setup.password, QStringLiteral("パスワード"));
        checkNewDataRoot(root);
        const QString program = QDir(root).filePath(programFolderName);
        makeFolder(program);
        writeConfigFile(QDir(program).filePath(QStringLiteral("NET.inf")),
                        {server, database, setup.programsFolder.trimmed()});
        // PASS.inf is written only for a non-empty password, and readable by its owner alone.
        if (!setup.password.isEmpty())
            writeConfigFile(
                    QDir(program).filePath(QStringLiteral("PASS.inf")), {setup.password}, true);
        return program;
    }
    }
    // Reached only for a kind outside the enum, since every case returns or throws.
    throw ConfigError(QStringLiteral("事務所のデータの場所を選んでください。"));
}

} // namespace vela::app
