#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vela::db {
class Transaction;
}

namespace vela::bench {

// One generated header of DAT_MITUMORI_H, with what the estimate list filters on.
struct RegisteredHeader
{
    qint64 number = 0;            // M_NO
    QDate estimateDate;           // E_DATE03
    std::optional<qint64> status; // MITU_KU; none for an estimate never given one
    bool deleted = false;         // E_DATE04 set by 見積削除 (deletion from the list)
    QString jobName;              // NAME02
};

// The headers the benchmark generated, in the order of their numbers.
struct RegisteredHeaders
{
    std::vector<RegisteredHeader> headers;

    int count(const std::function<bool(const RegisteredHeader &)> &listed) const;
};

// A fragment of the job names (工事名称) that about one estimate in forty-five carries: the
// name of one of the buildings the office works on.
QString jobNameFragment();

// Fills the empty DAT_MITUMORI_H of an Estimate database with `count` registered estimates of
// an office, numbered 1, 2, 3… in the order of their dates, which spread evenly over the ten
// years before `today`: job names of buildings and private houses with the kind of work,
// customers, sites, staff, the money block with the tax rate of its date, payment and validity
// phrases. Most are 営業中 (open; stored as 0 or never set), some 受注 (order received), 無効
// (void, -1) and 請求書 (invoiced, -2); about one in a hundred is marked deleted. The
// generator MITUMORI_H_ID continues after the last number. The same seed and date give the same
// rows. Inserts through one prepared statement in the given transaction, which the caller
// commits.
RegisteredHeaders
generateRegisteredHeaders(db::Transaction &estimate, int count, quint32 seed, const QDate &today);

// Gives every estimate of DAT_MITUMORI_H the lines of a small estimate: three summary rows,
// four breakdown rows under each and three detail rows under the first two breakdown rows of
// each, 33 lines in all, with names, units, quantities and amounts. The first estimate's lines
// are written one by one, the others copied from them on the server, in the given transaction;
// returns the lines written.
qint64 generateRegisteredLines(db::Transaction &estimate);

} // namespace vela::bench
