#pragma once

#include "value.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

namespace vela::db {

// The column names of a result, shared by all its rows.
struct Columns
{
    QStringList names;         // as the server reports them (aliases), upper case
    QHash<QString, int> index; // first column of each name

    explicit Columns(QStringList columnNames);
};

// One fetched row. Columns are read by name; a missing name or a value of another kind is an
// error, a NULL is an empty optional.
class Row
{
public:
    Row(std::shared_ptr<const Columns> columns, std::vector<Value> values);

    int size() const { return int(m_values.size()); }
    const QStringList &columnNames() const { return m_columns->names; }
    // The column layout, the same object for every row of one result.
    const std::shared_ptr<const Columns> &columns() const { return m_columns; }
    bool hasColumn(const QString &name) const;

    const Value &value(const QString &name) const;
    const Value &at(int column) const { return m_values.at(size_t(column)); }
    bool isNull(const QString &name) const { return value(name).isNull(); }

    // SMALLINT, INTEGER, BIGINT, NUMERIC(n,0)
    std::optional<qint64> int64(const QString &name) const;
    // any exact number, at its stored scale
    std::optional<Numeric> numeric(const QString &name) const;
    // any number
    std::optional<double> real(const QString &name) const;
    std::optional<QString> text(const QString &name) const;
    // The text, empty for null.
    QString textOrEmpty(const QString &name) const { return text(name).value_or(QString()); }
    std::optional<QDate> date(const QString &name) const;
    std::optional<QDateTime> timestamp(const QString &name) const;

private:
    [[noreturn]] void wrongKind(const QString &name, const char *wanted) const;

    std::shared_ptr<const Columns> m_columns;
    std::vector<Value> m_values;
};

} // namespace vela::db
