/*
 * Tests the date helpers in tools against one fixed moment, 2025-03-05 14:07:09, passed in as a
 * FixedClock so that empty fields resolve to a known today. The slots cover reading a year, month
 * and day typed as text, which may rewrite that text, and writing a date back to fields. They also
 * cover month lengths, weekday numbers, conversion between QDateTime and a count of days whose
 * fraction is the time, and formatting by letter codes.
 */
#include "tools/dates.h"
#include "tools/clock.h"

#include "fixedclock.h"

#include <QTest>

using namespace vela::tools;

namespace {

using vela::test::FixedClock;

const QDateTime fixedNow(QDate(2025, 3, 5), QTime(14, 7, 9));

} // namespace

class DatesTest : public QObject
{
    Q_OBJECT

private slots:
    void readsDateFields_data();
    void readsDateFields();
    void writesDateFieldsWithoutLeadingZeros();
    void countsDaysInMonth_data();
    void countsDaysInMonth();
    void numbersWeekdaysFromSunday_data();
    void numbersWeekdaysFromSunday();
    void convertsDayCounts_data();
    void convertsDayCounts();
    void formatsDatesAndTimes_data();
    void formatsDatesAndTimes();
};

void DatesTest::readsDateFields_data()
{
    // Each row holds the fields as typed, the same fields after dateFromFields has rewritten them,
    // the date it returns and whether it flagged the input as invalid.
    QTest::addColumn<QStringList>("typed"); // year, month, day
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("invalid");

    const auto fields = [](const char *y, const char *m, const char *d) {
        return QStringList{QString::fromUtf8(y), QString::fromUtf8(m), QString::fromUtf8(d)};
    };
    QTest::newRow("plain") << fields("2025", "3", "5") << fields("2025", "3", "5")
                           << QDate(2025, 3, 5) << false;
    // A day past the month's end is lowered to the last day, and the day field is rewritten to
    // match: 31 in February 2024 becomes 29.
    QTest::newRow("day clamped to leap February")
            << fields("2024", "2", "31") << fields("2024", "2", "29") << QDate(2024, 2, 29)
            << false;
    QTest::newRow("day clamped to common February")
            << fields("2023", "2", "29") << fields("2023", "2", "28") << QDate(2023, 2, 28)
            << false;
    QTest::newRow("day clamped to April") << fields("2024", "4", "31") << fields("2024", "4", "30")
                                          << QDate(2024, 4, 30) << false;
    QTest::newRow("all empty means today")
            << fields("", "", "") << fields("2025", "3", "5") << QDate(2025, 3, 5) << false;
    // A field of blanks counts as empty and takes that part of today, here month 3 and day 5.
    QTest::newRow("empty month and day from today")
            << fields("2024", "", " ") << fields("2024", "3", "5") << QDate(2024, 3, 5) << false;
    // Month 0 gives no date but raises no invalid flag, unlike month 13, letters or a negative
    // day; in all four rows the fields stay as typed.
    QTest::newRow("zero month is no date")
            << fields("2024", "0", "1") << fields("2024", "0", "1") << QDate() << false;
    QTest::newRow("month 13") << fields("2024", "13", "1") << fields("2024", "13", "1") << QDate()
                              << true;
    QTest::newRow("letters") << fields("2024", "x", "1") << fields("2024", "x", "1") << QDate()
                             << true;
    QTest::newRow("negative day") << fields("2024", "3", "-1") << fields("2024", "3", "-1")
                                  << QDate() << true;
}

void DatesTest::readsDateFields()
{
    QFETCH(QStringList, typed);
    QFETCH(QStringList, written);
    QFETCH(QDate, date);
    QFETCH(bool, invalid);

    // dateFromFields writes its corrected text back into fields, which the next comparison checks.
    DateFields fields{typed[0], typed[1], typed[2]};
    const FieldsDate result = dateFromFields(fields, FixedClock(fixedNow));
    QCOMPARE((QStringList{fields.year, fields.month, fields.day}), written);
    QCOMPARE(result.date, date);
    QCOMPARE(result.invalid, invalid);
}

void DatesTest::writesDateFieldsWithoutLeadingZeros()
{
    QCOMPARE(fieldsFromDate(QDate(2025, 3, 5)),
             (DateFields{QStringLiteral("2025"), QStringLiteral("3"), QStringLiteral("5")}));
    QCOMPARE(fieldsFromDate(QDate()), DateFields{});
}

