/*
 * Checks the main window's cover page: a new estimate's defaults, the branch-name lookup, the
 * money block that turns estimate, discount, tax rate and rounding into taxable amount, tax and
 * total, and the budget and profit figures that the sheet strips repeat. CoverWindow gives each
 * test its own temporary workstation, optionally seeds one priced work type and a non-taxable
 * detail, and shows the window. Tests type into named fields as a user would and press SB_HYOUSI
 * to confirm the cover into the header row that storedHeader reads back. The last test reopens the
 * session to check what survives closing.
 */
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"

#include "db/transaction.h"
#include "sheet/sheetdata.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/widgets/sheetpage.h"

#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"
#include "testlines.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace vela;
using namespace vela::app;

namespace {

// A workstation of its own whose working set holds one work type worth `estimate` (budget
// `budget`), and when nonTaxable > 0 a detail line of that amount flagged 非課税 under it; the
// main window is shown on its cover page.
struct CoverWindow
{
    // estimate and nonTaxable at 0 skip their lines, so the default gives an empty working set;
    // the detail sits under the work type at {1,1,1,1}.
    explicit CoverWindow(qint64 estimate = 0, qint64 budget = 0, qint64 nonTaxable = 0)
        : root(test::testServerRoot() + u"/cover-XXXXXX"_qs)
        , session(loadSettings(test::testWorkstation(root.path())))
    {
        session.open();
        db::Transaction tx(session.local());
        if (estimate > 0)
            insertLine(tx,
                       test::pricedLine({1, 0, 0, 1}, u"仮設工事"_qs, u"1"_qs, estimate, budget));
        if (nonTaxable > 0) {
            sheet::Line detail = test::pricedLine(
                    {1, 1, 1, 1}, u"申請手数料"_qs, u"1"_qs, nonTaxable, nonTaxable);
            // The 非課税 flag takes this amount out of the taxable figure: in the non-taxable row
            // 1,000,000 − 50,000 = 950,000 is taxed.
            detail.kuTax = 1;
            insertLine(tx, detail);
        }
        // Committed before the window is built so the cover's first load sees the lines.
        tx.commit();
        window = std::make_unique<MainWindow>(session, messages);
        window->show();
        window->activateWindow();
    }
    ~CoverWindow() { window->setClosingItself(true); }

    sheet::CoverPage *cover() const { return window->coverPage(); }
    QLineEdit *field(const QString &name) const { return cover()->field(name); }
    QString shown(const QString &name) const { return field(name)->text(); }
    // Types into a field as a user does and leaves it with Enter.
    void type(const QString &name, const QString &text) const { test::typeInto(field(name), text); }
    // Reads the header row of M_1 with queryOne; it holds the cover once SB_HYOUSI has confirmed
    // it.
    db::Row storedHeader()
    {
        db::Transaction tx(session.local());
        return tx.queryOne(u"select * from M_1"_qs);
    }

    QTemporaryDir root;
    Session session;
    test::ScriptedMessages messages;
    std::unique_ptr<MainWindow> window;
};

// Takes the first row of the modal list that opens next.
void acceptNextDialog()
{
    // The zero-delay timer fires from inside the dialog's own event loop once it is open, so it
    // must be queued before the action that opens it; if no QDialog is active then, it does
    // nothing.
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->accept();
    });
}

} // namespace

class CoverPageTest : public QObject
{
    Q_OBJECT
private slots:
    void newEstimateStartsTodayAtTheRateInForce();
    void branchCodeShowsTheBranchName();
    void moneyBlockFollowsWhatIsTypedAndIsConfirmedIntoTheHeader_data();
    void moneyBlockFollowsWhatIsTypedAndIsConfirmedIntoTheHeader();
    void negativeDiscountIsReportedOnceAndStillCounted();
    void lossIsShownInRedAndInTheSheetStrips();
    void faceToFaceHidesEveryBudgetCostAndProfitFigure();
    void jobNamePhraseAddressesPrivateClientsByName_data();
    void jobNamePhraseAddressesPrivateClientsByName();
    void coverComesBackAfterTheProgramIsClosed();
};

void CoverPageTest::newEstimateStartsTodayAtTheRateInForce()
{
    CoverWindow w;
    const QDate today = QDate::currentDate();
    QCOMPARE(w.shown(u"E_NEN01"_qs), QString::number(today.year()));
    QCOMPARE(w.shown(u"E_TUKI01"_qs), QString::number(today.month()));
    QCOMPARE(w.shown(u"E_HI01"_qs), QString::number(today.day()));
    // The tax rate starts at 10 and E_NEN02 starts empty.
    QCOMPARE(w.shown(u"E_ZEI_RITU"_qs), u"10"_qs);
    QVERIFY(w.shown(u"E_NEN02"_qs).isEmpty());
    QCOMPARE(w.window->findChild<QComboBox *>(u"ComboBox1"_qs)->currentText(), u"営業中"_qs);
}

