#include "rebuild.h"

#include "schema/tablelayouts.h"

#include <map>
#include <set>

namespace vela::sheet {

namespace {

// The select list that copies a row of M_2W aliased D with the given columns replaced.
QString lineColumns(const std::map<QString, QString> &replaced)
{
    return schema::lineColumnsSelected(replaced, QStringLiteral("D."));
}

} // namespace

void rebuild(db::Transaction &tx, const std::function<void(int, int)> &progress)
{
    tx.exec(QStringLiteral("delete from M_2X2"));
    tx.exec(QStringLiteral("delete from M_2X"));
    // The new numbers are worked out on the key columns alone (N), and each row is copied
    // into M_2X once, found again by its record key. (DAT_MITUMORI_M of this database is the
    // copy last registered or loaded, which 復旧 restores: editing leaves it alone.)
    const QString into = QStringLiteral("Insert into M_2X (") + schema::lineColumnNames().join(u',')
                         + QStringLiteral(") select ");
    const QString row = QStringLiteral(" join M_2W D on D.RDB$DB_KEY=N.K");

    // Work types numbered in sheet order.
    tx.exec(into
            + lineColumns({{QStringLiteral("CNT"), QStringLiteral("N.N")},
                           {QStringLiteral("L_KUBUN"), QStringLiteral("N.N")}})
            + QStringLiteral(" from (select RDB$DB_KEY as K,row_number() over (order by CNT,"
                             "L_KUBUN) as N from M_2W where L_KUBUN>0 and M_KUBUN=0 and "
                             "S_KUBUN=0) N")
            + row);
    // Then, per work type, its breakdown lines and their details. A work type number that
    // stands on two summary rows keeps its lines once, under the first of them.
    db::Statement breakdown = tx.prepare(
            into
            + lineColumns({{QStringLiteral("CNT"), QStringLiteral("N.N")},
                           {QStringLiteral("L_KUBUN"), QStringLiteral("CAST(:NEW_L AS INTEGER)")},
                           {QStringLiteral("M_KUBUN"), QStringLiteral("N.N")}})
            + QStringLiteral(" from (select RDB$DB_KEY as K,row_number() over (order by CNT,"
                             "M_KUBUN) as N from M_2W where L_KUBUN=:OLD_L and M_KUBUN>0 and "
                             "S_KUBUN=0) N")
            + row);
    db::Statement details = tx.prepare(
            into
            + lineColumns({{QStringLiteral("CNT"), QStringLiteral("N.N")},
                           {QStringLiteral("L_KUBUN"), QStringLiteral("CAST(:NEW_L AS INTEGER)")},
                           {QStringLiteral("M_KUBUN"), QStringLiteral("B.NEW_M")},
                           {QStringLiteral("S_KUBUN"), QStringLiteral("N.N")}})
            + QStringLiteral(" from (select RDB$DB_KEY as K,M_KUBUN as OLD_M,row_number() over "
                             "(partition by M_KUBUN order by CNT,S_KUBUN) as N from M_2W where "
                             "L_KUBUN=:OLD_L and M_KUBUN>0 and S_KUBUN>0) N join (select OLD_M,"
                             "min(NEW_M) as NEW_M from (select M_KUBUN as OLD_M,row_number() "
                             "over (order by CNT,M_KUBUN) as NEW_M from M_2W where "
                             "L_KUBUN=:OLD_L and M_KUBUN>0 and S_KUBUN=0) group by OLD_M) B "
                             "on B.OLD_M=N.OLD_M")
            + row);
    const std::vector<db::Row> workTypes
            = tx.query(QStringLiteral("select L_KUBUN from M_2W where L_KUBUN>0 and M_KUBUN=0 "
                                      "and S_KUBUN=0 order by CNT,L_KUBUN"));
    std::set<qint64> done;
    const int total = int(workTypes.size());
    for (int i = 0; i < total; ++i) {
        const qint64 oldL = workTypes[size_t(i)].int64(QStringLiteral("L_KUBUN")).value_or(0);
        if (done.insert(oldL).second) {
            const db::Params numbers
                    = {{QStringLiteral("NEW_L"), qint64(i + 1)}, {QStringLiteral("OLD_L"), oldL}};
            breakdown.bind(numbers);
            breakdown.execute();
            details.bind(numbers);
            details.execute();
        }
        progress(i + 1, total);
    }
    tx.exec(QStringLiteral("delete from M_2W"));
    tx.exec(schema::lineCopySql(QStringLiteral("M_2W"), QStringLiteral("M_2X")));
    tx.exec(QStringLiteral("delete from M_2X"));
}

} // namespace vela::sheet
