#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace vela::schema {

struct ColumnDef
{
    QString name; // as the creation statements write it
    QString type;
};

// The 36 columns every line table keeps in this order; copies between line tables name their
// columns from this list.
const std::vector<ColumnDef> &lineColumns();
// The 57 columns of every header table, in order.
const std::vector<ColumnDef> &headerColumns();

// Where a line table departs from the working layout.
struct LineTableShape
{
    int name01Width = 80;
    int name02Width = 50;
    QString eDate04Type = QStringLiteral("TIMESTAMP");
};

LineTableShape lineShapeOf(const QString &table);
QString lineTableDdl(const QString &table);
// extraColumns are appended after the 57 header columns (the shared header's M_NO2 …).
QString headerTableDdl(const QString &table, const std::vector<ColumnDef> &extraColumns = {});

// The header columns in layout order, upper case (for statements that list them).
QStringList headerColumnNames();
// The characters a text column of the header tables holds (VARCHAR(n) gives n); 0 for a
// column that is not text or not there.
int headerTextLength(const QString &column);
QStringList lineColumnNames();

// "INSERT INTO table (A,B) VALUES (:A,:B)": a prepared insert naming its columns, each bound by
// the parameter of its own name.
QString insertStatement(const QString &table, const QStringList &columns);
// ":A,:B" for those columns.
QString parameterList(const QStringList &columns);

// The select list of an "insert … select" between line tables: every line column in layout
// order as prefix + its name, unless `replaced` (by upper-case name) gives it an expression.
QString lineColumnsSelected(const std::map<QString, QString> &replaced = {},
                            const QString &prefix = {});

// "Insert into target (…) select … from source": a copy between line tables naming every line
// column on both sides, with `replaced` as above; the caller appends its condition or order.
QString lineCopySql(const QString &target,
                    const QString &source,
                    const std::map<QString, QString> &replaced = {});

} // namespace vela::schema
