#pragma once

#include "coverfigures.h"

#include "db/transaction.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vela::sheet {

// The status box of the cover page: "営業中", "受注", "無効", "請求書".
const QStringList &statusCaptions();
// 営業中 0, 受注 1, 無効 -1, 請求書 -2; none for any other text.
std::optional<qint64> statusCode(const QString &caption);
// A stored status back to its caption; the empty text for a code the box does not know.
QString statusCaption(std::optional<qint64> code);

// The lock box: "編集中", "ロック".
const QStringList &lockCaptions();

// The working header M_1 as the cover page (表題) edits it. Texts are stored as null when
// empty; codes count as 0 when empty.
struct CoverHeader
{
    std::optional<qint64> estimateNo; // M_NO, none for an estimate not registered yet
    qint64 customerCode = 0;          // T_CD
    qint64 branchCode = 0;            // CD_SITEN, stored only when greater than 0
    std::array<QString, 9> names;     // NAME01..NAME09 (NAME05/NAME06 also go to MEMO01/MEMO02)
    std::array<QString, 24> memos;    // MEMO03..MEMO26
    qint64 staff1 = 0;                // TANTOU_CD1
    qint64 staff2 = 0;                // TANTOU_CD2
    qint64 staff3 = 0;                // TANTOU_CD3, kept on the page but not in M_1
    QString jobNumber;                // JU_BAN
    qint64 estimate = 0;              // KIN_01, A
    qint64 discount = 0;              // KIN_02, D
    qint64 tax = 0;                   // KIN_03, T
    qint64 total = 0;                 // KIN_04, G
    qint64 budget = 0;                // KIN_05, B
    qint64 rate = 0;                  // ZEI_RITU at rateScale
    TaxRounding rounding = TaxRounding::Truncate;
    QString status;      // caption of the status box
    bool locked = false; // the lock box shows ロック; kept in the shared header only (KU_ROCK)
    QDate issueDate;     // E_DATE01, 発行日
    QDate changedDate;   // E_DATE02, carried as read
    QDate estimateDate;  // E_DATE03, 見積日付
    QString pcName;
    bool stored = false; // read from the row of M_1; a new estimate has none

    QString &memo(int n) { return memos[size_t(n - 3)]; }
    const QString &memo(int n) const { return memos[size_t(n - 3)]; }
};

// A header row as the cover page shows it: the working header M_1 and the registered
// DAT_MITUMORI_H share the layout; the lock comes from KU_ROCK where the table has it.
CoverHeader coverFromRow(const db::Row &row);

// The working header; an empty header when M_1 has no row (a new estimate).
CoverHeader readCover(db::Transaction &tx);

// A (summary rows' KIN_04) and B (their KIN_03).
struct SummaryTotals
{
    qint64 estimate = 0;
    qint64 budget = 0;
};
SummaryTotals summaryTotals(db::Transaction &tx);
// N: the lines of any level flagged non-taxable, without subtotal and rolled-up rows and
// without lines whose quantities are both 0.
qint64 nonTaxableAmount(db::Transaction &tx);

// The header as the cover page shows it: A and B again from the summary sheet, the figures from
// them and the header's discount, rate and rounding, the texts fitted to their columns.
CoverHeader coverWithFigures(db::Transaction &tx, const CoverHeader &header);
// 表紙確定: M_1 replaced by coverWithFigures(). Returns the header as stored.
CoverHeader confirmCover(db::Transaction &tx, const CoverHeader &header);
// The columns the working and the registered header take from the cover page alike: codes,
// texts (備考 also as MEMO01/MEMO02), staff 1 and 2, the amounts, the status and two dates.
db::Params coverParams(const CoverHeader &h);

// M_1 replaced by the header as it is.
void storeCover(db::Transaction &tx, const CoverHeader &header);

// The rate in force on a date, from the tax-rate table of the shared database; none before its
// first start date.
std::optional<qint64> rateInForce(db::Transaction &estimateTx, const QDate &date);

// The job name (工事名称) after a phrase was taken from the memo list: a private client is
// addressed by name ("<customer> 様 <phrase>"); a customer name with a company word gives the
// phrase alone. An empty customer name gives the phrase alone; with nothing taken the job name
// stays as it was.
// Whether a customer name names a company (建設, 工務, 会社, (有) …) rather than a private client.
bool namesCompany(const QString &customer);
QString
jobNameWithHonorific(const QString &customer, const QString &phrase, const QString &current);

// "値引き金額はマイナスの符号をつけないで入力します。"
QString negativeDiscountMessage();
// Said when the tax rounding cannot give the typed total: the nearest total below is shown.
QString unreachableTotalMessage(qint64 typed, qint64 shown);

// An amount field's number: thousands separators removed; empty or not a number counts as 0.
qint64 amountFromText(const QString &text);
// "#,###": empty for 0.
QString amountText(qint64 amount);

} // namespace vela::sheet
