#include "app/manual.h"
#include "app/widgets/manualwindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <QTest>
#include <algorithm>

using namespace vela::app;

// The user manual as written (docs/manual) and as laid out (IN_00_MITU.PDF).
class ManualTest : public QObject
{
    Q_OBJECT
private slots:
    void everyChapterTheWindowsOpenIsAHeading();
    void troubleshootingQuotesOnlyMessagesTheProgramShows();
    void pdfReadsBackWithEveryHeading();
    void windowOpensAtTheChapterAsked();
};

namespace {

QString manualFolder()
{
    return QStringLiteral(VELA_SOURCE_DIR "/docs/manual");
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

// The top-level 「…」 quotations of `text` (a quotation may hold quotations of its own).
QStringList quotations(const QString &text)
{
    QStringList found;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'「') {
            if (depth++ == 0)
                start = i + 1;
        } else if (text[i] == u'」' && depth > 0) {
            if (--depth == 0)
                found << text.mid(start, i - start);
        }
    }
    return found;
}

// The texts of the program's string literals, adjacent literals joined, escapes read, and each
// %1 … %9 written as the manual writes what a message fills in: "…".
QStringList sourceLiterals()
{
    static const QRegularExpression literals(
            QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)"(?:\s*"((?:[^"\\\n]|\\.)*)")*)re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    static const QRegularExpression placeholder(QStringLiteral("%L?[1-9]"));
    QStringList found;
    QDirIterator files(QStringLiteral(VELA_SOURCE_DIR "/src"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = readText(files.next());
        for (auto m = literals.globalMatch(source); m.hasNext();) {
            QString text;
            for (auto p = piece.globalMatch(m.next().captured(0)); p.hasNext();)
                text += p.next().captured(1);
            text.replace(QLatin1String("\\r"), QLatin1String("\r"));
            text.replace(QLatin1String("\\n"), QLatin1String("\n"));
            text.replace(QLatin1String("\\\""), QLatin1String("\""));
            text.replace(placeholder, QStringLiteral("…"));
            found << text;
        }
    }
    return found;
}

} // namespace

void ManualTest::everyChapterTheWindowsOpenIsAHeading()
{
    QStringList headings;
    const QDir folder(manualFolder());
    for (const QString &name : folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        for (const QString &line : readText(folder.filePath(name)).split(u'\n'))
            if (line.startsWith(QLatin1String("# ")))
                headings << line.mid(2).trimmed();
    QStringList titles;
    for (ManualChapter chapter : manualChapters())
        titles << manualChapterTitle(chapter);
    // In the same order, so that the chapters' files and the help buttons agree.
    QCOMPARE(headings, titles);
}

// Every message the troubleshooting chapter quotes in its tables' first column is one a line of
// the program's texts reads, "…" standing for what the program fills in; a message the program
// puts together from several texts (its pieces between the "…") is found piece by piece.
void ManualTest::troubleshootingQuotesOnlyMessagesTheProgramShows()
{
    const QStringList literals = sourceLiterals();
    QSet<QString> lines;
    for (const QString &literal : literals)
        for (const QString &line : literal.split(u'\n'))
            lines.insert(line.trimmed());
    int quoted = 0;
    QStringList unknown;
    const QString chapter = readText(manualFolder() + QStringLiteral("/12-troubleshooting.md"));
    for (const QString &row : chapter.split(u'\n')) {
        if (!row.startsWith(QStringLiteral("| 「")))
            continue;
        const QString firstCell = row.section(QLatin1String(" | "), 0, 0).mid(2);
        for (const QString &message : quotations(firstCell)) {
            ++quoted;
            const QStringList parts = message.split(QStringLiteral("…"));
            QStringList escaped;
            for (const QString &part : parts)
                escaped << QRegularExpression::escape(part);
            const QRegularExpression pattern(
                    QStringLiteral("^") + escaped.join(QStringLiteral(".*")) + QStringLiteral("$"));
            const bool shown = std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) {
                return pattern.match(l).hasMatch();
            });
            const bool pieced
                    = parts.size() > 1
                      && std::all_of(parts.cbegin(), parts.cend(), [&](const QString &part) {
                             const QString piece = part.trimmed();
                             return piece.isEmpty() || lines.contains(piece);
                         });
            if (!shown && !pieced)
                unknown << message;
        }
    }
    QVERIFY2(quoted > 0, "the chapter quotes no message");
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u'\n')));
}

// The PDF the help button opens, read back as text: every chapter's heading in Japanese
// characters (a radical that only looks like a kanji would not be found by a search).
void ManualTest::pdfReadsBackWithEveryHeading()
{
    const std::optional<QString> pdf = findManual(QDir::tempPath() + QStringLiteral("/no-folder"));
    QVERIFY2(pdf, "the build wrote no manual into share/");
    QProcess text;
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), *pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    QCOMPARE(text.exitCode(), 0);
    const QString read = QString::fromUtf8(text.readAllStandardOutput());
    for (ManualChapter chapter : manualChapters())
        QVERIFY2(read.contains(manualChapterTitle(chapter)),
                 qPrintable(manualChapterTitle(chapter)));
    QVERIFY(read.contains(QStringLiteral("目次")));
    int radicals = 0;
    for (const char32_t c : read.toUcs4())
        radicals += c >= 0x2E80 && c <= 0x2FDF;
    QCOMPARE(radicals, 0);
}

// The manual's window finds each chapter by its bookmark: the chapters come in order, each on a
// page of its own, and an unknown title shows the first page.
void ManualTest::windowOpensAtTheChapterAsked()
{
    const std::optional<QString> pdf = findManual(QDir::tempPath() + QStringLiteral("/no-folder"));
    QVERIFY(pdf);
    ManualWindow window;
    int previous = 0;
    for (ManualChapter chapter : manualChapters()) {
        QVERIFY(window.showChapter(*pdf, manualChapterTitle(chapter)));
        QVERIFY2(window.currentPage() > previous, qPrintable(manualChapterTitle(chapter)));
        previous = window.currentPage();
    }
    QVERIFY(window.showChapter(*pdf, QStringLiteral("ない章")));
    QCOMPARE(window.currentPage(), 0);
    QVERIFY(!window.showChapter(manualFolder() + QStringLiteral("/01-start.md"), QString()));
}

QTEST_MAIN(ManualTest)
#include "manualtest.moc"
