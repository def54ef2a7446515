#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "db/transaction.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// 過去単価参照 (past prices): order lines (発注, DAT_JIKKOU_MEISAI) or purchase lines (仕入,
// DAT_MEISAI03) that other programs of the system file into the Estimate database; this
// program only reads them.
enum class PastPriceSource { Orders, Purchases };

struct PastPrice
{
    QString name01;                 // 名　称
    QString name02;                 // 摘　要
    QString tan;                    // 単位
    std::optional<double> quantity; // J_KAZU
    std::optional<double> kin01;    // 発注単価 (cost)
    std::optional<double> kin02;    // price
    QString jobName;                // 工事名称 of K_NO
    QString supplierName;           // 業者名 of T_CD_2
    QDate date;                     // H_DATE, or E_DATE of a purchase
};

// The newest 100 lines of the source whose name holds nameKey and whose specification holds
// specKey, each key as typed or in its half-width or full-width form. An empty name key takes
// every name; an empty specification key takes, on the order lines, only those without a
// specification, and every purchase line.
std::vector<PastPrice> searchPastPrices(db::Transaction &estimate,
                                        PastPriceSource source,
                                        const QString &nameKey,
                                        const QString &specKey);

// The same as one operation in a read transaction of its own on the Estimate database; none
// after a database error, which the messages tell.
std::optional<std::vector<PastPrice>> findPastPrices(db::Connection &estimate,
                                                     base::Messages &messages,
                                                     PastPriceSource source,
                                                     const QString &nameKey,
                                                     const QString &specKey);

// KAKO_PICK: what OK hands to the current line of the sheet.
struct PastPricePick
{
    QString name01, name02, tan;
    std::optional<qint64> kin01, kin02; // whole yen
};
PastPricePick pastPricePick(const PastPrice &row);

QString workTypeLineMessage(); // 選択された行は工種の行です。

} // namespace vela::masters
