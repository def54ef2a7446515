// vela-print as scripts use it: the PDF of the estimate handed over, read back with poppler.
#include "app/appsettings.h"
#include "app/session.h"
#include "db/transaction.h"
#include "output/printing/estimatedocument.h"
#include "output/printing/printcopy.h"
#include "schema/tablelayouts.h"
#include "sheet/calculation.h"

#include "testdatabase.h"
#include "testlines.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using test::pricedLine;

namespace {

const QString longName = QStringLiteral("仮設足場組立解体工事").repeated(4);

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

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

QString pdfText(const QString &pdf)
{
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
            .out;
}

// Two work types: 仮設工事 with a breakdown line 足場 and its details, and a line with a long
// name; 土工事 with 掘削.
std::vector<sheet::Line> estimateLines()
{
    sheet::Line scaffold = pricedLine({1, 1, 0, 1}, u"足場"_qs, u"1"_qs, 9500, 7000);
    scaffold.kamoku = sheet::breakdownRollUp;
    sheet::Line temporary = pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, 10500, 7800);
    temporary.kamoku = sheet::summaryRollUp;
    sheet::Line earth = pricedLine({2, 0, 0, 2}, u"土工事"_qs, u"1"_qs, 10000, 7500);
    earth.kamoku = sheet::summaryRollUp;
    std::vector<sheet::Line> lines
            = {temporary,
               scaffold,
               pricedLine({1, 1, 1, 1}, u"単管足場"_qs, u"20"_qs, 300, 200),
               pricedLine({1, 1, 2, 2}, u"養生シート"_qs, u"20"_qs, 175, 150),
               pricedLine({1, 2, 0, 2}, longName, u"1"_qs, 1000, 800),
               earth,
               pricedLine({2, 1, 0, 1}, u"掘削"_qs, u"5"_qs, 2000, 1500)};
    for (sheet::Line &line : lines) {
        line.mNo = 1;
        line.tan = line.key.s > 0 || (line.key.l == 2 && line.key.m == 1) ? u"m2"_qs : u"式"_qs;
    }
    return lines;
}

void registerEstimate(db::Connection &estimate)
{
    db::Transaction tx(estimate);
    tx.exec(u"insert into LOOK_SITEN (CD,NAME,ZIP,ADD1,ADD2,TEL,FAX) values (2,'横浜支店',"
            "'220-0012','神奈川県横浜市西区みなとみらい2-2','ベラビル5F','045-000-2222',"
            "'045-000-2223')"_qs);
    tx.exec(u"insert into DAT_MITUMORI_H (M_NO,CD_SITEN,NAME01,NAME02,NAME03,NAME04,NAME07,"
            "NAME08,MEMO01,MEMO03,MEMO04,MEMO05,MEMO09,KIN_01,KIN_02,KIN_03,KIN_04,KIN_05,"
            "ZEI_RITU,KU_TAX_K,MITU_KU,E_DATE01,E_DATE03) values (1,2,'青葉建設','倉庫新築工事',"
            "'横浜市緑区長津田1-2-3','発行日より30日','佐藤 健一','高橋 美咲',"
            "'搬入経路の確保をお願いします。','契約後 約3ヶ月','月末締め 翌月末現金払い',"
            "'鉄骨造 平屋 300㎡','本見積の有効期限は発行日より30日とします。',20500,0,2050,"
            "22550,15300,10,-1,0,'2026-12-01','2026-11-24')"_qs);
    db::Statement insert
            = tx.prepare(schema::insertStatement(u"DAT_MITUMORI_M"_qs, schema::lineColumnNames()));
    for (const sheet::Line &line : estimateLines()) {
        insert.bind(sheet::lineParams(line));
        insert.execute();
    }
    tx.commit();
}

// The words pdftotext finds on the pages, with their boxes in points.
struct Word
{
    QString text;
    double xMin, xMax;
};

std::vector<Word> words(const QString &pdf)
{
    const QString html = run(QStringLiteral("pdftotext"),
                             {QStringLiteral("-bbox"),
                              QStringLiteral("-enc"),
                              QStringLiteral("UTF-8"),
                              pdf,
                              QStringLiteral("-")})
                                 .out;
    static const QRegularExpression word(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" "
                           "yMax=\"[0-9.]+\">([^<]*)</word>"));
    std::vector<Word> found;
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
    for (QChar c : text)
        if (!c.isSpace())
            kept += c;
    return kept;
}

double points(double hundredthsOfMm)
{
    return hundredthsOfMm / 100.0 / 25.4 * 72.0;
}

} // namespace

class PrintProgramTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_program = test::testWorkstation(m_root.path());
        {
            QSettings ini(QDir(m_program).filePath(u"VELA.ini"_qs), QSettings::IniFormat);
            ini.setValue(u"office/name"_qs, u"株式会社ベラ建設"_qs);
        }
        m_session = std::make_unique<app::Session>(app::loadSettings(m_program));
        m_session->open();
        registerEstimate(m_session->estimate());
        QCOMPARE(output::makePrintCopy(m_session->local(),
                                       m_session->estimate(),
                                       1,
                                       output::PrintLines::Registered),
                 7);
        output::writePrintNumber(m_program, 1);
        m_session->disconnect();
    }

    void theEstimatePdfShowsTheCustomerTheLinesAndTheTotals()
    {
        const QString pdf = QDir(m_root.path()).filePath(u"estimate.pdf"_qs);
        const Run printed = run(QStringLiteral(VELA_PRINT), {u"--pdf"_qs, pdf}, m_program);
        QCOMPARE(printed.exitCode, 0);
        const QString text = pdfText(pdf);
        // Searched as a customer would: plain text, every kanji as written (the layout's own
        // spacing aside).
        for (const QString &expected : {u"御見積書"_qs,
                                        u"青葉建設御中"_qs,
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
                                        u"【集計表】"_qs,
                                        u"【内訳書】仮設工事"_qs,
                                        u"【明細書】仮設工事＞足場"_qs,
                                        u"【内訳書】土工事"_qs,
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
        QVERIFY(!compact(text).contains(u"4/3頁"_qs));
        // No Kangxi radical stands in for an ideograph.
        for (char32_t c : text.toUcs4())
            QVERIFY2(c < 0x2E80 || c > 0x2FDF, qPrintable(QString::number(uint(c), 16)));

        const QString fonts = run(u"pdffonts"_qs, {pdf}).out;
        QVERIFY(fonts.contains(u"NotoSansCJKjp"_qs));
        for (const QString &line : fonts.split(u'\n').mid(2))
            if (!line.trimmed().isEmpty())
                QVERIFY2(line.contains(u" yes "_qs), qPrintable(line)); // embedded
    }

    void theBudgetPdfCarriesCostsAndTheProfitRate()
    {
        const QString pdf = QDir(m_root.path()).filePath(u"budget.pdf"_qs);
        const Run printed = run(QStringLiteral(VELA_PRINT),
                                {u"--pdf"_qs, pdf, u"--document"_qs, u"budget"_qs},
                                m_program);
        QCOMPARE(printed.exitCode, 0);
        const QString text = compact(pdfText(pdf));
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
        const output::TableColumn name
                = output::EstimateDocument({}, {}, output::DocumentKind::Estimate)
                          .columns()
                          .front();
        QString found;
        for (const Word &w : words(pdf)) {
            if (w.text.size() < 5 || !longName.contains(w.text))
                continue;
            QVERIFY2(w.xMin >= points(name.left), qPrintable(w.text));
            QVERIFY2(w.xMax <= points(name.left + name.width), qPrintable(w.text));
            found += w.text;
        }
        // Wrapped, not cut: every character is there.
        QCOMPARE(found, longName);
    }

    void failsWithAMessageAndNoPdf_data()
    {
        QTest::addColumn<QString>("numberFile");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("no print-number file")
                << QString() << u"x.pdf"_qs << u"見積印刷番号.TXT がありません"_qs;
        QTest::newRow("number not in the print copy")
                << u"999"_qs << u"x.pdf"_qs << u"見積番号 999 の印刷データがありません"_qs;
        QTest::newRow("file not writable")
                << u"1"_qs << u"no-such-folder/x.pdf"_qs << u"PDF を書き込めません"_qs;
    }
    void failsWithAMessageAndNoPdf()
    {
        QFETCH(QString, numberFile);
        QFETCH(QString, target);
        QFETCH(QString, message);
        QFile::remove(QDir(m_program).filePath(output::printNumberFileName()));
        if (!numberFile.isEmpty())
            output::writePrintNumber(m_program, numberFile.toLongLong());
        const Run printed = run(QStringLiteral(VELA_PRINT), {u"--pdf"_qs, target}, m_program);
        QCOMPARE(printed.exitCode, 1);
        QVERIFY2(printed.err.contains(message), qPrintable(printed.err));
        QVERIFY(!QFile::exists(QDir(m_program).filePath(target)));
        output::writePrintNumber(m_program, 1);
    }

private:
    QTemporaryDir m_root{test::testServerRoot() + u"/print-XXXXXX"_qs};
    QString m_program;
    std::unique_ptr<app::Session> m_session;
};

QTEST_GUILESS_MAIN(PrintProgramTest)
#include "printprogramtest.moc"
