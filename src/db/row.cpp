/*
 * Builds the shared column index of a result and reads typed values out of one row by column name.
 * Columns upper-cases the names once and keeps the first position of each name, and every Row of a
 * result holds the same Columns through a shared pointer. Each typed getter goes through value().
 * A NULL becomes an empty optional, an allowed kind is converted, and any other kind throws
 * DbError through wrongKind.
 */
#include "row.h"

#include "dberror.h"

namespace vela::db {

Columns::Columns(QStringList columnNames)
    : names(std::move(columnNames))
{
    for (int i = 0; i < names.size(); ++i) {
        names[i] = names[i].toUpper();
        // Repeated names map to their first position: for [ID, NAME, ID], the second ID column can
        // be reached only through at(2).
        if (!index.contains(names[i]))
            index.insert(names[i], i);
    }
}

Row::Row(std::shared_ptr<const Columns> columns, std::vector<Value> values)
    : m_columns(std::move(columns))
    , m_values(std::move(values))
{}

bool Row::hasColumn(const QString &name) const
{
    return m_columns->index.contains(name.toUpper());
}

const Value &Row::value(const QString &name) const
{
    // The name as given is tried first, which spares an upper-casing when the caller already
    // writes upper case. "Name" misses there and then finds NAME.
    auto it = m_columns->index.constFind(name);
    if (it == m_columns->index.cend())
        it = m_columns->index.constFind(name.toUpper());
    // A missing column throws rather than returning null, so it cannot be mistaken for a NULL
    // value.
    if (it == m_columns->index.cend())
        throw DbError(QStringLiteral("The result has no column %1").arg(name));
    return m_values[size_t(*it)];
}

void Row::wrongKind(const QString &name, const char *wanted) const
{
    // The message calls value() again to show what the column actually holds. wrongKind always
    // throws, so the getters need no return after calling it.
    throw DbError(QStringLiteral("Column %1 holds %2, not %3")
                          .arg(name, value(name).toDebugString(), QLatin1String(wanted)));
}

std::optional<qint64> Row::int64(const QString &name) const
{
    const Value &v = value(name);
    if (v.isNull())
        return std::nullopt;
    if (auto i = std::get_if<qint64>(&v.variant()))
        return *i;
    wrongKind(name, "an integer");
}

std::optional<Numeric> Row::numeric(const QString &name) const
{
    const Value &v = value(name);
    if (v.isNull())
        return std::nullopt;
    // An integer read as an exact number gets scale 0: for example, 42 gives Numeric{42, 0}.
    if (auto i = std::get_if<qint64>(&v.variant()))
        return Numeric{*i, 0};
    if (auto n = std::get_if<Numeric>(&v.variant()))
        return *n;
    wrongKind(name, "an exact number");
}

std::optional<double> Row::real(const QString &name) const
{
    const Value &v = value(name);
    if (v.isNull())
        return std::nullopt;
    if (auto d = std::get_if<double>(&v.variant()))
        return *d;
    if (auto i = std::get_if<qint64>(&v.variant()))
        return double(*i);
    if (auto n = std::get_if<Numeric>(&v.variant()))
        return n->toDouble();
    wrongKind(name, "a number");
}

std::optional<QString> Row::text(const QString &name) const
{
    const Value &v = value(name);
    if (v.isNull())
        return std::nullopt;
    // Only text passes here: a number column throws instead of being formatted.
    if (auto s = std::get_if<QString>(&v.variant()))
        return *s;
    wrongKind(name, "text");
}

std::optional<QDate> Row::date(const QString &name) const
{
    const Value &v = value(name);
    if (v.isNull())
        return std::nullopt;
    if (auto d = std::get_if<QDate>(&v.variant()))
        return *d;
    // A timestamp read as a date drops its time of day.
    if (auto t = std::get_if<QDateTime>(&v.variant()))
        return t->date();
    wrongKind(name, "a date");
}

std::optional<QDateTime> Row::timestamp(const QString &name) const
{
    const Value &v = value(name);
    if (v.isNull())
        return std::nullopt;
    if (auto t = std::get_if<QDateTime>(&v.variant()))
        return *t;
    // A date read as a timestamp gets midnight: a date D becomes D at 00:00.
    if (auto d = std::get_if<QDate>(&v.variant()))
        return QDateTime(*d, QTime(0, 0));
    wrongKind(name, "a timestamp");
}

} // namespace vela::db
