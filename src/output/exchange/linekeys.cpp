/*
 * Checks that the working lines in M_2W form one tree of sheets, and finds the line that breaks
 * it. treeFault runs four queries in a fixed order and returns the first fault as a TreeFault.
 * TreeFault::matches then lets a caller that reads the file again pick out the line the fault
 * names, comparing either the three keys or, for a CNT fault, the sheet and CNT.
 */
#include "linekeys.h"

#include "linetext.h"

namespace vela::output {

namespace {

// A column that is absent or null reads as 0, so such a line matches keys of 0.
qint64 integer(const db::Params &row, const char *column)
{
    return integerOf(row, QLatin1StringView(column)).value_or(0);
}

// Zero parts after L are left out: keyText(3) gives "3", keyText(3, 2) gives "3-2" and keyText(3,
// 2, 5) gives "3-2-5".
QString keyText(qint64 l, qint64 m = 0, qint64 s = 0)
{
    QString text = QString::number(l);
    if (m > 0)
        text += u'-' + QString::number(m);
    if (s > 0)
        text += u'-' + QString::number(s);
    return text;
}

// Which sheet a line is on: the summary sheet (0, 0), the breakdown sheet of a work type (L, 0)
// or the detail sheet of a breakdown line (L, M).
std::pair<qint64, qint64> sheetOf(qint64 l, qint64 m, qint64 s)
{
    // Example: (3, 2, 5) is on sheet (3, 2), (3, 2, 0) on sheet (3, 0) and (3, 0, 0) on sheet (0,
    // 0).
    if (s > 0)
        return {l, m};
    if (m > 0)
        return {l, 0};
    return {0, 0};
}

qint64 at(const db::Row &row, const char *column)
{
    return row.int64(QLatin1String(column)).value_or(0);
}

} // namespace

bool TreeFault::matches(const db::Params &row) const
{
    const qint64 rowL = integer(row, "L_KUBUN");
    const qint64 rowM = integer(row, "M_KUBUN");
    const qint64 rowS = integer(row, "S_KUBUN");
    // A CNT fault names a sheet and a CNT rather than one line's keys, so the line is found by its
    // sheet, which must agree with the grouping of the CNT query in treeFault.
    if (cnt)
        return sheetOf(rowL, rowM, rowS) == sheetOf(l, m, s) && integer(row, "CNT") == *cnt;
    return rowL == l && rowM == m && rowS == s;
}

std::optional<TreeFault> treeFault(db::Transaction &tx)
{
    // Duplicate keys are checked first; occurrence 2 points at the second of the two lines with
    // that key.
    if (const auto twice
        = tx.queryOptional(QStringLiteral("select first 1 L_KUBUN, M_KUBUN, S_KUBUN from "
                                          "M_2W group by L_KUBUN, M_KUBUN, S_KUBUN "
                                          "having count(*) > 1"))) {
        const qint64 l = at(*twice, "L_KUBUN"), m = at(*twice, "M_KUBUN"),
                     s = at(*twice, "S_KUBUN");
        return TreeFault{l,
                         m,
                         s,
                         {},
                         2,
                         QStringLiteral("区分 %1 の行が二つあります。").arg(keyText(l, m, s))};
    }
    // A breakdown line (M above 0, S 0) needs the summary line (L, 0, 0) of its work type.
    if (const auto orphan
        = tx.queryOptional(QStringLiteral("select first 1 c.L_KUBUN, c.M_KUBUN, "
                                          "c.S_KUBUN from M_2W c where c.M_KUBUN > 0 "
                                          "and c.S_KUBUN = 0 and not exists (select 1 "
                                          "from M_2W p where p.L_KUBUN = c.L_KUBUN and "
                                          "p.M_KUBUN = 0 and p.S_KUBUN = 0)"))) {
        const qint64 l = at(*orphan, "L_KUBUN"), m = at(*orphan, "M_KUBUN");
        return TreeFault{
                l,
                m,
                0,
                {},
                1,
                QStringLiteral("内訳書の行（区分 %1）の集計表の行（区分 %2）がありません。")
                        .arg(keyText(l, m), keyText(l))};
    }
    // A detail line (S above 0) needs its breakdown line (L, M, 0). The duplicate check has
    // already passed here, so the keys reported name one line each.
    if (const auto orphan
        = tx.queryOptional(QStringLiteral("select first 1 c.L_KUBUN, c.M_KUBUN, "
                                          "c.S_KUBUN from M_2W c where c.S_KUBUN > 0 "
                                          "and not exists (select 1 from M_2W p where "
                                          "p.L_KUBUN = c.L_KUBUN and p.M_KUBUN = "
                                          "c.M_KUBUN and p.S_KUBUN = 0)"))) {
        const qint64 l = at(*orphan, "L_KUBUN"), m = at(*orphan, "M_KUBUN"),
                     s = at(*orphan, "S_KUBUN");
        return TreeFault{
                l,
                m,
                s,
                {},
                1,
                QStringLiteral("明細書の行（区分 %1）の内訳書の行（区分 %2）がありません。")
                        .arg(keyText(l, m, s), keyText(l, m))};
    }
    // The sheets are read in the order of CNT: within one sheet no two lines share one.
    if (const auto twice = tx.queryOptional(
                QStringLiteral("select first 1 max(L_KUBUN) as L_KUBUN, max(M_KUBUN) as M_KUBUN, "
                               "max(S_KUBUN) as S_KUBUN, CNT from M_2W group by case when M_KUBUN "
                               "= 0 then 0 else L_KUBUN end, case when S_KUBUN = 0 then 0 else "
                               "M_KUBUN end, CNT having count(*) > 1"))) {
        // The reported keys are maxima within the group, not necessarily those of one line;
        // matches reads from them only the sheet, together with CNT.
        const qint64 cnt = at(*twice, "CNT");
        return TreeFault{
                at(*twice, "L_KUBUN"),
                at(*twice, "M_KUBUN"),
                at(*twice, "S_KUBUN"),
                cnt,
                2,
                QStringLiteral("同じシートに並び順（CNT）%1 の行が二つあります。").arg(cnt)};
    }
    // None of the four queries found a row.
    return std::nullopt;
}

} // namespace vela::output
