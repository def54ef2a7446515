/*
 * Keeps the estimate's cover header: the one row of M_1, which readCover loads into a CoverHeader
 * and storeCover replaces whole. confirmCover first takes the figures from the sheet.
 * coverWithFigures sums the summary rows, adds the lines flagged KU_TAX>0, and lets forwardFigures
 * derive discount, tax and total before the store. Status and lock captions map the header's codes
 * to the texts the page shows. The remaining functions serve the cover page's fields: the tax rate
 * on a date, the job name with an honorific, messages, and amounts parsed from and written as
 * text.
 */
#include "cover.h"

#include "masters/taxrates.h"
#include "schema/tablelayouts.h"
#include "tools/columntext.h"
#include "tools/numberformat.h"

#include <cmath>

namespace vela::sheet {

namespace {

// Sums KIN_04 and KIN_03 over summary rows only (L_KUBUN>0, M_KUBUN and S_KUBUN 0) and leaves out
// rows with a negative KU_S_KETA. The casts give whole amounts.
const QString summaryTotalsSql = QStringLiteral(
        "select CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04,"
        "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03 from M_2W "
        "where L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0 and (KU_S_KETA >=0 or KU_S_KETA is null)");

// Runs over rows of every sheet level with the same KU_S_KETA rule. It leaves out accounts above
// 9998 and rows with both quantities zero, and counts only lines with KU_TAX>0. The KIN_04 sum
// comes back under the name KIN_02, which nonTaxableAmount reads; KIN_01 and the count go unread
// here.
const QString nonTaxableSql = QStringLiteral(
        "select CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_02,"
        "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_01,count(S_kubun) as S_kubun from m_2w "
        "where (KU_S_KETA>=0 or KU_S_KETA is null) AND (KAMOKU<=9998 or KAMOKU is null) "
        "and (M_KAZU<>0 or J_KAZU<>0) and KU_TAX>0");

// Every header column but TANTOU_CD3, which the working header does not keep.
const QString insertHeaderSql = QStringLiteral(
        "Insert into M_1 "
        "(M_NO,T_CD,CD_SITEN,NAME01,NAME02,NAME03,NAME04,NAME05,NAME06,NAME07,NAME08,NAME09,"
        "MEMO01,MEMO02,MEMO03,MEMO04,MEMO05,MEMO06,MEMO07,MEMO08,MEMO09,MEMO10,MEMO11,MEMO12,"
        "MEMO13,MEMO14,MEMO15,MEMO16,MEMO17,MEMO18,MEMO19,MEMO20,MEMO21,MEMO22,MEMO23,MEMO24,"
        "MEMO25,MEMO26,TANTOU_CD1,TANTOU_CD2,JU_BAN,KIN_01,KIN_02,KIN_03,KIN_04,KIN_05,KIN_06,"
        "ZEI_RITU,KU_TAX,KU_TAX_K,MITU_KU,E_DATE01,E_DATE02,E_DATE03,E_DATE04,PC_NAME) "
        "Values "
        "(:M_NO,:T_CD,:CD_SITEN,:NAME01,:NAME02,:NAME03,:NAME04,:NAME05,:NAME06,:NAME07,:NAME08,"
        ":NAME09,:MEMO01,:MEMO02,:MEMO03,:MEMO04,:MEMO05,:MEMO06,:MEMO07,:MEMO08,:MEMO09,:MEMO10,"
        ":MEMO11,:MEMO12,:MEMO13,:MEMO14,:MEMO15,:MEMO16,:MEMO17,:MEMO18,:MEMO19,:MEMO20,:MEMO21,"
        ":MEMO22,:MEMO23,:MEMO24,:MEMO25,:MEMO26,:TANTOU_CD1,:TANTOU_CD2,:JU_BAN,:KIN_01,:KIN_02,"
        ":KIN_03,:KIN_04,:KIN_05,:KIN_06,:ZEI_RITU,:KU_TAX,:KU_TAX_K,:MITU_KU,:E_DATE01,"
        ":E_DATE02,:E_DATE03,:E_DATE04,:PC_NAME)");

// A text longer than its column (from a file or a template; the page's fields stop at the
// column's length) is kept as far as it fits rather than failing the whole header.
void fitText(QString &text, const QString &column)
{
    // A length of 0 or less leaves the text as it is.
    if (const int length = schema::headerTextLength(column); length > 0)
        text = tools::firstCharacters(text, length);
}

QString numbered(const char *prefix, int n)
{
    // Zero-pads to two digits: numbered("MEMO", 3) gives MEMO03, and numbered("NAME", 10) gives
    // NAME10.
    return QLatin1String(prefix) + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

void fitTextsToColumns(CoverHeader &h)
{
    for (int i = 0; i < int(h.names.size()); ++i)
        fitText(h.names[size_t(i)], numbered("NAME", i + 1));
    // 備考 is kept twice: as NAME05/NAME06 and as MEMO01/MEMO02.
    fitText(h.names[4], numbered("MEMO", 1));
    // After both calls names[4] fits NAME05 and MEMO01 alike, and names[5] fits NAME06 and MEMO02,
    // whichever column is shorter.
    fitText(h.names[5], numbered("MEMO", 2));
    for (int n = 3; n <= 26; ++n)
        fitText(h.memo(n), numbered("MEMO", n));
    fitText(h.jobNumber, QStringLiteral("JU_BAN"));
}

qint64 intOf(const db::Row &row, const QString &column)
{
    // A null or absent integer counts as 0.
    return row.int64(column).value_or(0);
}

qint64 amountOf(const db::Row &row, const QString &column)
{
    const auto n = row.numeric(column);
    // Amounts are brought to zero decimals, and a null value counts as 0.
    return n ? n->rescaled(0).units : 0;
}

qint64 amountOf(const std::optional<db::Row> &row, const QString &column)
{
    // No row at all also gives 0.
    return row ? amountOf(*row, column) : 0;
}

} // namespace

const QStringList &statusCaptions()
{
    static const QStringList captions = {QStringLiteral("営業中"),
                                         QStringLiteral("受注"),
                                         QStringLiteral("無効"),
                                         QStringLiteral("請求書")};
    return captions;
}

std::optional<qint64> statusCode(const QString &caption)
{
    // Codes follow the captions' order: 営業中 0, 受注 1, 無効 -1, 請求書 -2. A caption not in the list
    // gives none.
    static const qint64 codes[] = {0, 1, -1, -2};
    const qsizetype i = statusCaptions().indexOf(caption);
    if (i < 0)
        return std::nullopt;
    return codes[i];
}

QString statusCaption(std::optional<qint64> code)
{
    // A null code, or a code that no caption maps to, gives an empty caption.
    for (const QString &caption : statusCaptions())
        if (code && statusCode(caption) == *code)
            return caption;
    return QString();
}

const QStringList &lockCaptions()
{
    static const QStringList captions = {QStringLiteral("編集中"), QStringLiteral("ロック")};
    return captions;
}

CoverHeader coverFromRow(const db::Row &row)
{
    CoverHeader h;
    // M_NO stays optional, while the other integer columns fall back to 0.
    h.estimateNo = row.int64(QStringLiteral("M_NO"));
    h.customerCode = intOf(row, QStringLiteral("T_CD"));
    h.branchCode = intOf(row, QStringLiteral("CD_SITEN"));
    // NAME05 and NAME06 are read here and then overwritten by MEMO01 and MEMO02 below.
    for (int i = 0; i < 9; ++i)
        h.names[size_t(i)]
                = row.textOrEmpty(QStringLiteral("NAME%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    // 備考 lives in MEMO01/MEMO02 as far as loading goes.
    h.names[4] = row.textOrEmpty(QStringLiteral("MEMO01"));
    h.names[5] = row.textOrEmpty(QStringLiteral("MEMO02"));
    for (int n = 3; n <= 26; ++n)
        h.memo(n) = row.textOrEmpty(QStringLiteral("MEMO%1").arg(n, 2, 10, QLatin1Char('0')));
    h.staff1 = intOf(row, QStringLiteral("TANTOU_CD1"));
    h.staff2 = intOf(row, QStringLiteral("TANTOU_CD2"));
    // TANTOU_CD3 is read, but storeCover does not write it back.
    h.staff3 = intOf(row, QStringLiteral("TANTOU_CD3"));
    h.jobNumber = row.textOrEmpty(QStringLiteral("JU_BAN"));
    h.estimate = amountOf(row, QStringLiteral("KIN_01"));
    h.discount = amountOf(row, QStringLiteral("KIN_02"));
    h.tax = amountOf(row, QStringLiteral("KIN_03"));
    h.total = amountOf(row, QStringLiteral("KIN_04"));
    h.budget = amountOf(row, QStringLiteral("KIN_05"));
    if (const auto rate = row.numeric(QStringLiteral("ZEI_RITU")))
        h.rate = rate->rescaled(4).units;
    h.rounding = taxRoundingFromCode(row.int64(QStringLiteral("KU_TAX_K")));
    h.status = statusCaption(row.int64(QStringLiteral("MITU_KU")));
    // A row without a KU_ROCK column reads as unlocked, and only the value 1 locks.
    h.locked
            = row.hasColumn(QStringLiteral("KU_ROCK")) && row.int64(QStringLiteral("KU_ROCK")) == 1;
    h.issueDate = row.date(QStringLiteral("E_DATE01")).value_or(QDate());
    h.changedDate = row.date(QStringLiteral("E_DATE02")).value_or(QDate());
    h.estimateDate = row.date(QStringLiteral("E_DATE03")).value_or(QDate());
    h.pcName = row.textOrEmpty(QStringLiteral("PC_NAME"));
    // Marks the header as loaded from a row; readCover returns a default CoverHeader when M_1 has
    // none.
    h.stored = true;
    return h;
}

CoverHeader readCover(db::Transaction &tx)
{
    const auto found = tx.queryOptional(QStringLiteral("select * from M_1"));
    return found ? coverFromRow(*found) : CoverHeader();
}

SummaryTotals summaryTotals(db::Transaction &tx)
{
    const auto row = tx.queryOptional(summaryTotalsSql);
    // The KIN_04 sum fills the first member of SummaryTotals and the KIN_03 sum the second. The
    // sums come back null when no row matches, and then both are 0.
    return {amountOf(row, QStringLiteral("KIN_04")), amountOf(row, QStringLiteral("KIN_03"))};
}

qint64 nonTaxableAmount(db::Transaction &tx)
{
    return amountOf(tx.queryOptional(nonTaxableSql), QStringLiteral("KIN_02"));
}

CoverHeader coverWithFigures(db::Transaction &tx, const CoverHeader &header)
{
    CoverHeader h = header;
    fitTextsToColumns(h);
    const SummaryTotals totals = summaryTotals(tx);
    // Estimate and budget come from the sheet and override the header's own values. Discount, rate
    // and rounding are the user's, and forwardFigures derives discount, tax and total from them.
    CoverInputs inputs;
    inputs.estimate = totals.estimate;
    inputs.budget = totals.budget;
    inputs.discount = header.discount;
    inputs.nonTaxable = nonTaxableAmount(tx);
    inputs.rate = header.rate;
    inputs.rounding = header.rounding;
    const CoverFigures figures = forwardFigures(inputs);
    h.estimate = totals.estimate;
    h.budget = totals.budget;
    h.discount = figures.discount;
    h.tax = figures.tax;
    h.total = figures.total;
    return h;
}

CoverHeader confirmCover(db::Transaction &tx, const CoverHeader &header)
{
    // The returned header is the one just written, figures included; nothing is read back.
    const CoverHeader h = coverWithFigures(tx, header);
    storeCover(tx, h);
    return h;
}

db::Params coverParams(const CoverHeader &h)
{
    db::Params p = {
            {QStringLiteral("T_CD"), h.customerCode},
            {QStringLiteral("CD_SITEN"), h.branchCode > 0 ? db::Value(h.branchCode) : db::Value()},
            {QStringLiteral("MEMO01"), db::textOrNull(h.names[4])},
            {QStringLiteral("MEMO02"), db::textOrNull(h.names[5])},
            {QStringLiteral("TANTOU_CD1"), h.staff1},
            {QStringLiteral("TANTOU_CD2"), h.staff2},
            {QStringLiteral("JU_BAN"), db::textOrNull(h.jobNumber)},
            {QStringLiteral("KIN_01"), h.estimate},
            {QStringLiteral("KIN_02"), h.discount},
            {QStringLiteral("KIN_03"), h.tax},
            {QStringLiteral("KIN_04"), h.total},
            {QStringLiteral("KIN_05"), h.budget},
            {QStringLiteral("MITU_KU"), statusCode(h.status)},
            {QStringLiteral("E_DATE01"), h.issueDate},
            {QStringLiteral("E_DATE03"), h.estimateDate},
    };
    for (int i = 0; i < 9; ++i)
        p.emplace_back(QStringLiteral("NAME%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                       db::textOrNull(h.names[size_t(i)]));
    for (int n = 3; n <= 26; ++n)
        p.emplace_back(QStringLiteral("MEMO%1").arg(n, 2, 10, QLatin1Char('0')),
                       db::textOrNull(h.memo(n)));
    return p;
}

void storeCover(db::Transaction &tx, const CoverHeader &h)
{
    // M_1 is emptied first, so the table holds just this one header after each store.
    tx.exec(QStringLiteral("Delete from M_1"));
    // KIN_06, KU_TAX and E_DATE04 stay null.
    db::Params p = coverParams(h);
    // coverParams leaves out the number, rate, rounding code, change date and PC name, so they are
    // added here for the insert.
    p.insert(p.end(),
             {{QStringLiteral("M_NO"), h.estimateNo},
              {QStringLiteral("ZEI_RITU"), db::Numeric{h.rate / 100, 2}},
              {QStringLiteral("KU_TAX_K"), workingTaxCode(h.rounding)},
              {QStringLiteral("E_DATE02"), h.changedDate},
              {QStringLiteral("PC_NAME"), db::textOrNull(h.pcName)}});
    tx.exec(insertHeaderSql, p);
}

std::optional<qint64> rateInForce(db::Transaction &estimateTx, const QDate &date)
{
    const auto found = masters::taxRateOn(estimateTx, date);
    if (!found)
        return std::nullopt;
    // The master's rate is turned into decimal text and parsed back by parseRate. A date with no
    // rate in the masters gives none.
    return parseRate(tools::decimalText(found->rate));
}

// The words that mark a customer as a company rather than a private client.
const QStringList &companyWords()
{
    static const QStringList words = {QStringLiteral("(有)"),
                                      QStringLiteral("建設"),
                                      QStringLiteral("支店"),
                                      QStringLiteral("ハウス"),
                                      QStringLiteral("工業"),
                                      QStringLiteral("工場"),
                                      QStringLiteral("建築"),
                                      QStringLiteral("工務"),
                                      QStringLiteral("商会"),
                                      QStringLiteral("会社")};
    return words;
}

bool namesCompany(const QString &customer)
{
    // Any substring match counts: a customer named ABC建設 contains 建設 and is taken as a company.
    for (const QString &word : companyWords())
        if (customer.contains(word))
            return true;
    return false;
}

QString jobNameWithHonorific(const QString &customer, const QString &phrase, const QString &current)
{
    // An empty phrase keeps the current name, and an empty customer or a company gets the phrase
    // alone. Otherwise the customer comes first: customer X and phrase Y give "X 様 Y".
    if (phrase.isEmpty())
        return current;
    if (customer.isEmpty())
        return phrase;
    if (namesCompany(customer))
        return phrase;
    return customer + QStringLiteral(" 様 ") + phrase;
}

QString negativeDiscountMessage()
{
    return QStringLiteral("値引き金額はマイナスの符号をつけないで入力します。");
}

QString unreachableTotalMessage(qint64 typed, qint64 shown)
{
    // Both amounts go through amountText and so show thousands separators.
    return QStringLiteral(
                   "税計算の端数処理では合計金額%1円になりません。\n合計金額を%2円にしました。")
            .arg(amountText(typed), amountText(shown));
}

qint64 amountFromText(const QString &text)
{
    // Commas are removed first, so "1,234" parses as the whole number 1234.
    QString t = text.trimmed();
    t.remove(u',');
    bool ok = false;
    const qint64 whole = t.toLongLong(&ok);
    if (ok)
        return whole;
    // Decimal text is truncated toward zero, so "1,234.9" gives 1234. Unparsable text, NaN and
    // magnitudes of 1e17 or more give 0; that limit keeps the cast within qint64.
    const double value = t.toDouble(&ok);
    if (!ok || !(std::abs(value) < 1e17))
        return 0;
    return qint64(value);
}

QString amountText(qint64 amount)
{
    // The pattern groups thousands, so 1234567 becomes 1,234,567.
    return tools::formatNumber(double(amount), u"#,###");
}

} // namespace vela::sheet
