/*
 * Holds the column lists of the line and header tables and builds from them the CREATE TABLE
 * statements. It also builds the column and parameter lists that inserts and copies between these
 * tables use. lineColumns and headerColumns are built once and shared; lineTableDdl and
 * headerTableDdl copy them and change only a few types per table. The name functions hand out
 * upper-cased names, so maps that callers pass in must use upper-case keys to match.
 */
#include "tablelayouts.h"

#include <QRegularExpression>

#include <map>

namespace vela::schema {

namespace {
ColumnDef col(const char *name, const char *type)
{
    return {QString::fromLatin1(name), QString::fromLatin1(type)};
}

// Columns appear in list order: CNT INTEGER and M_NO INTEGER on table T give "CREATE TABLE T (CNT
// INTEGER, M_NO INTEGER)".
QString ddl(const QString &table, const std::vector<ColumnDef> &columns)
{
    QStringList parts;
    for (const ColumnDef &c : columns)
        parts.append(c.name + u' ' + c.type);
    return QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (")
           + parts.join(QStringLiteral(", ")) + u')';
}
} // namespace

const std::vector<ColumnDef> &lineColumns()
{
    // The mixed-case names are unquoted in the DDL, so the database stores them upper-cased, the
    // form lineColumnNames returns. lineTableDdl replaces the types of NAME01, NAME02 and E_DATE04
    // per table.
    static const std::vector<ColumnDef> columns = {
            col("CNT", "INTEGER"),           col("M_NO", "INTEGER"),
            col("L_kubun", "SMALLINT"),      col("M_kubun", "SMALLINT"),
            col("S_kubun", "INTEGER"),       col("BL_kubun", "SMALLINT"),
            col("BM_kubun", "SMALLINT"),     col("BS_kubun", "INTEGER"),
            col("S_KETA", "SMALLINT"),       col("NAME01", "VARCHAR(80)"),
            col("NAME02", "VARCHAR(50)"),    col("NAME03", "VARCHAR(50)"),
            col("B_CD", "VARCHAR(20)"),      col("TAN", "VARCHAR(12)"),
            col("J_KAZU", "Numeric(18,4)"),  col("M_KAZU", "Numeric(18,4)"),
            col("KIN_01", "Numeric(18,0)"),  col("KIN_02", "Numeric(18,0)"),
            col("KIN_03", "Numeric(18,0)"),  col("KIN_04", "Numeric(18,0)"),
            col("KIN_05", "Numeric(18,0)"),  col("KIN_06", "Numeric(18,0)"),
            col("G_MODE", "Numeric(18,0)"),  col("KAMOKU", "SMALLINT"),
            col("S_CD", "INTEGER"),          col("KEISAN_1", "VARCHAR(255)"),
            col("KEISAN_2", "VARCHAR(255)"), col("KU_S_KETA", "SMALLINT"),
            col("KU_TAX", "SMALLINT"),       col("KU_TAX_K", "SMALLINT"),
            col("S_NAME", "VARCHAR(20)"),    col("E_DATE01", "DATE"),
            col("E_DATE02", "DATE"),         col("E_DATE03", "DATE"),
            col("E_DATE04", "DATE"),         col("PC_NAME", "VARCHAR(40)"),
    };
    return columns;
}

const std::vector<ColumnDef> &headerColumns()
{
    // Built once in a lambda so that the numbered NAME and MEMO columns can be generated. The
    // order is M_NO, T_CD, CD_SITEN, NAME01 to NAME09, MEMO01 to MEMO26, then the rest.
    static const std::vector<ColumnDef> columns = [] {
        std::vector<ColumnDef> c = {
                col("M_NO", "INTEGER"),
                col("T_CD", "INTEGER"),
                col("CD_SITEN", "SMALLINT"),
        };
        for (int i = 1; i <= 9; ++i)
            c.push_back({QStringLiteral("NAME%1").arg(i, 2, 10, QLatin1Char('0')),
                         QStringLiteral("VARCHAR(80)")});
        for (int i = 1; i <= 26; ++i)
            c.push_back({QStringLiteral("MEMO%1").arg(i, 2, 10, QLatin1Char('0')),
                         QStringLiteral("VARCHAR(80)")});
        for (const ColumnDef &d : {col("TANTOU_CD1", "SMALLINT"),
                                   col("TANTOU_CD2", "SMALLINT"),
                                   col("TANTOU_CD3", "SMALLINT"),
                                   col("JU_BAN", "VARCHAR(20)"),
                                   col("KIN_01", "Numeric(18,0)"),
                                   col("KIN_02", "Numeric(18,0)"),
                                   col("KIN_03", "Numeric(18,0)"),
                                   col("KIN_04", "Numeric(18,0)"),
                                   col("KIN_05", "Numeric(18,0)"),
                                   col("KIN_06", "Numeric(18,0)"),
                                   col("ZEI_RITU", "Numeric(18,2)"),
                                   col("KU_TAX", "SMALLINT"),
                                   col("KU_TAX_K", "SMALLINT"),
                                   col("MITU_KU", "SMALLINT"),
                                   col("E_DATE01", "DATE"),
                                   col("E_DATE02", "DATE"),
                                   col("E_DATE03", "DATE"),
                                   col("E_DATE04", "TIMESTAMP"),
                                   col("PC_NAME", "VARCHAR(40)")})
            c.push_back(d);
        return c;
    }();
    return columns;
}

LineTableShape lineShapeOf(const QString &table)
{
    // The name is compared upper-cased, so m_2w matches too. The DAT_MITUMORI_M prefix also covers
    // longer names such as DAT_MITUMORI_M_P, and any other table gets the default shape.
    const QString t = table.toUpper();
    if (t == QLatin1String("M_2W"))
        return {80, 50, QStringLiteral("DATE")};
    if (t.startsWith(QLatin1String("DAT_MITUMORI_M")))
        return {100, 100, QStringLiteral("TIMESTAMP")};
    return {};
}

QString lineTableDdl(const QString &table)
{
    const LineTableShape shape = lineShapeOf(table);
    // Works on a copy, so the shared list keeps its own types.
    std::vector<ColumnDef> columns = lineColumns();
    for (ColumnDef &c : columns) {
        if (c.name == QLatin1String("NAME01"))
            c.type = QStringLiteral("VARCHAR(%1)").arg(shape.name01Width);
        else if (c.name == QLatin1String("NAME02"))
            c.type = QStringLiteral("VARCHAR(%1)").arg(shape.name02Width);
        else if (c.name == QLatin1String("E_DATE04"))
            c.type = shape.eDate04Type;
    }
    return ddl(table, columns);
}

QString headerTableDdl(const QString &table, const std::vector<ColumnDef> &extraColumns)
{
    std::vector<ColumnDef> columns = headerColumns();
    // The name match ignores case, as in lineShapeOf. Extra columns always go after the shared
    // ones.
    if (table.compare(QLatin1String("M_1"), Qt::CaseInsensitive) == 0) {
        for (ColumnDef &c : columns)
            if (c.name == QLatin1String("E_DATE04"))
                c.type = QStringLiteral("DATE"); // the working header's deletion mark
    }
    columns.insert(columns.end(), extraColumns.begin(), extraColumns.end());
    return ddl(table, columns);
}

QStringList headerColumnNames()
{
    QStringList names;
    for (const ColumnDef &c : headerColumns())
        names.append(c.name.toUpper());
    return names;
}

int headerTextLength(const QString &column)
{
    // Built once from the VARCHAR(n) types, so NAME01 maps to 80. Numeric, SMALLINT and the other
    // types get no entry, so asking for KIN_01 or an unknown column returns 0. The lookup ignores
    // case.
    static const std::map<QString, int> lengths = [] {
        std::map<QString, int> m;
        static const QRegularExpression varchar(QStringLiteral(R"(^VARCHAR\((\d+)\)$)"),
                                                QRegularExpression::CaseInsensitiveOption);
        for (const ColumnDef &c : headerColumns())
            if (const auto match = varchar.match(c.type); match.hasMatch())
                m[c.name.toUpper()] = match.captured(1).toInt();
        return m;
    }();
    const auto found = lengths.find(column.toUpper());
    return found == lengths.end() ? 0 : found->second;
}

QStringList lineColumnNames()
{
    QStringList names;
    for (const ColumnDef &c : lineColumns())
        names.append(c.name.toUpper());
    return names;
}

// A list of A and B gives ":A,:B"; an empty list gives an empty string.
QString parameterList(const QStringList &columns)
{
    QStringList names;
    for (const QString &c : columns)
        names.append(u':' + c);
    return names.join(u',');
}

// The parameters are named after the columns: T with A and B gives "INSERT INTO T (A,B) VALUES
// (:A,:B)".
QString insertStatement(const QString &table, const QStringList &columns)
{
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(u','), parameterList(columns));
}

// A column found in replaced is selected by the expression given for it, and each other column as
// prefix plus its name. The keys must be upper-case, as lineColumnNames returns them.
QString lineColumnsSelected(const std::map<QString, QString> &replaced, const QString &prefix)
{
    QStringList list;
    for (const QString &column : lineColumnNames()) {
        const auto found = replaced.find(column);
        list.append(found != replaced.end() ? found->second : prefix + column);
    }
    return list.join(u',');
}

QString lineCopySql(const QString &target,
                    const QString &source,
                    const std::map<QString, QString> &replaced)
{
    // The target columns and the select list come from the same lineColumnNames order, so each
    // expression lands in its own column. Replacing CNT with "0", for example, copies every line
    // with CNT 0.
    return QStringLiteral("Insert into %1 (%2) select %3 from %4")
            .arg(target, lineColumnNames().join(u','), lineColumnsSelected(replaced), source);
}

} // namespace vela::schema
