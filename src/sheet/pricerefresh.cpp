/*
 * Brings the unit prices, and from the material master the costs, of the working M_2W lines up to
 * date by matching name, specification and unit against a price source. readMasterPrices or
 * readEstimatePrices builds a PriceList keyed by priceKey, merging source rows that the database
 * grouped apart. applyPrices then rewrites the matching lines' prices and amounts and rolls the
 * estimate up. refreshFromMaster and refreshFromEstimate ask first, read the source in its own
 * transaction on the estimate connection, and only then open the write on the working set.
 */
#include "pricerefresh.h"

#include "calculation.h"
#include "line.h"
#include "rollup.h"
#include "workingsheets.h"

#include "base/operation.h"

#include <cmath>

namespace vela::sheet {

namespace {

// Grouped by the database, so that materials sharing a key in its comparison arrive once;
// empty and NULL texts still arrive as two groups and are merged here.
const QString masterPricesSql = QStringLiteral(
        "select NAME01,NAME02,TANI,max(KIN_02) as KIN_02,max(KIN_01) as KIN_01 from MAS_BUZAI "
        "where E_DATE04 is null group by NAME01,NAME02,TANI");

// Only the active lines (no E_DATE04) of the chosen estimate, with an account below 990 or none;
// only the price is read.
const QString estimatePricesSql
        = QStringLiteral("select NAME01,NAME02,TAN,max(KIN_02) as KIN_02 from DAT_MITUMORI_M "
                         "where M_NO=:M_NO and (KAMOKU<990 or KAMOKU is null) and E_DATE04 is null "
                         "group by NAME01,NAME02,TAN");

// The lines a refresh may change.
const QString refreshedLinesSql = QStringLiteral(
        "select * from M_2W where (KAMOKU<990 or KAMOKU is null) and COALESCE(KU_S_KETA,0)>=0");

// Only the four price and amount columns are written, each row found by its full key.
const QString lineUpdateSql = QStringLiteral(
        "UPDATE M_2W set KIN_02=:KIN_02,KIN_01=:KIN_01,KIN_04=:KIN_04,KIN_03=:KIN_03 "
        "where L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN=:S_KUBUN and CNT=:CNT");

// Drops trailing blanks only, so leading ones stay, and turns an empty or all-blank text into none
// so that it matches NULL. Example: "AB  " gives "AB"; "   " and "" give none.
std::optional<QString> matchText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    qsizetype end = text->size();
    while (end > 0 && text->at(end - 1) == u' ')
        --end;
    if (end == 0)
        return std::nullopt;
    return text->left(end);
}

// MAS_BUZAI keeps its prices as floating-point numbers of whole yen.
std::optional<qint64> masterYen(const db::Row &row, const QString &column)
{
    const auto value = row.real(column);
    // A NULL, infinite or NaN value, or one of size 1e15 or more, gives none rather than an
    // out-of-range conversion; llround rounds halves away from zero, so 1200.5 becomes 1201.
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 1e15)
        return std::nullopt;
    return qint64(std::llround(*value));
}

std::optional<qint64> higher(std::optional<qint64> a, std::optional<qint64> b)
{
    // An empty side never wins; the result is none only when both are none.
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

void take(PriceList &list, const PriceKey &key, const SourcePrice &found)
{
    // The first row of a key creates an entry with neither figure. Each later row can only raise
    // the price and the cost, each on its own, so one key may take its price from one row and its
    // cost from another.
    SourcePrice &entry = list[key];
    entry.price = higher(entry.price, found.price);
    entry.cost = higher(entry.cost, found.cost);
}

} // namespace

PriceKey priceKey(const std::optional<QString> &name01,
                  const std::optional<QString> &name02,
                  const std::optional<QString> &unit)
{
    return {matchText(name01), matchText(name02), matchText(unit)};
}

PriceList readMasterPrices(db::Transaction &estimate)
{
    PriceList list;
    estimate.forEachRow(masterPricesSql, {}, [&](const db::Row &row) {
        take(list,
             priceKey(row.text(QStringLiteral("NAME01")),
                      row.text(QStringLiteral("NAME02")),
                      row.text(QStringLiteral("TANI"))),
             {masterYen(row, QStringLiteral("KIN_02")), masterYen(row, QStringLiteral("KIN_01"))});
    });
    return list;
}

