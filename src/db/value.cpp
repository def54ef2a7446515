#include "value.h"

#include <cstdlib>

namespace vela::db {

namespace {
// Computes 10^n by repeated multiplication; any n of 0 or less gives 1.
qint64 powerOfTen(int n)
{
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}
} // namespace

Numeric Numeric::rescaled(int newScale) const
{
    if (newScale == scale)
        return *this;
    if (newScale > scale)
        return {units * powerOfTen(newScale - scale), newScale};
    // Integer division truncates toward zero: 12.349 (units 12349, scale 3) rescaled to 2 gives
    // 12.34, and −1.25 at scale 2 rescaled to 1 gives −1.2.
    return {units / powerOfTen(scale - newScale), newScale};
}

double Numeric::toDouble() const
{
    return double(units) / double(powerOfTen(scale));
}

QString Numeric::toString() const
{
    if (scale == 0)
        return QString::number(units);
    const qint64 p = powerOfTen(scale);
    // whole carries the sign except when it is 0, so units −5 at scale 2 needs the explicit minus
    // for "-0.05"; units −1234 at scale 2 gives whole −12 and frac 34, "-12.34".
    const qint64 whole = units / p;
    const qint64 frac = std::llabs(units % p);
    const QString sign = (units < 0 && whole == 0) ? QStringLiteral("-") : QString();
    // The fraction is zero-padded to scale digits: units 105 at scale 2 gives "1.05", not "1.5".
    return sign + QString::number(whole) + u'.'
           + QStringLiteral("%1").arg(frac, scale, 10, QLatin1Char('0'));
}

QString Numeric::toShortString() const
{
    QString text = toString();
    // Only text with a point is trimmed, so "100" keeps its zeros while "3.000" loses them and
    // then the point.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString Value::toDebugString() const
{
    struct Visitor
    {
        QString operator()(std::monostate) const { return QStringLiteral("NULL"); }
        QString operator()(qint64 v) const { return QString::number(v); }
        QString operator()(const Numeric &v) const { return v.toString(); }
        // 17 significant digits are enough for any double to read back as the same value.
        QString operator()(double v) const { return QString::number(v, 'g', 17); }
        QString operator()(const QString &v) const { return u'\'' + v + u'\''; }
        QString operator()(const QDate &v) const { return v.toString(Qt::ISODate); }
        QString operator()(const QDateTime &v) const { return v.toString(Qt::ISODate); }
        QString operator()(bool v) const
        {
            return v ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
    };
    return std::visit(Visitor{}, m_v);
}

std::optional<QString> textOrNull(const QString &text)
{
    // Only the empty text becomes null; whitespace-only text is kept as given.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> textOrNull(const std::optional<QString> &text)
{
    return text ? textOrNull(*text) : std::nullopt;
}

} // namespace vela::db