void CoverPageTest::branchCodeShowsTheBranchName()
{
    CoverWindow w;
    {
        db::Transaction tx(w.session.estimate());
        // The branch row is committed before the code is typed so the lookup can find it.
        tx.exec(u"Insert into LOOK_SITEN (CD,NAME) Values (:CD,:NAME)"_qs,
                {{u"CD"_qs, 7}, {u"NAME"_qs, u"横浜支店"_qs}});
        tx.commit();
    }
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    const auto branchName = [&] {
        return w.window->findChild<QLabel *>(u"L_SITEN_NAME"_qs)->text();
    };
    w.type(u"E_CD_SITEN"_qs, u"7"_qs);
    QCOMPARE(branchName(), u"横浜支店"_qs);
    // Code 8 has no LOOK_SITEN row, so the label is cleared rather than keeping 横浜支店.
    w.type(u"E_CD_SITEN"_qs, u"8"_qs);
    QCOMPARE(branchName(), QString());
}

void CoverPageTest::moneyBlockFollowsWhatIsTypedAndIsConfirmedIntoTheHeader_data()
{
    // Each row gives the seeded estimate, an optional non-taxable detail, the caption chosen in
    // ComboBox3 and at most one typed entry.
    QTest::addColumn<qint64>("estimate");
    QTest::addColumn<qint64>("nonTaxable");
    QTest::addColumn<QString>("rounding");
    QTest::addColumn<QString>("discount"); // typed into 値引金額, empty: nothing typed
    QTest::addColumn<QString>("total");    // typed into 合計金額, empty: nothing typed
    // 値引金額, 改め計, 課税対象, 消費税額, 合計金額 as shown
    QTest::addColumn<QStringList>("figures");

    QTest::newRow("10 % truncated")
            << qint64(1000000) << qint64(0) << u"切り捨て"_qs << QString() << QString()
            << QStringList{
                       u""_qs, u"1,000,000"_qs, u"1,000,000"_qs, u"100,000"_qs, u"1,100,000"_qs};
    // 123,457 × 10 % = 12,345.7, truncated to 12,345 for 135,802; the next two rows take it up to
    // 12,346 for 135,803.
    QTest::newRow("12,345.7 truncated")
            << qint64(123457) << qint64(0) << u"切り捨て"_qs << QString() << QString()
            << QStringList{u""_qs, u"123,457"_qs, u"123,457"_qs, u"12,345"_qs, u"135,802"_qs};
    QTest::newRow("12,345.7 rounded half up")
            << qint64(123457) << qint64(0) << u"四捨五入"_qs << QString() << QString()
            << QStringList{u""_qs, u"123,457"_qs, u"123,457"_qs, u"12,346"_qs, u"135,803"_qs};
    QTest::newRow("12,345.7 rounded up")
            << qint64(123457) << qint64(0) << u"切り上げ"_qs << QString() << QString()
            << QStringList{u""_qs, u"123,457"_qs, u"123,457"_qs, u"12,346"_qs, u"135,803"_qs};
    // With 単価内税 tax is 0 and the total equals the estimate.
    QTest::newRow("tax included in prices")
            << qint64(1000000) << qint64(0) << u"単価内税"_qs << QString() << QString()
            << QStringList{u""_qs, u"1,000,000"_qs, u"1,000,000"_qs, u"0"_qs, u"1,000,000"_qs};
    // The 50,000 detail is part of the 1,000,000 estimate, so only 950,000 is taxed: 95,000 tax,
    // 1,095,000 total.
    QTest::newRow("non-taxable line")
            << qint64(1000000) << qint64(50000) << u"切り捨て"_qs << QString() << QString()
            << QStringList{u""_qs, u"1,000,000"_qs, u"950,000"_qs, u"95,000"_qs, u"1,095,000"_qs};
    // 1,000,000 − 100,000 = 900,000 is both 改め計 and taxable; 90,000 tax gives 990,000.
    QTest::newRow("discount") << qint64(1000000) << qint64(0) << u"切り捨て"_qs << u"100000"_qs
                              << QString()
                              << QStringList{u"100,000"_qs,
                                             u"900,000"_qs,
                                             u"900,000"_qs,
                                             u"90,000"_qs,
                                             u"990,000"_qs};
    // A typed total works backwards: 1,000,000 / 1.1 = 909,090.9 gives taxable 909,091, tax
    // 90,909.1 truncated to 90,909, together 1,000,000, and the discount becomes 1,100,000 −
    // 909,091 = 190,909.
    QTest::newRow("total typed") << qint64(1100000) << qint64(0) << u"切り捨て"_qs << QString()
                                 << u"1000000"_qs
                                 << QStringList{u"190,909"_qs,
                                                u"909,091"_qs,
                                                u"909,091"_qs,
                                                u"90,909"_qs,
                                                u"1,000,000"_qs};
    // 550,000 / 1.1 is exactly 500,000 with 50,000 tax, so the discount is 524,400 − 500,000 =
    // 24,400.
    QTest::newRow("total typed, rounded half up")
            << qint64(524400) << qint64(0) << u"四捨五入"_qs << QString() << u"550000"_qs
            << QStringList{u"24,400"_qs, u"500,000"_qs, u"500,000"_qs, u"50,000"_qs, u"550,000"_qs};
}

