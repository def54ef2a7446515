// The PDFs of the estimate handed over, as vela-print --pdf, PDF保存 and printing to a file
// write them, read back with poppler.
#include "app/appsettings.h"
#include "app/session.h"
#include "db/transaction.h"
#include "output/printing/estimatedocument.h"
#include "output/printing/printcopy.h"
#include "output/printing/printdata.h"
#include "output/printing/widgets/printpages.h"
#include "output/printing/widgets/printwindow.h"
#include "schema/tablelayouts.h"
#include "sheet/calculation.h"
#include "sheet/figuretext.h"
#include "workingset.h"

#include "scriptedmessages.h"
#include "smalldisk.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using output::DocumentKind;
using test::pricedLine;

namespace {

// Forty characters, the ten-character name four times over, which is more than fits on one row of
// the name column; aLongNameStaysInsideItsColumn checks that it wraps inside the column.
const QString longName = QStringLiteral("仮設足場組立解体工事").repeated(4);

// The result of one external program run, whether that is vela-print or a poppler tool.
struct Run
{
    // This stays -1 when the program timed out or did not exit normally, so a crash never looks
    // like exit code 0.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program in the folder and waits up to 60 s. On a timeout it returns a default Run, so
// exitCode is -1 and both outputs are empty. Both streams are decoded as UTF-8.
Run run(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The file name "-" makes pdftotext write the text to standard output, which run() captures. A
// missing or unreadable PDF therefore gives an empty string and not an error.
QString pdfText(const QString &pdf)
{
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
            .out;
}

// Strings of every kind the documents print, each drawn somewhere in both of them: Latin
// letters and digits alone and among Japanese, full-width and half-width forms, symbols, a
// character beyond U+FFFF, a compatibility ideograph, characters whose glyph a radical shares;
// in the gothic and mincho faces, regular and bold.
const QStringList printedAsStored = {
        u"TEL 03-0000-1111"_qs,    // the office block
        u"ABC-24 青葉建設"_qs,     // the customer, in mincho on the cover
        u"RC造 2F 躯体工事"_qs,    // a work type, and in bold its heading
        u"異形鉄筋 D13 SD295A"_qs, // names and specifications
        u"Fc24 S15"_qs,
        u"t=1.8mm"_qs,
        u"φ100 コア抜き"_qs,
        u"㎥"_qs,              // a unit
        u"㈱山田建材 支給"_qs, // a remark
        u"①～③ 北側"_qs,
        u"ＡＢＣ１２３"_qs,
        u"ｽﾗﾝﾌﾟ18"_qs,
        u"𠮷野邸 外構"_qs,
        u"宮﨑様邸"_qs,
        u"神奈川県横浜市西区"_qs,
        u"登録番号 T8999900000001"_qs,
};

// Three work types: 仮設工事 with a breakdown line 足場 and its details, and a line with a
// long name; 土工事 with 掘削; RC造 2F 躯体工事 with the strings above, without prices.
std::vector<sheet::Line> estimateLines()
{
    // The breakdown line and the two work-type headings get their kamoku set after pricedLine, so
    // they print as roll-ups and not as ordinary lines.
    sheet::Line scaffold = pricedLine({1, 1, 0, 1}, u"足場"_qs, u"1"_qs, 9500, 7000);
    scaffold.kamoku = sheet::breakdownRollUp;
    sheet::Line temporary = pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, 10500, 7800);
    temporary.kamoku = sheet::summaryRollUp;
    sheet::Line earth = pricedLine({2, 0, 0, 2}, u"土工事"_qs, u"1"_qs, 10000, 7500);
    earth.kamoku = sheet::summaryRollUp;
    // The order here is the order the lines are inserted, and so the order they print: each
    // heading comes before its breakdown line and details.
    std::vector<sheet::Line> lines
            = {temporary,
               scaffold,
               pricedLine({1, 1, 1, 1}, u"単管足場"_qs, u"20"_qs, 300, 200),
               pricedLine({1, 1, 2, 2}, u"養生シート"_qs, u"20"_qs, 175, 150),
               pricedLine({1, 2, 0, 2}, longName, u"1"_qs, 1000, 800),
               earth,
               pricedLine({2, 1, 0, 1}, u"掘削"_qs, u"5"_qs, 2000, 1500)};
    // The unit depends only on the key. Lines whose key.s is nonzero, and the line with key.l 2
    // and key.m 1, get m2. Every other line gets 式. The text lines appended below set their own
    // unit.
    for (sheet::Line &line : lines)
        line.tan = line.key.s > 0 || (line.key.l == 2 && line.key.m == 1) ? u"m2"_qs : u"式"_qs;
    // Builds a line with quantity "1" and no prices, which carries spec, unit and remark text.
    // These lines put the printedAsStored strings into the name, spec, unit and remark columns.
    const auto text = [](const sheet::LineKey &key,
                         const QString &name,
                         const QString &spec,
                         const QString &unit,
                         const QString &remark) {
        sheet::Line line = pricedLine(key, name, u"1"_qs);
        line.name02 = spec;
        line.tan = unit;
        line.name03 = remark;
        return line;
    };
    lines.push_back(text({3, 0, 0, 3}, u"RC造 2F 躯体工事"_qs, {}, u"式"_qs, {}));
    lines.push_back(text({3, 1, 0, 1}, u"異形鉄筋 D13 SD295A"_qs, u"Fc24 S15"_qs, u"t"_qs, {}));
    lines.push_back(text(
            {3, 1, 1, 1}, u"生コン ｽﾗﾝﾌﾟ18"_qs, u"Fc24 S15"_qs, u"㎥"_qs, u"㈱山田建材 支給"_qs));
    lines.push_back(
            text({3, 1, 2, 2}, u"φ100 コア抜き"_qs, u"t=1.8mm"_qs, u"箇所"_qs, u"①～③ 北側"_qs));
    lines.push_back(
            text({3, 1, 3, 3}, u"𠮷野邸 外構"_qs, u"ＡＢＣ１２３"_qs, u"式"_qs, u"宮﨑様邸"_qs));
    // Every line belongs to estimate number 1, the M_NO of the header registered with them.
    for (sheet::Line &line : lines)
        line.mNo = 1;
    // That makes 7 priced lines and 5 text lines, 12 in all, which is the count initTestCase
    // expects back from the print copy.
    return lines;
}

// Everything is inserted in one transaction, so a failed insert leaves no half-registered
// estimate. The branch row and the header share code 2 (CD and CD_SITEN).
void registerEstimate(db::Connection &estimate)
{
    db::Transaction tx(estimate);
    tx.exec(u"insert into LOOK_SITEN (CD,NAME,ZIP,ADD1,ADD2,TEL,FAX) values (2,'横浜支店',"
            "'220-0012','神奈川県横浜市西区みなとみらい2-2','ベラビル5F','03-0000-1111',"
            "'03-0000-1112')"_qs);
    // The amounts are consistent: the tax of 2,050 is 10% (ZEI_RITU) of 20,500, and the total of
    // 22,550 is 20,500 + 2,050. The estimate test looks for exactly these figures, and the budget
    // test uses 15,300 as the budget.
    tx.exec(u"insert into DAT_MITUMORI_H (M_NO,CD_SITEN,NAME01,NAME02,NAME03,NAME04,NAME07,"
            "NAME08,MEMO01,MEMO03,MEMO04,MEMO05,MEMO09,KIN_01,KIN_02,KIN_03,KIN_04,KIN_05,"
            "ZEI_RITU,KU_TAX_K,MITU_KU,E_DATE01,E_DATE03) values (1,2,'ABC-24 "
            "青葉建設','倉庫新築工事',"
            "'横浜市緑区長津田1-2-3','発行日より30日','佐藤 健一','高橋 美咲',"
            "'搬入経路の確保をお願いします。','契約後 約3ヶ月','月末締め 翌月末現金払い',"
            "'鉄骨造 平屋 300㎡','本見積の有効期限は発行日より30日とします。',20500,0,2050,"
            "22550,15300,10,-1,0,'2026-12-01','2026-11-24')"_qs);
    // The statement is prepared once and then bound and executed per line. Its columns come from
    // the same lineColumnNames list that lineParams fills.
    db::Statement insert
            = tx.prepare(schema::insertStatement(u"DAT_MITUMORI_M"_qs, schema::lineColumnNames()));
    for (const sheet::Line &line : estimateLines()) {
        insert.bind(sheet::lineParams(line));
        insert.execute();
    }
    // Without the commit the transaction's changes are not kept, and makePrintCopy in handOver
    // would find no lines.
    tx.commit();
}

// The words pdftotext finds on the pages, with their boxes in points.
struct Word
{
    // These are the raw word texts as they appear in the XHTML. Entities are not decoded, which is
    // harmless for the CJK text compared here.
    QString text;
    // These are the horizontal bounds only, in PDF points. The vertical bounds are matched but
    // dropped, because only column containment is checked.
    double xMin, xMax;
};

std::vector<Word> words(const QString &pdf)
{
    // With -bbox, pdftotext writes XHTML in which each word is an element carrying its box, in
    // place of plain text.
    const QString html = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-bbox"),
                              QStringLiteral("-enc"),
                              QStringLiteral("UTF-8"),
                              pdf,
                              QStringLiteral("-")})
                                 .out;
    // Capture 1 is xMin, capture 2 is xMax and capture 3 is the word text. The attribute order and
    // spacing must match pdftotext's output exactly, or nothing is found.
    static const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" "
                           "yMax=\"[0-9.]+\">([^<]*)</word>"));
    std::vector<Word> found;
    // Words come back in the order pdftotext emits them, which is page order.
    // aLongNameStaysInsideItsColumn relies on this when it concatenates the pieces of the long
    // name.
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        found.push_back({m.captured(3), m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return found;
}

// Text without the spaces the layout puts between words and pdftotext between runs.
QString compact(const QString &text)
{
    QString kept;
    // QChar::isSpace also counts U+3000 and line breaks as space. For example, "営業担当 佐藤 健一" spread
    // over runs compacts to "営業担当佐藤健一".
    for (QChar c : text)
        if (!c.isSpace())
            kept += c;
    return kept;
}

// A text as pdftotext writes it back: the words in order, whatever spaces stood between them.
// It writes one space between words for any run of spaces, the ideographic one (U+3000) too,
// whatever the text map says; every other character must come back as it is.
QRegularExpression spaced(const QString &text)
{
    // Both the ASCII space and the ideographic space split words. Any other character, full-width
    // letters included, stays part of a word.
    static const QRegularExpression spaces(QStringLiteral("[ \u3000]+"));
    // For example, "佐藤 健一" gives the pattern 佐藤\s+健一, which matches whether pdftotext wrote one
    // space or a line break. A text that is empty or all spaces gives an empty pattern, and an
    // empty pattern matches any text.
    QStringList words = text.split(spaces, Qt::SkipEmptyParts);
    // Escaping matters because names hold regex metacharacters such as "." in t=1.8mm, "(" or "+".
    for (QString &word : words)
        word = QRegularExpression::escape(word);
    return QRegularExpression(words.join(QStringLiteral("\\s+")));
}

// Document geometry is in hundredths of a millimetre, while pdftotext boxes are in points. For
// example, 2540 becomes 25.4 mm, which is 1 inch, which is 72 pt.
double points(double hundredthsOfMm)
{
    return hundredthsOfMm / 100.0 / 25.4 * 72.0;
}

} // namespace

