/*
 * Turns the local print copy into what the print program lays out. readPrintCopy reads one
 * estimate's header and lines from the work transaction, and lineTree nests the lines into
 * summary, breakdown and detail levels by their l, m and s keys. readOffice and staffSealFile look
 * up the branch master and staff master in the estimate transaction, and personInCharge picks the
 * staff code for that lookup. Every function works inside a transaction the caller has already
 * opened and does not commit it.
 */
#include "printdata.h"

#include "base/usererror.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace vela::output {

namespace {

// Orders lines by cnt, the sheet order.
bool byOrder(const sheet::Line &a, const sheet::Line &b)
{
    return a.key.cnt < b.key.cnt;
}

// A missing or null column reads as an empty string, and surrounding spaces are dropped.
QString textOf(const db::Row &row, const char *column)
{
    return row.text(QLatin1String(column)).value_or(QString()).trimmed();
}

} // namespace

std::vector<PrintNode> lineTree(std::vector<sheet::Line> lines)
{
    // The sort is stable, so lines with equal cnt keep their read order. The grouping below keeps
    // push order, so every group ends up in sheet order.
    std::stable_sort(lines.begin(), lines.end(), byOrder);
    std::vector<PrintNode> summary;
    std::map<qint64, std::vector<sheet::Line>> breakdowns;
    std::map<std::pair<qint64, qint64>, std::vector<sheet::Line>> details;
    for (sheet::Line &line : lines) {
        const sheet::LineKey &k = line.key;
        // Lines with no work type (l of 0 or less) or a negative key fit nowhere in the tree and
        // are dropped.
        if (k.l <= 0 || k.m < 0 || k.s < 0)
            continue;
        // For example, key (3,0,0) is a summary row, (3,2,0) is breakdown 2 under work type 3, and
        // (3,2,5) is a detail under that breakdown. A key such as (3,0,5), with m of 0 and s above
        // 0, matches no branch and is dropped.
        if (k.m == 0 && k.s == 0)
            summary.push_back({std::move(line), {}});
        else if (k.m > 0 && k.s == 0)
            breakdowns[k.l].push_back(std::move(line));
        else if (k.m > 0)
            details[{k.l, k.m}].push_back(std::move(line));
    }
    std::set<qint64> placedWorkTypes;
    for (PrintNode &workType : summary) {
        const qint64 l = workType.line.key.l;
        // A second summary row with the same l stays in the result but gets no lower lines. The
        // first row has already taken them.
        if (!placedWorkTypes.insert(l).second)
            continue;
        std::set<qint64> placedBreakdowns;
        // operator[] adds an empty entry for a work type with no breakdowns, so the loop simply
        // does nothing.
        for (sheet::Line &line : breakdowns[l]) {
            PrintNode node{std::move(line), {}};
            const qint64 m = node.line.key.m;
            // A repeated breakdown m is still listed, but without details, since they were moved
            // under its first occurrence.
            if (placedBreakdowns.insert(m).second) {
                for (sheet::Line &detail : details[{l, m}])
                    node.lower.push_back({std::move(detail), {}});
            }
            workType.lower.push_back(std::move(node));
        }
    }
    return summary;
}

PrintEstimate readPrintCopy(db::Transaction &work, qint64 number)
{
    const db::Params key = {{QStringLiteral("M_NO"), number}};
    const auto header = work.queryOptional(QStringLiteral("select first 1 * from DAT_MITUMORI_H "
                                                          "where M_NO=:M_NO"),
                                           key);
    if (!header)
        throw base::UserError(
                QStringLiteral("見積番号 %1 の印刷データがありません。見積画面または見積一覧から"
                               "印刷し直してください。")
                        .arg(number));
    PrintEstimate estimate;
    estimate.header = sheet::coverFromRow(*header);
    std::vector<sheet::Line> lines;
    work.forEachRow(QStringLiteral("select * from DAT_MITUMORI_M where M_NO=:M_NO"),
                    key,
                    [&lines](const db::Row &row) { lines.push_back(sheet::lineFromRow(row)); });
    // The header is required, but an estimate with no lines still yields an empty summary.
    estimate.summary = lineTree(std::move(lines));
    return estimate;
}

Office readOffice(db::Transaction &estimate, qint64 branchCode, const QString &company)
{
    Office office;
    office.company = company.trimmed();
    auto row = estimate.queryOptional(QStringLiteral("select first 1 * from LOOK_SITEN "
                                                     "where CD=:CD"),
                                      {{QStringLiteral("CD"), branchCode}});
    // An unknown branch code falls back to the lowest CD in the master.
    if (!row)
        row = estimate.queryOptional(QStringLiteral("select first 1 * from LOOK_SITEN "
                                                    "order by CD"));
    // With an empty branch master, only the company name is filled.
    if (!row)
        return office;
    office.branch = textOf(*row, "NAME");
    office.zip = textOf(*row, "ZIP");
    office.address1 = textOf(*row, "ADD1");
    office.address2 = textOf(*row, "ADD2");
    office.tel = textOf(*row, "TEL");
    office.fax = textOf(*row, "FAX");
    return office;
}

StaffMember personInCharge(const sheet::CoverHeader &header)
{
    // staff2 wins over staff1 whenever both are positive.
    if (header.staff2 > 0)
        return {header.staff2, header.names[7].trimmed()};
    if (header.staff1 > 0)
        return {header.staff1, header.names[6].trimmed()};
    return {};
}

QString staffSealFile(db::Transaction &estimate, qint64 staffCode)
{
    if (staffCode <= 0)
        return {};
    const auto row = estimate.queryOptional(QStringLiteral("select first 1 INKAN from MAS_SYAIN "
                                                           "where CD=:CD"),
                                            {{QStringLiteral("CD"), staffCode}});
    // An unknown staff code gives an empty file name, the same as no code.
    return row ? textOf(*row, "INKAN") : QString();
}

} // namespace vela::output