void CoverPageTest::moneyBlockFollowsWhatIsTypedAndIsConfirmedIntoTheHeader()
{
    QFETCH(qint64, estimate);
    QFETCH(qint64, nonTaxable);
    QFETCH(QString, rounding);
    QFETCH(QString, discount);
    QFETCH(QString, total);
    QFETCH(QStringList, figures);

    // Half the estimate as budget gives KIN_05 a value of its own to check after confirming.
    CoverWindow w(estimate, estimate / 2, nonTaxable);
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    QCOMPARE(w.shown(u"E_KIN_01"_qs), sheet::amountText(estimate));
    // The rate is typed so every row runs at 10 % whatever the default.
    w.type(u"E_ZEI_RITU"_qs, u"10"_qs);
    // The caption must match a ComboBox3 item; taxRoundingFromCaption below maps the same caption
    // to the stored code.
    w.window->findChild<QComboBox *>(u"ComboBox3"_qs)->setCurrentText(rounding);
    if (!discount.isEmpty())
        w.type(u"E_KIN_02"_qs, discount);
    if (!total.isEmpty())
        w.type(u"E_KIN_04"_qs, total);

    const QStringList fields
            = {u"E_KIN_02"_qs, u"E_KIN_00"_qs, u"E_KAZEI_KIN"_qs, u"E_KIN_03"_qs, u"E_KIN_04"_qs};
    QStringList shown;
    for (const QString &f : fields)
        shown.append(w.shown(f));
    QCOMPARE(shown, figures);
    // None of these inputs raises a message, unlike the negative discount of the next test.
    QVERIFY(w.messages.shown.isEmpty());

    // SB_HYOUSI confirms the cover into the M_1 header row that storedHeader reads.
    w.window->findChild<QPushButton *>(u"SB_HYOUSI"_qs)->click();
    const db::Row stored = w.storedHeader();
    QCOMPARE(stored.int64(u"KIN_01"_qs), estimate);
    QCOMPARE(stored.int64(u"KIN_05"_qs), estimate / 2);
    // The header keeps the figures as the fields showed them.
    QCOMPARE(stored.int64(u"KIN_02"_qs).value_or(0), sheet::amountFromText(figures[0]));
    QCOMPARE(stored.int64(u"KIN_03"_qs), sheet::amountFromText(figures[3]));
    QCOMPARE(stored.int64(u"KIN_04"_qs), sheet::amountFromText(figures[4]));
    // The rounding is stored as the working tax code for the same caption.
    QCOMPARE(stored.int64(u"KU_TAX_K"_qs),
             sheet::workingTaxCode(*sheet::taxRoundingFromCaption(rounding)));
    QCOMPARE(stored.int64(u"MITU_KU"_qs), 0);
    // E_DATE03 is stamped with the day of confirming.
    QCOMPARE(stored.date(u"E_DATE03"_qs), QDate::currentDate());
}

void CoverPageTest::negativeDiscountIsReportedOnceAndStillCounted()
{
    CoverWindow w(1000000, 600000);
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // A negative discount is still subtracted: 1,000,000 − (−5,000) = 1,005,000.
    w.type(u"E_KIN_02"_qs, u"-5000"_qs);
    QCOMPARE(w.messages.shown, QStringList{sheet::negativeDiscountMessage()});
    QCOMPARE(w.shown(u"E_KIN_02"_qs), u"-5,000"_qs);
    QCOMPARE(w.shown(u"E_KIN_00"_qs), u"1,005,000"_qs);

    // Recalculations and passing through the field leave it said.
    w.type(u"E_ZEI_RITU"_qs, u"8"_qs);
    w.window->findChild<QComboBox *>(u"ComboBox3"_qs)->setCurrentText(u"四捨五入"_qs);
    w.field(u"E_KIN_02"_qs)->setFocus();
    // Focus enters and leaves the discount field without a new value; the message count must stay
    // 1.
    w.field(u"E_NAME02"_qs)->setFocus();
    QCOMPARE(w.messages.shown.size(), 1);
    // 8 % of 1,005,000 is exactly 80,400, so the negative discount is still in the base and
    // half-up rounding changes nothing.
    QCOMPARE(w.shown(u"E_KIN_03"_qs), u"80,400"_qs);
}

