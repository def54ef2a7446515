#pragma once

#include "db/connection.h"
#include "db/transaction.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <tuple>

namespace vela::sheet {

// 最新単価 and 過去単価: the unit prices (and, from the material master, the costs) of every
// line of the working set brought up to date from a price source, matching by name (NAME01),
// specification (NAME02) and unit (TAN against the master's TANI).
//
// An empty text and NULL are the same when matching, and NULL matches only NULL; trailing
// blanks do not count, as in the database's own comparison. The sources are read as they are:
// their empty texts are not rewritten, since the master and the registered estimates belong to
// every workstation.

// The matching key of a line or a price source row.
using PriceKey = std::tuple<std::optional<QString>, std::optional<QString>, std::optional<QString>>;
PriceKey priceKey(const std::optional<QString> &name01,
                  const std::optional<QString> &name02,
                  const std::optional<QString> &unit);

// The highest price and, separately, the highest cost of the active source rows of one key;
// none where every row leaves it empty.
struct SourcePrice
{
    std::optional<qint64> price;
    std::optional<qint64> cost;
};
using PriceList = std::map<PriceKey, SourcePrice>;

// The active materials of MAS_BUZAI (Estimate database), by key.
PriceList readMasterPrices(db::Transaction &estimate);
// The lines of one registered estimate (DAT_MITUMORI_M), by key, without the lines of an
// account of 990 or more; their costs are not taken.
PriceList readEstimatePrices(db::Transaction &estimate, qint64 number);

QString latestPricesQuestion(); // 最新の部材マスター単価及び原価を取り込みますか？
QString pastPricesQuestion(); // 過去の見積単価を取り込みますか？

// What a matching line takes. From the material master: price and cost, unless both are 0 (a
// price of 0 with a cost sets the price to 0). From a registered estimate: the price, when it
// is not 0; the cost stays.
enum class PriceSourceKind { Master, RegisteredEstimate };

// Every line of the working set whose key has a source entry takes its figures, whatever its
// confirmation and change dates; lines of an account of 990 or more, subtotal rows and the
// component lines of composites keep theirs. Each changed line's amounts are the row
// calculation's of its new figures; then every subtotal group and every rolled-up parent
// follows. Quantities, names and dates stay. Returns the number of lines changed.
int applyPrices(db::Transaction &work, const PriceList &prices, PriceSourceKind kind);

class WorkingSheets;

// 最新単価 as the window runs it: the question, the master read in a transaction of its own on
// the Estimate database, then the working set in one transaction. False when declined or
// failed (the error told), with the working set as it was.
bool refreshFromMaster(WorkingSheets &sheets, db::Connection &estimate);

// 過去単価: the question, then the estimate chosen in the estimate list (none: nothing
// happens), its lines read, then the working set in one transaction.
using EstimateChooser = std::function<std::optional<qint64>()>;
bool refreshFromEstimate(WorkingSheets &sheets,
                         db::Connection &estimate,
                         const EstimateChooser &choose);

} // namespace vela::sheet
