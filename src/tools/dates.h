#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace vela::tools {

class Clock;

// The three text fields in which the screens edit a date: year (four digits, Western
// calendar), month and day, written without leading zeros.
struct DateFields
{
    QString year;
    QString month;
    QString day;

    friend bool operator==(const DateFields &, const DateFields &) = default;
};

// The outcome of reading DateFields: a null date means no date. invalid is set when the
// fields name no calendar day (month 13, letters); the screen then says invalidDateMessage().
struct FieldsDate
{
    QDate date;
    bool invalid = false;
};

// The notice for fields that name no calendar day.
QString invalidDateMessage();

// Fills each empty field with today's year, month or day, writes the month's last day into a
// day field that is too large for its month, and returns the date the fields then name. A zero
// in any field means no date.
FieldsDate dateFromFields(DateFields &fields, const Clock &clock);

// The fields of a date; all three empty for a null date.
DateFields fieldsFromDate(QDate date);

// The number of days of the month; 0 outside years 1.. and months 1..12.
int daysInMonth(int year, int month);

// 0 = Sunday … 6 = Saturday; -1 for a day that does not exist.
int weekday(int year, int month, int day);

// Dates stored as a day count with the time of day as fraction, day 0 being 1899-12-30; a
// magnitude below 0.001 means no date (a null QDateTime). For days before day 0 the fraction
// still counts forward from midnight (-1.25 is 1899-12-29 06:00).
QDateTime dateTimeFromDayCount(double dayCount);
double dayCountFromDateTime(const QDateTime &dateTime);

// Formats a date and time with a display pattern such as "yy/mm/dd" or "yyyymmdd_hhnnss":
// y/yy two-digit year, yyy/yyyy four digits; m/mm month (minutes when it follows an hour);
// d/dd day; h/hh hour (24 h); n/nn minutes; s/ss seconds; the doubled letter pads to two
// digits. Letters are read in either case; text in '…' or "…" and every other character are
// copied as they stand. A null date-time gives the empty text.
QString formatDateTime(const QDateTime &dateTime, QStringView pattern);

} // namespace vela::tools