void DatesTest::countsDaysInMonth_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    QTest::newRow("leap February") << 2024 << 2 << 29;
    QTest::newRow("common February") << 2023 << 2 << 28;
    // A century year is a leap year only when it divides by 400.
    QTest::newRow("1900 is no leap year") << 1900 << 2 << 28;
    QTest::newRow("2000 is a leap year") << 2000 << 2 << 29;
    QTest::newRow("December") << 2024 << 12 << 31;
    QTest::newRow("April") << 2024 << 4 << 30;
    // A month outside 1 to 12 has zero days.
    QTest::newRow("month 13") << 2024 << 13 << 0;
}

void DatesTest::countsDaysInMonth()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, days);
    QCOMPARE(daysInMonth(year, month), days);
}

void DatesTest::numbersWeekdaysFromSunday_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("weekday");
    QTest::newRow("Sunday") << QDate(2025, 3, 9) << 0;
    QTest::newRow("Wednesday") << QDate(2025, 3, 5) << 3;
    QTest::newRow("Saturday") << QDate(2025, 3, 8) << 6;
}

void DatesTest::numbersWeekdaysFromSunday()
{
    QFETCH(QDate, date);
    QFETCH(int, weekday);
    QCOMPARE(vela::tools::weekday(date.year(), date.month(), date.day()), weekday);
    // A date that does not exist, 29 February 2023, gives -1 instead of a weekday.
    QCOMPARE(vela::tools::weekday(2023, 2, 29), -1);
}

void DatesTest::convertsDayCounts_data()
{
    QTest::addColumn<double>("dayCount");
    QTest::addColumn<QDateTime>("dateTime");
    // Day 1 is 1899-12-31, so day 0 is 1899-12-30, and the fraction is the time of day: 45721.5 is
    // 2025-03-05 at noon.
    QTest::newRow("day 1") << 1.0 << QDateTime(QDate(1899, 12, 31), QTime(0, 0));
    QTest::newRow("noon") << 45721.5 << QDateTime(QDate(2025, 3, 5), QTime(12, 0));
    // For a negative count the whole part counts back from day 0 while the fraction still runs
    // forward as time: -1.25 is 1899-12-29 plus a quarter day, 06:00.
    QTest::newRow("before day 0") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
    // Zero and 0.0009 both give an invalid QDateTime, and the reverse conversion turns an invalid
    // QDateTime into 0.0.
    QTest::newRow("zero is no date") << 0.0 << QDateTime();
    QTest::newRow("below 0.001 is no date") << 0.0009 << QDateTime();
}

void DatesTest::convertsDayCounts()
{
    QFETCH(double, dayCount);
    QFETCH(QDateTime, dateTime);
    QCOMPARE(dateTimeFromDayCount(dayCount), dateTime);
    QCOMPARE(dayCountFromDateTime(dateTime), dateTime.isValid() ? dayCount : 0.0);
}

void DatesTest::formatsDatesAndTimes_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // Codes: yyyy or yy for the year, mm and dd zero-padded, m and d unpadded, hh, nn and ss for
    // the time.
    QTest::newRow("line date") << QStringLiteral("mm/dd") << QStringLiteral("03/05");
    QTest::newRow("list date") << QStringLiteral("yy/mm/dd") << QStringLiteral("25/03/05");
    QTest::newRow("SQL time stamp")
            << QStringLiteral("yyyy-mm-dd hh:nn:ss") << QStringLiteral("2025-03-05 14:07:09");
    QTest::newRow("list time stamp")
            << QStringLiteral("yyyy/mm/dd hh:nn:ss") << QStringLiteral("2025/03/05 14:07:09");
    QTest::newRow("file name") << QStringLiteral("yyyymmdd_hhnnss")
                               << QStringLiteral("20250305_140709");
    QTest::newRow("unpadded") << QStringLiteral("m/d") << QStringLiteral("3/5");
    // mm right after hh is read as minutes, not the month.
    QTest::newRow("minutes after an hour") << QStringLiteral("hh:mm") << QStringLiteral("14:07");
    // Text between single quotes is copied as it stands, and the quotes are dropped.
    QTest::newRow("quoted text") << QStringLiteral("yyyy'年'm'月'd'日'")
                                 << QStringLiteral("2025年3月5日");
    // Letter codes are read in either case.
    QTest::newRow("upper case") << QStringLiteral("YYYY-MM-DD") << QStringLiteral("2025-03-05");
}

void DatesTest::formatsDatesAndTimes()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(formatDateTime(fixedNow, pattern), expected);
    // An invalid QDateTime gives an empty string whatever the pattern.
    QCOMPARE(formatDateTime(QDateTime(), pattern), QString());
}

QTEST_APPLESS_MAIN(DatesTest)
#include "datestest.moc"
