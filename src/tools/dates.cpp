/*
 * Converts between the screens' year, month and day text fields and QDate, and between QDateTime
 * and a stored day count with a time fraction. It also formats date-times with display patterns.
 * dateFromFields fills blank fields from the clock, parses them through fieldNumber and clamps the
 * day with daysInMonth. The two day-count functions share dayZero as their origin. formatDateTime
 * walks the pattern one run of a letter at a time and pads each value through padded.
 */
#include "dates.h"

#include "clock.h"

#include <cmath>
#include <optional>

namespace vela::tools {

namespace {

const QDate dayZero(1899, 12, 30);

// A field's number; an empty optional for text that is not a plain non-negative number.
std::optional<int> fieldNumber(const QString &field)
{
    const QString text = field.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QString padded(int number, int width)
{
    return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0'));
}

} // namespace

QString invalidDateMessage()
{
    return QStringLiteral("日付が不正です");
}

FieldsDate dateFromFields(DateFields &fields, const Clock &clock)
{
    const QDate today = clock.today();
    // Blank fields are written back into the caller's fields before parsing, so the screen then
    // shows the parts of today it filled in.
    if (fields.year.trimmed().isEmpty())
        fields.year = QString::number(today.year());
    if (fields.month.trimmed().isEmpty())
        fields.month = QString::number(today.month());
    if (fields.day.trimmed().isEmpty())
        fields.day = QString::number(today.day());

    const std::optional<int> year = fieldNumber(fields.year);
    const std::optional<int> month = fieldNumber(fields.month);
    std::optional<int> day = fieldNumber(fields.day);
    if (!year || !month || !day)
        return {QDate(), true};

    // The clamp runs before the zero check and only when daysInMonth knows the month: 2023/2/31
    // becomes 2023/2/28. Month 13 gives lastDay 0, skips the clamp and ends invalid below, while
    // month 0 ends as no date.
    const int lastDay = daysInMonth(*year, *month);
    if (lastDay > 0 && *day > lastDay) {
        day = lastDay;
        fields.day = QString::number(lastDay);
    }
    if (*year == 0 || *month == 0 || *day == 0)
        return {};
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return {QDate(), true};
    return {date, false};
}

DateFields fieldsFromDate(QDate date)
{
    if (!date.isValid())
        return {};
    return {QString::number(date.year()),
            QString::number(date.month()),
            QString::number(date.day())};
}

int daysInMonth(int year, int month)
{
    if (year < 1 || month < 1 || month > 12)
        return 0;
    return QDate(year, month, 1).daysInMonth();
}

int weekday(int year, int month, int day)
{
    const QDate date(year, month, day);
    // dayOfWeek counts Monday 1 to Sunday 7, so the modulo turns Sunday into 0 and leaves the
    // other days as they are.
    return date.isValid() ? date.dayOfWeek() % 7 : -1;
}

QDateTime dateTimeFromDayCount(double dayCount)
{
    if (!std::isfinite(dayCount) || std::fabs(dayCount) < 0.001)
        return {};
    // trunc rounds toward zero and the fraction is taken as a magnitude: -1.25 gives days -1 and a
    // quarter day, 06:00 on 1899-12-29.
    const double days = std::trunc(dayCount);
    if (std::fabs(days) > 3'000'000)
        return {};
    const qint64 msecs = std::llround(std::fabs(dayCount - days) * 86'400'000.0);
    const QDateTime midnight(dayZero.addDays(qint64(days)), QTime(0, 0));
    // A fraction within half a millisecond of a whole day rounds to 86,400,000 and would roll into
    // the next day; the cap holds it at 23:59:59.999.
    return midnight.addMSecs(std::min<qint64>(msecs, 86'400'000 - 1));
}

double dayCountFromDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const double days = double(dayZero.daysTo(dateTime.date()));
    const double fraction = dateTime.time().msecsSinceStartOfDay() / 86'400'000.0;
    return days >= 0 ? days + fraction : days - fraction;
}

QString formatDateTime(const QDateTime &dateTime, QStringView pattern)
{
    if (!dateTime.isValid())
        return {};
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const QChar letter = c.toLower();
        // A run is one letter repeated in either case, so "Yy" is one run of two. A run of one or
        // two y's gives the two-digit year, and letters no branch knows are copied as the whole
        // run.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run].toLower() == letter)
            ++run;
        const int width = run >= 2 ? 2 : 1;
        if (letter == u'y') {
            out += run >= 3 ? padded(date.year(), 4) : padded(date.year() % 100, 2);
        } else if (letter == u'm') {
            // afterHour survives the literals in between, so "hh:mm" gives minutes. An m before
            // any h, or after an n or another m, gives the month.
            out += padded(afterHour ? time.minute() : date.month(), width);
            afterHour = false;
        } else if (letter == u'd') {
            out += padded(date.day(), width);
        } else if (letter == u'h') {
            out += padded(time.hour(), width);
            afterHour = true;
        } else if (letter == u'n') {
            out += padded(time.minute(), width);
            afterHour = false;
        } else if (letter == u's') {
            out += padded(time.second(), width);
        } else {
            out += pattern.mid(i, run);
        }
        i += run;
    }
    return out;
}

} // namespace vela::tools
