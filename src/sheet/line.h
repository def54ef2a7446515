#pragma once

#include "db/row.h"
#include "db/statement.h"

#include <QDate>
#include <QString>

#include <optional>

namespace vela::sheet {

// The three sheets of an estimate, one level of the line tree each.
enum class Level {
    Summary = 1,   // 集計表: one row per work type
    Breakdown = 2, // 内訳書: the lines of one work type
    Detail = 3,    // 明細書: the lines of one breakdown line
};

// Quantities are NUMERIC(18,4); they travel as integers of ten-thousandths.
constexpr qint64 quantityScale = 10000;

// Reserved account codes (科目) of parent rows.
constexpr qint64 summaryRollUp = 9999;
constexpr qint64 breakdownRollUp = 9998;
constexpr qint64 compositeAccount = 777;
// KU_S_KETA of a subtotal row (小計行) and of a composite material's component line.
constexpr qint64 subtotalRowKind = -999;
constexpr qint64 compositeComponentKind = 4;

// What the page buttons look for in NAME02 before going down from a row.
QString subtotalCaption();
// NAME01 and NAME02 of a subtotal row as its insertion writes them.
QString subtotalRuleText();
QString subtotalLabelText();

// Where a line sits: (L_KUBUN, M_KUBUN, S_KUBUN) names it, CNT orders it within its sheet.
struct LineKey
{
    qint64 l = 0;
    qint64 m = 0;
    qint64 s = 0;
    qint64 cnt = 0;

    Level level() const
    {
        return s > 0 ? Level::Detail : m > 0 ? Level::Breakdown : Level::Summary;
    }
    friend bool operator==(const LineKey &, const LineKey &) = default;
};

// One row of the working table M_2W, every column of it.
struct Line
{
    LineKey key;
    std::optional<qint64> mNo;
    std::optional<qint64> blKubun, bmKubun, bsKubun;
    std::optional<qint64> sKeta;
    std::optional<QString> name01, name02, name03;
    std::optional<QString> bCd;
    std::optional<QString> tan;
    std::optional<qint64> jKazu, mKazu; // at quantityScale
    std::optional<qint64> kin01, kin02, kin03, kin04, kin05, kin06;
    std::optional<qint64> gMode;
    std::optional<qint64> kamoku;
    std::optional<qint64> sCd;
    std::optional<QString> keisan1, keisan2;
    std::optional<qint64> kuSKeta;
    std::optional<qint64> kuTax, kuTaxK;
    std::optional<QString> sName;
    std::optional<QDate> eDate01, eDate02, eDate03, eDate04;
    std::optional<QString> pcName;

    bool isSubtotal() const { return kuSKeta.value_or(0) < 0; }
    // Takes part in roll-ups and group sums (component lines and subtotal rows do not).
    bool isOrdinary() const { return kuSKeta.value_or(0) == 0; }
    // 確認日 or 変更日 set: quantities, prices, account and supplier stay as they are.
    bool isLocked() const { return eDate02.has_value() || eDate03.has_value(); }
    bool isComposite() const { return kamoku.value_or(0) == compositeAccount; }
    bool isPercentage() const { return tan.value_or(QString()).contains(u'%'); }
    // Empty texts and zero numbers: the row the blank-row rule removes.
    bool isBlank() const;
};

Line lineFromRow(const db::Row &row);

// The key columns as parameters :L_KUBUN, :M_KUBUN, :S_KUBUN, :CNT.
db::Params keyParams(const LineKey &key);
// Every column of the line as a parameter named after it, in the table's column order.
db::Params lineParams(const Line &line);

// The condition that names one line by its full key.
inline constexpr const char *lineKeyCondition
        = "L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN=:S_KUBUN and CNT=:CNT";

// Quantities as the data layer carries them.
db::Value quantityValue(std::optional<qint64> units);

} // namespace vela::sheet
