/*
 * Tests the check on corporate registration numbers: a data-driven slot passes each row's text to
 * isRegistrationNumber and compares the answer with the row's validity, and a second slot calls
 * corporateCheckDigit directly.
 */
#include "tools/corporatenumber.h"

#include <QTest>

using namespace vela;

class CorporateNumberTest : public QObject
{
    Q_OBJECT
private slots:
    void checksTheRegistrationNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("valid");
        // Published corporate numbers: the National Tax Agency's and a carmaker's.
        QTest::newRow("National Tax Agency") << u"T7000012050002"_qs << true;
        QTest::newRow("a listed company") << u"T1180301018771"_qs << true;
        // The weighted sum a multiple of 9 gives the check digit 9, never 0.
        QTest::newRow("remainder 0 gives 9") << u"T9000000000009"_qs << true;
        QTest::newRow("the demo office's") << u"T8999900000001"_qs << true;
        // Each failing row changes one thing in a passing number: the check digit, the T, the
        // length, the form of the digits, or an added character.
        QTest::newRow("check digit off by one") << u"T7000012050003"_qs << false;
        QTest::newRow("check digit 0") << u"T0000000000009"_qs << false;
        QTest::newRow("two digits swapped") << u"T1180301017871"_qs << false;
        QTest::newRow("without T") << u"7000012050002"_qs << false;
        QTest::newRow("small t") << u"t7000012050002"_qs << false;
        QTest::newRow("12 digits") << u"T700001205000"_qs << false;
        QTest::newRow("14 digits") << u"T70000120500020"_qs << false;
        QTest::newRow("full-width digits") << u"Ｔ７００００１２０５０００２"_qs << false;
        QTest::newRow("hyphenated") << u"T7-0000-1205-0002"_qs << false;
        QTest::newRow("a letter among the digits") << u"T70000120500O2"_qs << false;
        QTest::newRow("empty") << QString() << false;
    }
    void checksTheRegistrationNumber()
    {
        QFETCH(QString, number);
        QFETCH(bool, valid);
        QCOMPARE(tools::isRegistrationNumber(number), valid);
    }

    void checkDigitNeedsTwelveDigits()
    {
        // The check digit is the one right after T, computed from the twelve that follow it: these
        // twelve are the National Tax Agency row's, which begins with 7. Eleven digits, or a
        // non-digit among twelve, give no digit at all.
        QCOMPARE(tools::corporateCheckDigit(u"000012050002"), 7);
        QCOMPARE(tools::corporateCheckDigit(u"00001205000"), std::nullopt);
        QCOMPARE(tools::corporateCheckDigit(u"00001205000x"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(CorporateNumberTest)
#include "corporatenumbertest.moc"
