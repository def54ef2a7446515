/*
 * Looks up what a material was ordered or bought for before, from the order lines
 * (DAT_JIKKOU_MEISAI) or the purchase lines (DAT_MEISAI03), and turns a chosen result into
 * whole-yen values for the sheet. Both queries return the same column names, so one row reader
 * serves both sources. searchPastPrices builds the SQL and parameters inside a given transaction;
 * findPastPrices wraps it in a read for callers holding only a connection.
 */
#include "pastprices.h"

#include "base/operation.h"
#include "db/likepattern.h"
#include "tools/japanesetext.h"

#include <cmath>

namespace vela::masters {

namespace {

// With the descending date order appended later, First 100 keeps the newest lines; the subselects
// add the job and supplier names, taking one row when several match.
const QString ordersSql = QStringLiteral(
        "select First 100 T_NAME01,T_NAME02,TAN,T_CD_2,K_NO,H_DATE,J_KAZU,M_KAZU,KIN_01,KIN_02,"
        "(select first 1 K_NAME1 from DAT_KOUJI K where K.K_NO=A.K_NO) as K_NAME1,"
        "(select first 1 T_NAME01 from MAS_SIIRE S where S.T_CD=A.T_CD_2) as S_NAME "
        "from DAT_JIKKOU_MEISAI A "
        "where E_DATE04 is null and H_DATE is not null ");

// Purchase columns are renamed to the order names, E_DATE as H_DATE among them, so the reader
// stays the same.
const QString purchasesSql = QStringLiteral(
        "select First 100 NAME01 as T_NAME01,NAME02 as T_NAME02,TANI as TAN,T_CD_2,K_NO,"
        "E_DATE as H_DATE,J_KAZU,M_KAZU,KIN_01,KIN_02,"
        "(select first 1 K_NAME1 from DAT_KOUJI K where K.K_NO=A.K_NO) as K_NAME1,"
        "(select first 1 T_NAME01 from MAS_SIIRE S where S.T_CD=A.T_CD_2) as S_NAME "
        "from DAT_MEISAI03 A "
        "where E_DATE04 is null and E_DATE is not null ");

// The key as typed, in half-width and in full-width form: three patterns on one column.
QString
keyCondition(const QString &column, const QString &key, const QString &name, db::Params &params)
{
    // Each call appends three parameters under name, name_H and name_F, so the name key and the
    // specification key need different names.
    params.emplace_back(name, db::likeContains(key));
    params.emplace_back(name + QStringLiteral("_H"), db::likeContains(tools::toHalfWidth(key)));
    params.emplace_back(name + QStringLiteral("_F"), db::likeContains(tools::toFullWidth(key)));
    // Column T_NAME01 with name NAME_KEY gives an or of three like tests on T_NAME01, each
    // followed by the escape clause in %5.
    return QStringLiteral("and (%1 like %2%5 or %1 like %3%5 or %1 like %4%5) ")
            .arg(column,
                 db::likeParameter(name),
                 db::likeParameter(name + QStringLiteral("_H")),
                 db::likeParameter(name + QStringLiteral("_F")),
                 db::likeEscape);
}

std::optional<qint64> yen(std::optional<double> value)
{
    // Non-finite values and magnitudes of 1e15 or more give none; otherwise llround turns 1234.5
    // into 1235.
    if (!value || !std::isfinite(*value) || std::fabs(*value) >= 1e15)
        return std::nullopt;
    return qint64(std::llround(*value));
}

} // namespace

std::vector<PastPrice> searchPastPrices(db::Transaction &estimate,
                                        PastPriceSource source,
                                        const QString &nameKey,
                                        const QString &specKey)
{
    const bool orders = source == PastPriceSource::Orders;
    const QString nameColumn = orders ? QStringLiteral("T_NAME01") : QStringLiteral("NAME01");
    const QString specColumn = orders ? QStringLiteral("T_NAME02") : QStringLiteral("NAME02");
    QString sql = orders ? ordersSql : purchasesSql;
    db::Params params;
    if (!nameKey.isEmpty())
        sql += keyCondition(nameColumn, nameKey, QStringLiteral("NAME_KEY"), params);
    // Without a specification key, orders are limited to lines with no specification, while
    // purchases take any specification.
    if (!specKey.isEmpty())
        sql += keyCondition(specColumn, specKey, QStringLiteral("SPEC_KEY"), params);
    else if (orders)
        sql += QStringLiteral("and (T_NAME02 is null) ");
    // Each source sorts by its own date column; for purchases that is E_DATE, which the select
    // list renames.
    sql += orders ? QStringLiteral("order by H_DATE desc") : QStringLiteral("order by E_DATE desc");

    std::vector<PastPrice> rows;
    estimate.forEachRow(sql, params, [&](const db::Row &row) {
        PastPrice p;
        p.name01 = row.textOrEmpty(QStringLiteral("T_NAME01"));
        p.name02 = row.textOrEmpty(QStringLiteral("T_NAME02"));
        p.tan = row.textOrEmpty(QStringLiteral("TAN"));
        p.quantity = row.real(QStringLiteral("J_KAZU"));
        p.kin01 = row.real(QStringLiteral("KIN_01"));
        p.kin02 = row.real(QStringLiteral("KIN_02"));
        p.jobName = row.textOrEmpty(QStringLiteral("K_NAME1"));
        p.supplierName = row.textOrEmpty(QStringLiteral("S_NAME"));
        p.date = row.date(QStringLiteral("H_DATE")).value_or(QDate());
        rows.push_back(p);
    });
    return rows;
}

std::optional<std::vector<PastPrice>> findPastPrices(db::Connection &estimate,
                                                     base::Messages &messages,
                                                     PastPriceSource source,
                                                     const QString &nameKey,
                                                     const QString &specKey)
{
    return base::read(estimate, messages, [&](db::Transaction &tx) {
        return searchPastPrices(tx, source, nameKey, specKey);
    });
}

PastPricePick pastPricePick(const PastPrice &row)
{
    // Only names, unit and the prices rounded to yen are passed on; quantity, job, supplier and
    // date are not.
    return {row.name01, row.name02, row.tan, yen(row.kin01), yen(row.kin02)};
}

QString workTypeLineMessage()
{
    return QStringLiteral("選択された行は工種の行です。");
}

} // namespace vela::masters