void CoverPageTest::lossIsShownInRedAndInTheSheetStrips()
{
    CoverWindow w(100000, 150000);
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    // Profit is estimate minus budget, 100,000 − 150,000 = −50,000.
    QCOMPARE(w.shown(u"E_ARARI"_qs), u"-50,000"_qs);
    QVERIFY(w.field(u"E_ARARI"_qs)->styleSheet().contains(u"red"_qs));
    // Typing the discount and leaving with Enter makes the cover recalculate.
    w.type(u"E_KIN_02"_qs, u"0"_qs);

    // Going down and back up recalculates; the strips of every sheet page repeat A and B.
    w.window->findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
    // QTRY_COMPARE keeps processing events until the page has switched or the timeout passes.
    QTRY_COMPARE(w.window->pages()->currentIndex(), 1);
    const auto strip = [&](const QString &name) {
        return w.window->findChild<QLineEdit *>(name)->text();
    };
    QCOMPARE(strip(u"E_KIN_01_2"_qs), u"100,000"_qs);
    QCOMPARE(strip(u"E_KIN_05_4"_qs), u"150,000"_qs);
    QCOMPARE(strip(u"E_KIN_ARARI3"_qs), u"-50,000"_qs);
    // The rate is profit over estimate, −50,000 / 100,000 = −50.00%.
    QCOMPARE(strip(u"E_KIN_RITU1"_qs), u"-50.00%"_qs);

    // An edit on the summary sheet shows in the strip at once.
    test::typeInto(w.window->sheetPage(1)->view(), 0, u"M_KAZU"_qs, u"2"_qs);
    QCOMPARE(strip(u"E_KIN_01_2"_qs), u"200,000"_qs);

    w.window->findChild<QPushButton *>(u"SB_UP1"_qs)->click();
    QTRY_COMPARE(w.window->pages()->currentIndex(), 0);
    // A button whose action is not there yet stays disabled after a visit to the sheets.
    QVERIFY(!w.window->findChild<QAbstractButton *>(u"SB_DATA"_qs)->isEnabled());
    w.type(u"E_KIN_02"_qs, u"0"_qs);
    QVERIFY(w.field(u"E_ARARI"_qs)->styleSheet().contains(u"red"_qs));
    // Back on the cover the estimate shows the 200,000 from the sheet.
    QCOMPARE(w.shown(u"E_KIN_01"_qs), u"200,000"_qs);

    // Without an estimate left there is no profit rate, not the previous one.
    QVERIFY(!w.shown(u"E_RIEKIRITU"_qs).isEmpty());
    // A 200,000 discount on a 200,000 estimate leaves no base for the rate, so the field is
    // emptied.
    w.type(u"E_KIN_02"_qs, u"200000"_qs);
    QCOMPARE(w.shown(u"E_RIEKIRITU"_qs), QString());
}

void CoverPageTest::faceToFaceHidesEveryBudgetCostAndProfitFigure()
{
    CoverWindow w(100000, 60000);
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    const auto faceToFace = w.window->findChild<QAbstractButton *>(u"SBS_12"_qs);
    const auto viewSwitch = w.window->findChild<QAbstractButton *>(u"SB_VIEW"_qs);
    const QStringList coverCosts = {u"E_KIN_05"_qs, u"E_ARARI"_qs, u"E_RIEKIRITU"_qs};
    const QStringList stripCosts = {u"E_KIN_05_2"_qs, u"E_KIN_ARARI1"_qs, u"E_KIN_RITU1"_qs};
    // The first click on SBS_12 turns face-to-face on; the second below turns it off.
    faceToFace->click();
    for (const QString &name : coverCosts)
        QVERIFY2(!w.field(name)->isVisible(), qPrintable(name));

    w.window->findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
    QTRY_COMPARE(w.window->pages()->currentIndex(), 1);
    for (const QString &name : stripCosts)
        QVERIFY2(!w.window->findChild<QLineEdit *>(name)->isVisible(), qPrintable(name));
    // The totals label must not name the budget or gross profit either.
    const QString totals = w.window->findChild<QLabel *>(u"L_TOTAL1"_qs)->text();
    QVERIFY2(!totals.contains(u"実行予算"_qs) && !totals.contains(u"粗利"_qs), qPrintable(totals));
    sheet::SheetView *grid = w.window->sheetPage(1)->view();
    // Columns are found by field name, so the check does not depend on column order.
    for (const QString &field : {u"KIN_01"_qs, u"KIN_JIKKO"_qs, u"KIN_ARARI"_qs})
        QVERIFY2(grid->isColumnHidden(sheet::columnOf(field)), qPrintable(field));
    // The view switch cannot bring the budget columns back meanwhile.
    QVERIFY(!viewSwitch->isEnabled());

    // Turning it off brings back the strip fields and the KIN_01 column; the cover fields are not
    // rechecked.
    faceToFace->click();
    for (const QString &name : stripCosts)
        QVERIFY(w.window->findChild<QLineEdit *>(name)->isVisible());
    QVERIFY(!grid->isColumnHidden(sheet::columnOf(u"KIN_01"_qs)));
}

