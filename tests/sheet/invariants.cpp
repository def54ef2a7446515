/*
 * Test-side checks of the working line tree in M_2W, read as key-ordered Line values.
 * invariantViolations first asks the table for duplicate keys on each level, then builds parent
 * maps from the lines and checks each row's key shape, its parent and the form of subtotal rows.
 * rollUpViolations sums each lower sheet's ordinary lines and compares them with the parent row
 * that carries a roll-up mark. Both return one readable text per problem, so a QCOMPARE against an
 * empty list prints every problem found.
 */
#include "invariants.h"

#include "sheet/calculation.h"
#include "sheet/line.h"
#include "sheet/sheetdata.h"

#include <map>
#include <utility>
#include <vector>

namespace vela::test {

namespace {
using sheet::Line;

QString keyText(const sheet::LineKey &k)
{
    return QStringLiteral("(%1,%2,%3 CNT %4)").arg(k.l).arg(k.m).arg(k.s).arg(k.cnt);
}

std::vector<Line> allLines(db::Transaction &tx)
{
    // Ordered by the three level keys and then CNT, so the lines and any messages come out in
    // sheet order.
    std::vector<Line> lines;
    for (const db::Row &row :
         tx.query(QStringLiteral("select * from M_2W order by L_KUBUN,M_KUBUN,S_KUBUN,CNT")))
        lines.push_back(sheet::lineFromRow(row));
    return lines;
}

void reportDuplicates(db::Transaction &tx,
                      const QString &keys,
                      const QString &where,
                      const QString &what,
                      QStringList &out)
{
    // keys is a comma-separated column list pasted into both the select and the group by, then
    // split again to read each column of a duplicate group back. Each group with more than one row
    // becomes one message, and a null key column prints as 0.
    for (const db::Row &row :
         tx.query(QStringLiteral("select ") + keys
                  + QStringLiteral(",count(*) as N from M_2W where ") + where
                  + QStringLiteral(" group by ") + keys + QStringLiteral(" having count(*)>1"))) {
        QStringList parts;
        for (const QString &k : keys.split(u','))
            parts.append(QString::number(row.int64(k).value_or(0)));
        out.append(QStringLiteral("%1 %2 appears %3 times")
                           .arg(what, parts.join(u','))
                           .arg(*row.int64(QStringLiteral("N"))));
    }
}
} // namespace

QStringList invariantViolations(db::Transaction &tx)
{
    QStringList out;
    const std::vector<Line> lines = allLines(tx);
    reportDuplicates(tx,
                     QStringLiteral("L_KUBUN"),
                     QStringLiteral("L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0"),
                     QStringLiteral("summary key"),
                     out);
    reportDuplicates(tx,
                     QStringLiteral("L_KUBUN,M_KUBUN"),
                     QStringLiteral("M_KUBUN>0 and S_KUBUN=0"),
                     QStringLiteral("breakdown key"),
                     out);
    reportDuplicates(tx,
                     QStringLiteral("L_KUBUN,M_KUBUN,S_KUBUN"),
                     QStringLiteral("S_KUBUN>0"),
                     QStringLiteral("detail key"),
                     out);

    // Parents by key, with whether each is a subtotal row.
    std::map<qint64, bool> summaries;
    std::map<std::pair<qint64, qint64>, bool> breakdowns;
    // A later row with a repeated key overwrites the map entry; the queries above have already
    // reported such duplicates.
    for (const Line &line : lines) {
        if (line.key.m == 0 && line.key.s == 0)
            summaries[line.key.l] = line.isSubtotal();
        else if (line.key.m > 0 && line.key.s == 0)
            breakdowns[{line.key.l, line.key.m}] = line.isSubtotal();
    }

    for (const Line &line : lines) {
        const sheet::LineKey &k = line.key;
        // A key needs l ≥ 1, non-negative m and s, and s = 0 whenever m = 0. For example (1,0,2)
        // is reported and skipped, so no parent check is made for it.
        if (k.l <= 0 || k.m < 0 || k.s < 0 || (k.m == 0 && k.s != 0)) {
            out.append(QStringLiteral("row %1 has no valid key").arg(keyText(k)));
            continue;
        }
        if (k.m > 0 && k.s == 0) {
            const auto parent = summaries.find(k.l);
            if (parent == summaries.end())
                out.append(QStringLiteral("breakdown row %1 has no summary row").arg(keyText(k)));
            else if (parent->second)
                out.append(QStringLiteral("breakdown row %1 lies under a subtotal row")
                                   .arg(keyText(k)));
        } else if (k.s > 0) {
            const auto parent = breakdowns.find({k.l, k.m});
            if (parent == breakdowns.end())
                out.append(QStringLiteral("detail row %1 has no breakdown row").arg(keyText(k)));
            else if (parent->second)
                out.append(
                        QStringLiteral("detail row %1 lies under a subtotal row").arg(keyText(k)));
        }
        // On any level a subtotal row must hold both quantities at quantityScale and the unit 式.
        if (line.isSubtotal()
            && (line.mKazu != sheet::quantityScale || line.jKazu != sheet::quantityScale
                || line.tan != QStringLiteral("式")))
            out.append(QStringLiteral("subtotal row %1 is not quantity 1 式").arg(keyText(k)));
    }
    return out;
}

QStringList rollUpViolations(db::Transaction &tx)
{
    QStringList out;
    const std::vector<Line> lines = allLines(tx);
    // Lower-sheet totals of the ordinary rows, by parent: (l, 0) for a breakdown sheet,
    // (l, m) for a detail sheet.
    std::map<std::pair<qint64, qint64>, sheet::Totals> lowerTotals;
    for (const Line &line : lines) {
        // Summary rows (m = 0) and lines that are not ordinary add nothing to any lower-sheet
        // total.
        if (line.key.m == 0 || !line.isOrdinary())
            continue;
        // Breakdown rows total under (l, 0), the key a summary row (l,0,0) looks up; detail rows
        // total under (l, m), the key breakdown row (l,m,0) looks up. A missing amount counts as
        // 0.
        sheet::Totals &t = lowerTotals[{line.key.l, line.key.s > 0 ? line.key.m : 0}];
        t.estimate += line.kin04.value_or(0);
        t.budget += line.kin03.value_or(0);
    }
    for (const Line &line : lines) {
        const qint64 account = line.kamoku.value_or(0);
        if (account != sheet::summaryRollUp && account != sheet::breakdownRollUp)
            continue;
        const sheet::LineKey &k = line.key;
        const bool summary = k.m == 0 && k.s == 0;
        const bool breakdown = k.m > 0 && k.s == 0;
        // summaryRollUp is allowed only on a summary row and breakdownRollUp only on a breakdown
        // row; a mark on the wrong level is reported without comparing figures.
        if ((account == sheet::summaryRollUp && !summary)
            || (account == sheet::breakdownRollUp && !breakdown)) {
            out.append(QStringLiteral("row %1 carries roll-up mark %2 on the wrong level")
                               .arg(keyText(k))
                               .arg(account));
            continue;
        }
        const auto found = lowerTotals.find({k.l, k.m});
        if (found == lowerTotals.end()) {
            out.append(QStringLiteral("rolled-up row %1 has no lower sheet").arg(keyText(k)));
            continue;
        }
        const sheet::Totals &totals = found->second;
        // Stored price and cost must equal the lower totals themselves, and the amounts must be
        // quantity × those totals. For example 1 式 over a total of 3,500 gives 3,500.
        const qint64 estimate = sheet::lineAmount(line.mKazu, totals.estimate, false);
        const qint64 budget = sheet::lineAmount(line.jKazu, totals.budget, false);
        // A null stored figure compares unequal to any total and is printed as −1 in the message.
        if (line.kin02 != totals.estimate || line.kin01 != totals.budget || line.kin04 != estimate
            || line.kin03 != budget)
            out.append(QStringLiteral("rolled-up row %1 holds price %2, cost %3, amounts %4/%5; "
                                      "its lower sheet totals %6/%7")
                               .arg(keyText(k))
                               .arg(line.kin02.value_or(-1))
                               .arg(line.kin01.value_or(-1))
                               .arg(line.kin04.value_or(-1))
                               .arg(line.kin03.value_or(-1))
                               .arg(totals.estimate)
                               .arg(totals.budget));
    }
    return out;
}

QString lineTreeProblems(db::Transaction &tx)
{
    return invariantViolations(tx).join(QStringLiteral("; "));
}

} // namespace vela::test