PriceList readEstimatePrices(db::Transaction &estimate, qint64 number)
{
    PriceList list;
    estimate.forEachRow(
            estimatePricesSql, {{QStringLiteral("M_NO"), number}}, [&](const db::Row &row) {
                take(list,
                     priceKey(row.text(QStringLiteral("NAME01")),
                              row.text(QStringLiteral("NAME02")),
                              row.text(QStringLiteral("TAN"))),
                     {row.int64(QStringLiteral("KIN_02")), std::nullopt});
            });
    return list;
}

QString latestPricesQuestion()
{
    return QStringLiteral("最新の部材マスター単価及び原価を取り込みますか？");
}

QString pastPricesQuestion()
{
    return QStringLiteral("過去の見積単価を取り込みますか？");
}

int applyPrices(db::Transaction &work, const PriceList &prices, PriceSourceKind kind)
{
    std::vector<Line> changed;
    work.forEachRow(refreshedLinesSql, {}, [&](const db::Row &row) {
        Line line = lineFromRow(row);
        const auto found = prices.find(priceKey(line.name01, line.name02, line.tan));
        if (found == prices.end())
            return;
        // A missing figure counts as 0 in the tests below.
        const qint64 price = found->second.price.value_or(0);
        const qint64 cost = found->second.cost.value_or(0);
        const Line before = line;
        // Example: a master entry with price 0 and cost 800 sets the price to 0 and the cost to
        // 800, while price 0 with cost 0 leaves the line alone.
        if (kind == PriceSourceKind::Master) {
            if (price == 0 && cost == 0)
                return;
            line.kin02 = price;
            line.kin01 = cost;
        } else {
            if (price == 0)
                return;
            line.kin02 = price;
        }
        // The amounts follow the new figures as the row calculation works them out.
        line.kin03 = lineAmount(line.jKazu, line.kin01, line.isPercentage());
        line.kin04 = lineAmount(line.mKazu, line.kin02, line.isPercentage());
        // A line whose four figures come out unchanged is neither written nor counted, so the
        // result counts only real changes.
        if (line.kin01 != before.kin01 || line.kin02 != before.kin02 || line.kin03 != before.kin03
            || line.kin04 != before.kin04)
            changed.push_back(line);
    });
    // The writes come after the read loop has finished, so M_2W is not changed while its rows are
    // still being read.
    if (!changed.empty()) {
        db::Statement update = work.prepare(lineUpdateSql);
        for (const Line &line : changed) {
            update.bind(keyParams(line.key));
            update.bind(QStringLiteral("KIN_02"), line.kin02);
            update.bind(QStringLiteral("KIN_01"), line.kin01);
            update.bind(QStringLiteral("KIN_04"), line.kin04);
            update.bind(QStringLiteral("KIN_03"), line.kin03);
            update.execute();
        }
    }
    // The roll-up runs even when no line changed.
    rollUpEstimate(work);
    return int(changed.size());
}

namespace {

bool refreshFrom(WorkingSheets &sheets,
                 db::Connection &estimate,
                 PriceSourceKind kind,
                 const std::function<PriceList(db::Transaction &)> &read)
{
    // The source is read before the working set's write opens, so a failed read returns false with
    // the working set untouched.
    const std::optional<PriceList> prices = base::read(estimate, sheets.messages(), read);
    if (!prices)
        return false;
    // The count from applyPrices is dropped; the result says only whether the write succeeded.
    return sheets.write([&](db::Transaction &work) { applyPrices(work, *prices, kind); });
}

} // namespace

bool refreshFromMaster(WorkingSheets &sheets, db::Connection &estimate)
{
    if (!sheets.messages().ask(latestPricesQuestion()))
        return false;
    return refreshFrom(sheets, estimate, PriceSourceKind::Master, readMasterPrices);
}

bool refreshFromEstimate(WorkingSheets &sheets,
                         db::Connection &estimate,
                         const EstimateChooser &choose)
{
    if (!sheets.messages().ask(pastPricesQuestion()))
        return false;
    const std::optional<qint64> number = choose();
    // A cancelled choice, or an estimate number of 0 or below, ends here with false after the
    // question was answered yes.
    if (!number || *number <= 0)
        return false;
    return refreshFrom(sheets,
                       estimate,
                       PriceSourceKind::RegisteredEstimate,
                       [number](db::Transaction &tx) { return readEstimatePrices(tx, *number); });
}

} // namespace vela::sheet