void CoverPageTest::jobNamePhraseAddressesPrivateClientsByName_data()
{
    // The customer name decides whether the phrase is prefixed with the name and 様.
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("jobName");
    QTest::newRow("private client") << u"山田 太郎"_qs << u"山田 太郎 様 邸新築工事"_qs;
    QTest::newRow("builder") << u"青葉建設"_qs << u"邸新築工事"_qs;
}

void CoverPageTest::jobNamePhraseAddressesPrivateClientsByName()
{
    QFETCH(QString, customer);
    QFETCH(QString, jobName);
    CoverWindow w;
    {
        db::Transaction tx(w.session.estimate());
        // Seeds the phrase 邸新築工事 that the job-name list is expected to offer.
        tx.exec(u"Insert into LOOK_MEMO (CD,CNT,NAME) Values (:CD,:CNT,:NAME)"_qs,
                {{u"CD"_qs, 101}, {u"CNT"_qs, 1}, {u"NAME"_qs, u"邸新築工事"_qs}});
        tx.commit();
    }
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.type(u"E_NAME01"_qs, customer);
    // Queued before the double-click so it fires inside the list's modal loop and takes its first
    // row.
    acceptNextDialog();
    QTest::mouseDClick(w.field(u"E_NAME02"_qs), Qt::LeftButton);
    QCOMPARE(w.shown(u"E_NAME02"_qs), jobName);
    // The phrase typed and left with Enter is addressed the same way, and only once.
    w.type(u"E_NAME02"_qs, u"邸新築工事"_qs);
    QCOMPARE(w.shown(u"E_NAME02"_qs), jobName);
    w.field(u"E_NAME02"_qs)->setFocus();
    // Enter on text already addressed must not add the name and 様 a second time.
    QTest::keyClick(w.field(u"E_NAME02"_qs), Qt::Key_Return);
    QCOMPARE(w.shown(u"E_NAME02"_qs), jobName);

    w.window->findChild<QPushButton *>(u"SB_HYOUSI"_qs)->click();
    // The stored job name is the addressed phrase, not the plain one.
    QCOMPARE(w.storedHeader().text(u"NAME02"_qs), jobName);
}

void CoverPageTest::coverComesBackAfterTheProgramIsClosed()
{
    CoverWindow w(1000000, 600000);
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    w.type(u"E_NAME02"_qs, u"倉庫改修工事"_qs);
    w.type(u"E_KIN_02"_qs, u"30000"_qs);
    w.window->findChild<QComboBox *>(u"ComboBox3"_qs)->setCurrentText(u"四捨五入"_qs);
    // Set before close(), as the fixture's destructor does.
    w.window->setClosingItself(true);
    w.window->close();

    // The session is opened again and a fresh window built on it, so the fields below are read
    // back from what closing stored rather than kept by the old widgets.
    w.session.open();
    w.window = std::make_unique<MainWindow>(w.session, w.messages);
    QCOMPARE(w.shown(u"E_NAME02"_qs), u"倉庫改修工事"_qs);
    QCOMPARE(w.shown(u"E_KIN_02"_qs), u"30,000"_qs);
    QCOMPARE(w.window->findChild<QComboBox *>(u"ComboBox3"_qs)->currentText(), u"四捨五入"_qs);
    // 1,000,000 − 30,000 = 970,000 plus 10 % tax of 97,000 gives 1,067,000, so discount, rate and
    // rounding all came back.
    QCOMPARE(w.shown(u"E_KIN_04"_qs), u"1,067,000"_qs);
}

QTEST_MAIN(CoverPageTest)
#include "coverpagetest.moc"