// The cases share one session, one program folder and one print copy. Cases that hand over a
// different estimate or change the print number restore what the later cases expect, either
// themselves or through init().
class PrintProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // m_root lives under the test server root. If it could not be created, nothing below has a
        // place to write.
        QVERIFY(m_root.isValid());
        // The ini settings below are written before the Session loads them, so the office name and
        // registration number reach both the session and vela-print.
        m_program = test::testWorkstation(m_root.path());
        {
            // The QSettings is scoped so that it is destroyed, and the file written, before
            // loadSettings and vela-print read it.
            QSettings ini(QDir(m_program).filePath(u"VELA.ini"_qs), QSettings::IniFormat);
            ini.setValue(u"office/name"_qs, u"株式会社ベラ建設"_qs);
            ini.setValue(u"office/registrationNumber"_qs, u"T8999900000001"_qs);
        }
        m_session = std::make_unique<app::Session>(app::loadSettings(m_program));
        m_session->open();
        registerEstimate(m_session->estimate());
        // This leaves the print copy of estimate 1 and the print-number file that every vela-print
        // run in these cases works from.
        handOver(1, output::PrintLines::Registered);
        // All 12 lines of estimateLines must reach the print copy.
        QCOMPARE(m_lines, 12);
    }

    void init()
    {
        // A test that handed over another estimate leaves the fixture's for the next.
        if (m_handedOver != 1)
            handOver(1, output::PrintLines::Registered);
    }

    // This closes the session's connections before QTemporaryDir removes the folder they live in.
    void cleanupTestCase() { m_session->disconnect(); }

    // The PDF is made by the vela-print program itself, started in the program folder, with the
    // print copy that initTestCase handed over.
    void theEstimatePdfShowsTheCustomerTheLinesAndTheTotals()
    {
        const QString pdf = QDir(m_root.path()).filePath(u"estimate.pdf"_qs);
        // VELA_PRINT is the path of the vela-print executable. It is run with the program folder
        // as its working directory.
        const Run printed = run(QStringLiteral(VELA_PRINT), {u"--pdf"_qs, pdf}, m_program);
        QCOMPARE(printed.exitCode, 0);
        const QString text = pdfText(pdf);
        // Searched as a customer would: plain text, every kanji as written (the layout's own
        // spacing aside).
        for (const QString &expected : {u"御見積書"_qs,
                                        u"ABC-24青葉建設御中"_qs,
                                        u"倉庫新築工事"_qs,
                                        u"横浜市緑区長津田1-2-3"_qs,
                                        u"契約後約3ヶ月"_qs,
                                        u"月末締め翌月末現金払い"_qs,
                                        u"発行日より30日"_qs,
                                        u"2026年12月1日"_qs,
                                        u"見積番号1"_qs,
                                        u"株式会社ベラ建設"_qs,
                                        u"横浜支店"_qs,
                                        u"神奈川県横浜市西区"_qs,
                                        u"営業担当佐藤健一"_qs,
                                        u"搬入経路の確保をお願いします。"_qs,
                                        u"鉄骨造平屋300㎡"_qs,
                                        u"工事費内訳書"_qs,
                                        u"内訳書"_qs,
                                        u"内訳明細書"_qs,
                                        u"仮設工事＞足場"_qs,
                                        u"単管足場"_qs,
                                        u"養生シート"_qs,
                                        u"掘削"_qs,
                                        u"￥22,550-"_qs,
                                        u"20,500"_qs,
                                        u"2,050"_qs,
                                        u"消費税（10%）"_qs,
                                        u"1/3頁"_qs,
                                        u"2/3頁"_qs,
                                        u"3/3頁"_qs})
            QVERIFY2(compact(text).contains(expected), qPrintable(expected));
        // Together with "3/3頁" found above, this confirms the page count printed on each page is
        // three.
        QVERIFY(!compact(text).contains(u"4/3頁"_qs));

        // pdffonts lists two header lines and then one line per font.
        const QString fonts = run(u"pdffonts"_qs, {pdf}).out;
        QVERIFY(fonts.contains(u"NotoSansCJKjp"_qs));
        for (const QString &line : fonts.split(u'\n').mid(2))
            if (!line.trimmed().isEmpty())
                QVERIFY2(line.contains(u" yes "_qs), qPrintable(line)); // embedded
    }

    // Each way a PDF is made: vela-print --pdf, PDF保存 of the print window, and the printer
    // dialog's printing to a file.
    void textReadsBackAsStored_data()
    {
        // Each of the three routes is tried with each document kind, giving six rows in all.
        QTest::addColumn<QString>("route");
        QTest::addColumn<DocumentKind>("kind");
        for (const QString &route : {u"vela-print --pdf"_qs, u"PDF保存"_qs, u"print to file"_qs}) {
            QTest::newRow(qPrintable(route + u" 見積書"_qs)) << route << DocumentKind::Estimate;
            QTest::newRow(qPrintable(route + u" 実行予算書"_qs)) << route << DocumentKind::Budget;
        }
    }
    void textReadsBackAsStored()
    {
        QFETCH(QString, route);
        QFETCH(DocumentKind, kind);
        const QString pdf = QDir(m_root.path()).filePath(u"text.pdf"_qs);
        // The old file is removed so that a route which writes nothing fails on an empty text and
        // does not pass on an earlier PDF.
        QFile::remove(pdf);
        writePdfBy(route, kind, pdf);
        const QString text = pdfText(pdf);
        QVERIFY(!text.isEmpty());
        // These texts are compared without compact, so the single spaces between their words must
        // also come back where they stand.
        for (const QString &expected : printedAsStored)
            QVERIFY2(text.contains(expected), qPrintable(expected));
        // No Kangxi radical stands in for an ideograph.
        for (char32_t c : text.toUcs4())
            QVERIFY2(c < 0x2E80 || c > 0x2FDF, qPrintable(QString::number(uint(c), 16)));
    }

    void everyLineOfAGeneratedEstimateReadsBackAsStored()
    {
        {
            db::Transaction tx(m_session->estimate());
            // Estimate 2 has only a header in the estimate database. Its lines come from the
            // generated working set through PrintLines::Working.
            tx.exec(u"insert into DAT_MITUMORI_H (M_NO,NAME01,NAME02,KIN_01,KIN_05,ZEI_RITU,"
                    "KU_TAX_K,MITU_KU) values (2,'緑町商会','事務所改修工事',0,0,10,-1,0)"_qs);
            tx.commit();
        }
        {
            db::Transaction tx(m_session->local());
            // Whatever M_2W already held is deleted first, so the print copy holds only what
            // generateWorkingSet makes.
            tx.exec(u"delete from M_2W"_qs);
            bench::generateWorkingSet(tx, 400, 5);
            tx.commit();
        }
        // This replaces the fixture's print copy and print number. init() hands estimate 1 over
        // again before the next case.
        handOver(2, output::PrintLines::Working);
        std::vector<sheet::Line> lines;
        {
            db::Transaction tx(m_session->local());
            tx.forEachRow(u"select * from DAT_MITUMORI_M where M_NO=2"_qs,
                          {},
                          [&](const db::Row &r) { lines.push_back(sheet::lineFromRow(r)); });
        }
        // The lines read back must be exactly as many as makePrintCopy reported, so no line is
        // lost between the copy and this check.
        QCOMPARE(int(lines.size()), m_lines);
        for (DocumentKind kind : {DocumentKind::Estimate, DocumentKind::Budget}) {
            const QString pdf = QDir(m_root.path()).filePath(u"generated.pdf"_qs);
            writePdfBy(u"vela-print --pdf"_qs, kind, pdf);
            const QString text = pdfText(pdf);
            // The budget prints jKazu and kin01, plus kin03 for ordinary lines. The estimate
            // prints mKazu and kin02, plus kin04.
            const bool budget = kind == DocumentKind::Budget;
            int checked = 0;
            for (const sheet::Line &line : lines) {
                if (line.isBlank())
                    continue;
                QStringList printed = {line.name01.value_or(QString()),
                                       line.name02.value_or(QString()),
                                       line.tan.value_or(QString()),
                                       sheet::quantityText(budget ? line.jKazu : line.mKazu),
                                       sheet::amountText(budget ? line.kin01 : line.kin02)};
                if (line.isOrdinary())
                    printed.append(sheet::amountText(budget ? line.kin03 : line.kin04));
                for (const QString &expected : printed) {
                    // The regex tolerates the spacing pdftotext puts between words. Every other
                    // character of the stored text must appear as printed.
                    QVERIFY2(text.contains(spaced(expected)),
                             qPrintable(u"%1 of %2"_qs.arg(expected,
                                                           line.name01.value_or(QString()))));
                }
                ++checked;
            }
            // This guards against a working set that came out mostly blank, which would let the
            // loop pass while checking almost nothing.
            QVERIFY(checked > 300);
        }
    }

    void theBudgetPdfCarriesCostsAndTheProfitRate()
    {
        const QString pdf = QDir(m_root.path()).filePath(u"budget.pdf"_qs);
        // With --document budget, vela-print makes the 実行予算書 and not the estimate.
        const Run printed = run(QStringLiteral(VELA_PRINT),
                                {u"--pdf"_qs, pdf, u"--document"_qs, u"budget"_qs},
                                m_program);
        QCOMPARE(printed.exitCode, 0);
        const QString text = compact(pdfText(pdf));
        // The gross profit is 20,500 − 15,300 = 5,200, and its rate is 5,200 / 20,500 = 25.365…%,
        // shown rounded as 25.37%. 単管足場's budget amount is 20 × 200 = 4,000.
        for (const QString &expected : {u"実行予算書"_qs,
                                        u"実行予算"_qs,
                                        u"15,300"_qs, // the budget
                                        u"5,200"_qs,  // gross profit
                                        u"25.37%"_qs, // its rate
                                        u"7,000"_qs,  // 足場's cost
                                        u"4,000"_qs,  // 単管足場's budget amount
                                        u"掘削"_qs})
            QVERIFY2(text.contains(expected), qPrintable(expected));
    }

    void aLongNameStaysInsideItsColumn()
    {
        const QString pdf = QDir(m_root.path()).filePath(u"long.pdf"_qs);
        QCOMPARE(run(QStringLiteral(VELA_PRINT), {u"--pdf"_qs, pdf}, m_program).exitCode, 0);
        // The first column of a document built with no data and no office gives the name column's
        // position, in hundredths of a millimetre.
        const output::TableColumn name
                = output::EstimateDocument({}, {}, output::DocumentKind::Estimate)
                          .columns()
                          .front();
        QString found;
        for (const Word &w : words(pdf)) {
            // Words under five characters are skipped, so short names such as 足場 elsewhere on the
            // page are not mistaken for pieces of the long name.
            if (w.text.size() < 5 || !longName.contains(w.text))
                continue;
            QVERIFY2(w.xMin >= points(name.left), qPrintable(w.text));
            QVERIFY2(w.xMax <= points(name.left + name.width), qPrintable(w.text));
            found += w.text;
        }
        // Wrapped, not cut: every character is there.
        QCOMPARE(found, longName);
    }

    void sealsPrintOnTheCoverAtTheirSizeAndAMissingOneIsSaid()
    {
        // The company's seal, 21 mm at 600 dpi, in the program folder; the estimator's seal
        // named in the staff master, not there yet.
        QVERIFY(QDir(m_program).mkpath(u"seals"_qs));
        // 23622 dots per metre is 600 dpi. The alpha of 200 makes the image partly transparent, so
        // the PDF carries it with a mask.
        const auto drawSeal = [&](const QString &name, int dots) {
            QImage seal(dots, dots, QImage::Format_ARGB32);
            seal.fill(QColor(208, 44, 34, 200));
            seal.setDotsPerMeterX(23622);
            seal.setDotsPerMeterY(23622);
            QVERIFY(seal.save(QDir(m_program).filePath(name)));
        };
        // 496 px at 600 dpi is 496 / 600 × 25.4 ≈ 21 mm.
        drawSeal(u"seals/company.png"_qs, 496);
        {
            QSettings ini(QDir(m_program).filePath(u"VELA.ini"_qs), QSettings::IniFormat);
            ini.setValue(u"office/seal"_qs, u"seals/company.png"_qs);
        }
        {
            db::Transaction tx(m_session->estimate());
            // The staff row names a seal file that is not created until later in this case, so the
            // first print has to report it as missing.
            tx.exec(u"insert into MAS_SYAIN (CD,NAME,INKAN) values (3,'高橋 美咲',"
                    "'seals/takahashi.png')"_qs);
            tx.exec(u"update DAT_MITUMORI_H set TANTOU_CD2=3 where M_NO=1"_qs);
            tx.commit();
        }
        // The print copy is made again so that it carries the new staff code and the seal from the
        // header.
        handOver(1, output::PrintLines::Registered);
        const QString pdf = QDir(m_root.path()).filePath(u"sealed.pdf"_qs);
        // Images on the cover (pdfimages lists a transparent image and its mask) and their
        // resolution on paper: 600 dpi is a seal at its true size.
        const auto coverImages = [&] {
            QStringList found;
            const QStringList lines = run(u"pdfimages"_qs, {u"-list"_qs, pdf}).out.split(u'\n');
            for (const QString &line : lines.mid(2)) {
                const QStringList f = line.simplified().split(u' ');
                // In pdfimages -list output, field 0 is the page, field 2 the type, field 3 the
                // width and field 12 the x resolution. Rows of type smask, the masks of the
                // transparent images, are left out.
                if (f.size() > 13 && f[0] == u"1"_qs && f[2] == u"image"_qs)
                    found.append(f[3] + u"px "_qs + f[12] + u"dpi"_qs);
            }
            return found;
        };

        Run printed = run(QStringLiteral(VELA_PRINT), {u"--pdf"_qs, pdf}, m_program);
        QCOMPARE(printed.exitCode, 0);
        // A missing seal file is reported on standard error, but the PDF is still written and the
        // exit code stays 0.
        QVERIFY2(printed.err.contains(u"担当者 高橋 美咲 の印: 画像ファイルがありません"_qs),
                 qPrintable(printed.err));
        // Only the company seal prints at this point, at its true size.
        QCOMPARE(coverImages(), QStringList{u"496px 600dpi"_qs});

        drawSeal(u"seals/takahashi.png"_qs, 283); // 12 mm
        printed = run(QStringLiteral(VELA_PRINT), {u"--pdf"_qs, pdf}, m_program);
        QCOMPARE(printed.exitCode, 0);
        QVERIFY2(!printed.err.contains(u"画像ファイル"_qs), qPrintable(printed.err));
        // The estimator's 283 px seal (≈ 12 mm at 600 dpi) is now listed ahead of the company's
        // seal.
        QCOMPARE(coverImages(), (QStringList{u"283px 600dpi"_qs, u"496px 600dpi"_qs}));
    }

    void failsWithAMessageAndNoPdf_data()
    {
        // An empty numberFile means no print-number file is written at all.
        QTest::addColumn<QString>("numberFile");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("no print-number file")
                << QString() << u"x.pdf"_qs << u"見積印刷番号.TXT がありません"_qs;
        QTest::newRow("number not in the print copy")
                << u"999"_qs << u"x.pdf"_qs << u"見積番号 999 の印刷データがありません"_qs;
        QTest::newRow("file not writable")
                << u"1"_qs << u"no-such-folder/x.pdf"_qs << u"ファイルに書き込めませんでした。"_qs;
    }
    void failsWithAMessageAndNoPdf()
    {
        QFETCH(QString, numberFile);
        QFETCH(QString, target);
        QFETCH(QString, message);
        // The fixture's number file is removed first, so each row starts from the state it
        // describes.
        QFile::remove(QDir(m_program).filePath(output::printNumberFileName()));
        if (!numberFile.isEmpty())
            output::writePrintNumber(m_program, numberFile.toLongLong());
        const Run printed = run(QStringLiteral(VELA_PRINT), {u"--pdf"_qs, target}, m_program);
        QCOMPARE(printed.exitCode, 1);
        QVERIFY2(printed.err.contains(message), qPrintable(printed.err));
        // A failure must leave no PDF behind, not even a partly written one.
        QVERIFY(!QFile::exists(QDir(m_program).filePath(target)));
        // This puts back the number of estimate 1 for the cases that follow.
        output::writePrintNumber(m_program, 1);
    }

    void aFullDiskKeepsTheOldPdfAndSaysSo()
    {
        // A 2 MiB file system makes it possible to fill the disk without filling the host.
        SmallDisk disk(2 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP("a small file system can only be mounted as root");
        const QString pdf = disk.filePath(u"estimate.pdf"_qs);
        QCOMPARE(run(QStringLiteral(VELA_PRINT), {u"--pdf"_qs, pdf}, m_program).exitCode, 0);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray old = file.readAll();
        file.close();

        // Once the disk is full, a new PDF cannot be written next to the old one.
        disk.fill();
        const Run printed = run(QStringLiteral(VELA_PRINT), {u"--pdf"_qs, pdf}, m_program);
        QCOMPARE(printed.exitCode, 1);
        QVERIFY2(printed.err.contains(u"ファイルに書き込めませんでした。"_qs)
                         && printed.err.contains(u"ディスクの空き容量が足りません。"_qs),
                 qPrintable(printed.err));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The bytes read before the failing run must come back unchanged.
        QCOMPARE(file.readAll(), old);
        disk.release();
        // Hidden files are listed too, so that any temporary file left beside the PDF would show
        // here.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"estimate.pdf"_qs});
    }

private:
    // The print copy of that estimate, as 印刷 leaves it.
    void handOver(qint64 number, output::PrintLines from)
    {
        // makePrintCopy returns the number of lines it copied, or nothing on failure. In that case
        // QVERIFY returns from here before the print number and the fields change.
        const std::optional<int> lines
                = output::makePrintCopy(m_session->local(), m_session->estimate(), number, from);
        QVERIFY(lines);
        // vela-print finds which print copy to print through this file. failsWithAMessageAndNoPdf
        // shows both a missing file and an unknown number being reported.
        output::writePrintNumber(m_program, number);
        // m_lines and m_handedOver always describe the print copy most recently made. init() and
        // writePdfBy depend on them.
        m_lines = *lines;
        m_handedOver = number;
    }

    void writePdfBy(const QString &route, DocumentKind kind, const QString &pdf)
    {
        // The vela-print route returns as soon as the program has written the PDF. The other two
        // routes build the document in this process from the same print copy.
        if (route == u"vela-print --pdf"_qs) {
            const QString which = kind == DocumentKind::Budget ? u"budget"_qs : u"estimate"_qs;
            const Run printed = run(QStringLiteral(VELA_PRINT),
                                    {u"--pdf"_qs, pdf, u"--document"_qs, which},
                                    m_program);
            QVERIFY2(printed.exitCode == 0, qPrintable(printed.err));
            return;
        }
        output::PrintEstimate estimate;
        {
            db::Transaction tx(m_session->local());
            // The print copy of the estimate last handed over is read from the local database, the
            // same data vela-print reads.
            estimate = output::readPrintCopy(tx, m_handedOver);
        }
        output::Office office;
        {
            db::Transaction tx(m_session->estimate());
            // The office comes from the branch named in the print copy's header, with the name as
            // it stands in VELA.ini.
            office = output::readOffice(tx, estimate.header.branchCode, u"株式会社ベラ建設"_qs);
        }
        // The registration number is taken from the settings, as written into VELA.ini by
        // initTestCase.
        office.registrationNumber = m_session->settings().registrationNumber;
        if (route == u"PDF保存"_qs) {
            test::ScriptedMessages messages;
            // ScriptedMessages collects the messages the window would show, so a save that goes
            // wrong shows up as a non-empty list.
            output::PrintWindow window(std::move(estimate), std::move(office), messages);
            window.chooseDocument(kind);
            QVERIFY(window.savePdf(pdf));
            QCOMPARE(messages.shown, QStringList());
            return;
        }
        const output::EstimateDocument document(std::move(estimate), std::move(office), kind);
        // HighResolution, landscape A4 and a full page, meaning coordinates measured from the
        // paper's corner and not from the printable area, set the printer up for the document's
        // layout.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageLayout(output::landscapeA4());
        printer.setFullPage(true);
        // All pages are drawn into the PDF printer in one call, as the printer dialog's printing
        // to a file would.
        output::printPages(printer, document.pageCount(), output::pagesOf(document));
    }

    // The XXXXXX is replaced by QTemporaryDir with a unique name. The folder and everything the
    // cases wrote in it are removed when the test object is destroyed.
    QTemporaryDir m_root{test::testServerRoot() + u"/print-XXXXXX"_qs};
    QString m_program;
    std::unique_ptr<app::Session> m_session;
    // This is 0 until initTestCase hands over estimate 1.
    qint64 m_handedOver = 0;
    // This is the line count of the current print copy, as reported by makePrintCopy.
    int m_lines = 0;
};

QTEST_MAIN(PrintProgramTest)
#include "printprogramtest.moc"
