#pragma once

#include "db/transaction.h"
#include "register/loading.h"
#include "sheet/line.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vela::reg {

// The search panel of the estimate list (見積検索). Dates count only when year, month and day
// are all given; texts are searched anywhere in their column; an empty field adds nothing.
struct EstimateSearch
{
    int fromYear = 0, fromMonth = 0, fromDay = 0;
    int toYear = 0, toMonth = 0, toDay = 0;
    QString jobName;    // 工事名称, NAME02
    QString customer;   // 請負先名, NAME01
    QString salesStaff; // 営業担当, NAME07
    QString estimator;  // 見積担当, NAME08
    QString numberFrom; // № from, M_NO
    QString numberTo;   // № to
    QString jobNumber;  // 工事番号, JU_BAN
    QString branch;     // 支店ＣＤ, CD_SITEN
    QString place;      // 工事場所, NAME03
    QString status;     // "有効", "営業中", "受注", "無効", "請求書" or empty
};

// "有効", "営業中", "受注", "無効", "請求書".
const QStringList &statusFilters();

// The column a click on a list title sorts by: its own field, except that the shown
// estimate and profit sort by KIN_01, the staff names by their codes and the status by its code.
QString sortColumn(const QString &field);

struct Sorting
{
    QString field; // the clicked column's field, e.g. "KIN_ARARI"
    bool descending = false;
};

// The search as one statement on DAT_MITUMORI_H, every typed value bound; "order by M_NO desc"
// unless a sorting is given.
struct SearchStatement
{
    QString sql;
    db::Params params;
};
SearchStatement searchStatement(const EstimateSearch &search,
                                const std::optional<Sorting> &sorting = std::nullopt);

// One row of the 見積書 tab with its calculated columns.
struct EstimateListRow
{
    qint64 number = 0;                    // M_NO
    QDate estimateDate;                   // E_DATE03
    QString customer;                     // NAME01
    QString jobName;                      // NAME02
    qint64 totalWithTax = 0;              // KIN_04
    qint64 amount = 0;                    // KIN_01
    qint64 discount = 0;                  // KIN_02
    qint64 estimate = 0;                  // KIN_MITU = KIN_01 − KIN_02
    qint64 budget = 0;                    // KIN_05
    qint64 profit = 0;                    // KIN_ARARI = KIN_01 − KIN_02 − KIN_05
    QString estimator;                    // NAME08
    QString salesStaff;                   // NAME07
    QString jobNumber;                    // JU_BAN
    QString status;                       // KU_NAME
    std::optional<qint64> branch;         // CD_SITEN
    QString place;                        // NAME03
    QDate issueDate;                      // E_DATE01
    QDate changedDate;                    // E_DATE02
    std::optional<qint64> customerCode;   // T_CD
    std::optional<qint64> salesStaffCode; // TANTOU_CD1
    std::optional<qint64> estimatorCode;  // TANTOU_CD2
};

std::vector<EstimateListRow> searchEstimates(db::Transaction &estimate,
                                             const EstimateSearch &search,
                                             const std::optional<Sorting> &sorting = std::nullopt);

// 見積削除: the estimate is marked deleted with today's date; its lines stay.
void markEstimateDeleted(db::Transaction &estimate, qint64 number, const QDate &today);

// 見積区分変更: the status caption's code (営業中 0, 受注 1, 無効 -1, 請求書 -2) is stored.
// Returns false for a caption the list does not offer.
bool changeEstimateStatus(db::Transaction &estimate, qint64 number, const QString &status);

// What the list hands back to its caller for the estimate taken: the number and how to load it,
// and the header values that callers filling in a cover page or a sheet use.
struct EstimateChoice
{
    qint64 number = 0; // 0: nothing taken
    LoadMode mode = LoadMode::Normal;
    QString jobName;                      // NAME02
    QString place;                        // NAME03
    std::optional<qint64> customerCode;   // T_CD
    std::optional<qint64> salesStaffCode; // TANTOU_CD1
    std::optional<qint64> estimatorCode;  // TANTOU_CD2
    qint64 amount = 0;                    // KIN_01
    qint64 discount = 0;                  // KIN_02
    qint64 budget = 0;                    // KIN_05
};

EstimateChoice estimateChoice(const EstimateListRow &row, LoadMode mode);

// The lines of one sheet of a registered estimate in their order, as the list's 集計表
// (summary), 内訳書 (breakdown) and 明細書 (detail) tabs show them: the summary rows of the
// estimate, the breakdown rows under summary row l, or the detail rows under breakdown row (l, m).
// Deleted lines are left out.
std::vector<sheet::Line> registeredLines(
        db::Transaction &estimate, qint64 number, sheet::Level level, qint64 l = 0, qint64 m = 0);

// 見積参照 (estimate reference): the chosen lines as a paste into the sheet takes them, in their
// order (CNT): texts, master codes, unit, quantities, formulas, cost, price, account and
// supplier; the keys and amounts are the paste's to work out.
std::vector<sheet::Line> referenceLines(std::vector<sheet::Line> chosen);

} // namespace vela::reg
