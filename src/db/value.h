#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace vela::db {

// An exact decimal: units / 10^scale. NUMERIC(18,4) quantities travel as scale 4.
struct Numeric
{
    qint64 units = 0;
    int scale = 0;

    // The same value at another scale; a finer scale multiplies, a coarser one truncates
    // toward zero.
    Numeric rescaled(int newScale) const;
    double toDouble() const;
    QString toString() const;
    // The shortest text of the value: no trailing zeros of the decimals, no point without them
    // ("12.5", "3", "-0.25").
    QString toShortString() const;

    friend bool operator==(const Numeric &a, const Numeric &b)
    {
        const int s = std::max(a.scale, b.scale);
        return a.rescaled(s).units == b.rescaled(s).units;
    }
};

// A value going to or coming from a column or parameter. Integers of scale 0 (SMALLINT,
// INTEGER, BIGINT, NUMERIC(18,0)) are qint64; scaled integers are Numeric; DOUBLE PRECISION
// is double. Nothing converts money through double on its way to or from the database.
class Value
{
public:
    using Variant = std::
            variant<std::monostate, qint64, Numeric, double, QString, QDate, QDateTime, bool>;

    Value() = default;
    Value(std::nullopt_t) {}
    Value(int v)
        : m_v(qint64(v))
    {}
    Value(qint64 v)
        : m_v(v)
    {}
    Value(Numeric v)
        : m_v(v)
    {}
    Value(double v)
        : m_v(v)
    {}
    Value(const QString &v)
        : m_v(v)
    {}
    Value(const QDate &v)
    {
        if (v.isValid())
            m_v = v;
    }
    Value(const QDateTime &v)
    {
        if (v.isValid())
            m_v = v;
    }
    template<typename T>
    Value(const std::optional<T> &v)
    {
        if (v)
            *this = Value(*v);
    }
    static Value boolean(bool v)
    {
        Value r;
        r.m_v = v;
        return r;
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    const Variant &variant() const { return m_v; }
    QString toDebugString() const;

    friend bool operator==(const Value &a, const Value &b) { return a.m_v == b.m_v; }

private:
    Variant m_v;
};

// A text as the tables keep it: an empty text is stored as NULL.
std::optional<QString> textOrNull(const QString &text);
std::optional<QString> textOrNull(const std::optional<QString> &text);

} // namespace vela::db
