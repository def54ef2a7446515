#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vela::schema {

struct ColumnDef
{
    QString name; // as the creation statements write it
    QString type;
};

// The 36 columns every line table keeps in this order; copies between line tables use
// "select *", so the order is what makes them correct.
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
QStringList lineColumnNames();

} // namespace vela::schema
