#include "app/appsettings.h"
#include "app/viewscale.h"
#include "app/workstation.h"

#include "hostiletext.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using namespace vela::app;
using test::printable;

namespace {

// The lines a reader sees in a file holding the text as its first line.
QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write a fixture file");
    f.write(text.toUtf8());
}

// Loads the settings; a refusal must be one of the program's messages naming the file.
std::optional<AppSettings> loadOrRefuse(const QString &folder, const QString &file)
{
    try {
        return loadSettings(folder);
    } catch (const ConfigError &e) {
        if (!e.message().contains(file))
            qFatal("a refusal that does not name %s: %s",
                   qPrintable(file),
                   qPrintable(e.message()));
        return std::nullopt;
    }
}

} // namespace

// Hostile text in the configuration files beside the program: each file is read as a usable
// value or refused with the program's message that names it, never a crash; what the program
// writes reads back as written.
class HostileSettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void eachTextInAConfigurationFileIsReadOrRefused_data();
    void eachTextInAConfigurationFileIsReadOrRefused();
    void writtenTextsReadBackAsWritten_data();
    void writtenTextsReadBackAsWritten();
};

void HostileSettingsTest::eachTextInAConfigurationFileIsReadOrRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    const QStringList texts = test::hostileTexts();
    for (const char *file : {"PASS.inf",
                             "NET.inf",
                             "NET.txt",
                             "EXE_PATH.inf",
                             "MITU_FONT.inf",
                             "VELA.ini port",
                             "VELA.ini lockTimeout",
                             "VELA.ini maxImportMegabytes",
                             "VELA.ini staffCode",
                             "VELA.ini name",
                             "VELA.ini folders",
                             "VELA.ini whole"})
        for (int i = 0; i < texts.size(); ++i)
            QTest::addRow("%s %d %s", file, i, qPrintable(printable(texts[i])))
                    << QString::fromUtf8(file) << texts[i];
}

void HostileSettingsTest::eachTextInAConfigurationFileIsReadOrRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QTemporaryDir root;
    const QString folder = root.filePath(u"VELA"_qs);
    QDir().mkpath(folder);
    const QString name = file.section(u' ', 0, 0);
    const QString path = QDir(folder).filePath(name);
    const QString key = file.section(u' ', 1);
    const QStringList lines = linesOf(text);

    if (name == u"MITU_FONT.inf"_qs) {
        writeFile(path, text);
        const std::optional<int> size = readFontSize(folder);
        QVERIFY(size);
        // A size no sheet can show counts as none, like a text that is no number.
        QVERIFY2(*size >= 0 && *size <= maxReadableSheetFontSize,
                 qPrintable(QString::number(*size)));
        return;
    }
    if (name == u"VELA.ini"_qs) {
        const QHash<QString, QString> keys{
                {u"port"_qs, u"[server]\nport="_qs},
                {u"lockTimeout"_qs, u"[server]\nlockTimeout="_qs},
                {u"maxImportMegabytes"_qs, u"[files]\nmaxImportMegabytes="_qs},
                {u"staffCode"_qs, u"[user]\nstaffCode="_qs},
                {u"name"_qs, u"[office]\nname="_qs},
                {u"folders"_qs, u"[cad]\nfolders="_qs},
                {u"whole"_qs, QString()}};
        writeFile(path, keys.value(key) + text + u"\n"_qs);
    } else if (name == u"NET.inf"_qs) {
        writeFile(path, QStringList{text, text, text}.join(u"\r\n"_qs) + u"\r\n"_qs);
    } else {
        writeFile(path, text + u"\r\n"_qs);
    }

    const std::optional<AppSettings> s = loadOrRefuse(folder, name);
    if (!s)
        return;
    QVERIFY(s->port > 0 && s->port <= 65535);
    QVERIFY(s->lockTimeoutSeconds >= 0);
    QVERIFY(s->maxImportMegabytes > 0);
    QVERIFY(!s->databasePath.isEmpty() || name == u"NET.inf"_qs || name == u"NET.txt"_qs);
    if (name == u"PASS.inf"_qs)
        QCOMPARE(s->password, lines.first());
    else if (name == u"EXE_PATH.inf"_qs)
        QCOMPARE(s->programPath, lines.first().trimmed());
    else if (name == u"NET.inf"_qs)
        QCOMPARE(s->server, lines.first().trimmed());
    // The connection the settings make is one the database client can be given.
    const db::ConnectionParams params = s->estimateParams();
    QVERIFY(params.port == s->port);
}

void HostileSettingsTest::writtenTextsReadBackAsWritten_data()
{
    QTest::addColumn<QString>("text");
    const QStringList texts = test::hostileTexts();
    for (int i = 0; i < texts.size(); ++i)
        QTest::addRow("%d %s", i, qPrintable(printable(texts[i]))) << texts[i];
}

void HostileSettingsTest::writtenTextsReadBackAsWritten()
{
    QFETCH(QString, text);
    QTemporaryDir root;
    const QString folder = root.filePath(u"VELA"_qs);
    QDir().mkpath(folder);

    // A line file (EXE_PATH.inf, NET.txt) gives back the line as written.
    const QString single = QString(text).remove(QRegularExpression(u"[\r\n]"_qs));
    const QString lineFile = QDir(folder).filePath(u"EXE_PATH.inf"_qs);
    writeTextLines(lineFile, {single, u"次の行"_qs});
    QCOMPARE(readTextLines(lineFile), std::optional(QStringList{single, u"次の行"_qs}));

    // The company name kept in VELA.ini, whatever it holds.
    {
        QSettings ini(QDir(folder).filePath(u"VELA.ini"_qs), QSettings::IniFormat);
        ini.setValue(u"office/name"_qs, text);
        ini.setValue(u"user/staffCode"_qs, 7);
    }
    const std::optional<AppSettings> s = loadOrRefuse(folder, u"VELA.ini"_qs);
    QVERIFY(s);
    QCOMPARE(s->companyName, text.trimmed());
    QCOMPARE(s->staffCode, 7);

    // The sheet font size written at close reads back.
    writeFontSize(folder, 17);
    QCOMPARE(readFontSize(folder), std::optional(17));
}

QTEST_GUILESS_MAIN(HostileSettingsTest)
#include "hostilesettingstest.moc"
