/*
 * Fills a separate test database with registered estimates for the reading tests. The constructor
 * creates only DAT_MITUMORI_H and DAT_MITUMORI_M, picked out of the schema's DDL by their CREATE
 * TABLE text, and commits them. It then inserts five headers from a table of values and the lines
 * that registeredLines() returns. Line rows go through one insert whose columns are the names
 * sheet::lineParams gives for a default Line, and headers and lines are committed together.
 */
#include "registeredestimates.h"

#include "schema/estimatedatabase.h"

namespace vela::test {

namespace {

// Builds a line of estimate 1 with key {l, m, s, cnt}, the given name and KAMOKU; every other
// field keeps its default.
sheet::Line line(qint64 l, qint64 m, qint64 s, qint64 cnt, const QString &name, qint64 account)
{
    sheet::Line line;
    line.key = {l, m, s, cnt};
    line.mNo = 1;
    line.name01 = name;
    line.kamoku = account;
    return line;
}

} // namespace

std::vector<sheet::Line> registeredLines()
{
    // The one line with every copied column set, so a test can see each value come through.
    sheet::Line scaffold = line(1, 1, 0, 1, QStringLiteral("足場"), 9998);
    scaffold.name02 = QStringLiteral("枠組足場 W600");
    scaffold.name03 = QStringLiteral("外周");
    scaffold.blKubun = 3;
    scaffold.bmKubun = 4;
    scaffold.bsKubun = 5;
    scaffold.bCd = QStringLiteral("A-1");
    scaffold.tan = QStringLiteral("㎡");
    scaffold.mKazu = 123456; // 12.3456
    scaffold.jKazu = 120001; // 12.0001
    scaffold.keisan1 = QStringLiteral("3*4.1152");
    scaffold.keisan2 = QStringLiteral("12.0001");
    scaffold.kin01 = 1200;
    scaffold.kin02 = 1500;
    scaffold.kin03 = 14400;
    scaffold.kin04 = 18518;
    scaffold.sCd = 12;
    // The only line with eDate04 set; the header file lists it as deleted.
    sheet::Line removed = line(1, 3, 0, 3, QStringLiteral("撤去"), 1);
    removed.eDate04 = QDate(2026, 6, 1);
    return {line(1, 0, 0, 1, QStringLiteral("仮設工事"), 9999),
            line(2, 0, 0, 2, QStringLiteral("諸経費"), 0),
            scaffold,
            line(1, 2, 0, 2, QStringLiteral("養生"), 1),
            removed,
            line(1, 1, 1, 1, QStringLiteral("単管"), 1)};
}

RegisteredEstimates::RegisteredEstimates()
{
    db::Transaction tx(connection());
    // Only the two registered tables are created: each DDL statement is matched on its CREATE
    // TABLE text, and the rest are skipped.
    for (const QString &ddl : schema::estimateDatabaseDdl())
        if (ddl.contains(QStringLiteral("TABLE DAT_MITUMORI_H ("))
            || ddl.contains(QStringLiteral("TABLE DAT_MITUMORI_M (")))
            tx.exec(ddl);
    tx.commit();

    // Filled in a second transaction, after the tables have been committed.
    db::Transaction fill(connection());
    db::Statement insert = fill.prepare(QStringLiteral(
            "insert into DAT_MITUMORI_H (M_NO,MITU_KU,NAME01,NAME02,NAME03,CD_SITEN,T_CD,"
            "TANTOU_CD1,TANTOU_CD2,E_DATE03,KIN_01,KIN_02,KIN_05) values (:M_NO,:MITU_KU,"
            ":NAME01,:NAME02,:NAME03,:CD_SITEN,:T_CD,:TANTOU_CD1,:TANTOU_CD2,:E_DATE03,:KIN_01,"
            ":KIN_02,:KIN_05)"));
    struct Header
    {
        qint64 number;
        // Optional, so estimate 1 can be written without a status.
        std::optional<qint64> status;
        QString customer, job;
        QDate date;
        qint64 estimate, discount, budget;
    };
    const std::vector<Header> headers = {
            {1,
             std::nullopt,
             QStringLiteral("山田 太郎"),
             QStringLiteral("邸新築工事"),
             {2026, 1, 10},
             900,
             0,
             100},
            {2,
             0,
             QStringLiteral("青葉建設"),
             QStringLiteral("倉庫改修工事"),
             {2026, 2, 10},
             500,
             0,
             450},
            {3,
             1,
             QStringLiteral("O'Brien"),
             QStringLiteral("店舗内装工事"),
             {2026, 3, 10},
             700,
             100,
             100},
            {4,
             -1,
             QStringLiteral("青葉建設"),
             QStringLiteral("外構工事"),
             {2026, 4, 10},
             300,
             0,
             0},
            {5,
             -2,
             QStringLiteral("緑町商会"),
             QStringLiteral("事務所改修工事"),
             {2026, 5, 10},
             800,
             0,
             790},
    };
    for (const Header &h : headers) {
        // Columns that Header lacks are derived from the number. For № 3 they are NAME03 横浜市3,
        // CD_SITEN 3 % 2 + 1 = 2, T_CD 30, TANTOU_CD1 23 and TANTOU_CD2 33.
        insert.bind({{QStringLiteral("M_NO"), h.number},
                     {QStringLiteral("MITU_KU"), h.status},
                     {QStringLiteral("NAME01"), h.customer},
                     {QStringLiteral("NAME02"), h.job},
                     {QStringLiteral("NAME03"), QStringLiteral("横浜市%1").arg(h.number)},
                     {QStringLiteral("CD_SITEN"), h.number % 2 + 1},
                     {QStringLiteral("T_CD"), h.number * 10},
                     {QStringLiteral("TANTOU_CD1"), h.number + 20},
                     {QStringLiteral("TANTOU_CD2"), h.number + 30},
                     {QStringLiteral("E_DATE03"), h.date},
                     {QStringLiteral("KIN_01"), h.estimate},
                     {QStringLiteral("KIN_02"), h.discount},
                     {QStringLiteral("KIN_05"), h.budget}});
        insert.execute();
    }

    QStringList columns, values;
    // A default Line yields the full set of parameter names, so each later bind of lineParams
    // supplies the same names as the columns and placeholders built here.
    for (const auto &[name, value] : sheet::lineParams(sheet::Line{})) {
        columns.append(name);
        values.append(u':' + name);
    }
    db::Statement lineInsert
            = fill.prepare(QStringLiteral("insert into DAT_MITUMORI_M (") + columns.join(u',')
                           + QStringLiteral(") values (") + values.join(u',') + u')');
    for (const sheet::Line &l : registeredLines())
        lineInsert.bind(sheet::lineParams(l)).execute();
    // The same keys under another estimate must not show.
    sheet::Line other = registeredLines().front();
    // A copy of the first line, so only M_NO and the name differ from a row of estimate 1.
    other.mNo = 2;
    other.name01 = QStringLiteral("別見積の行");
    lineInsert.bind(sheet::lineParams(other)).execute();
    fill.commit();
}

} // namespace vela::test
