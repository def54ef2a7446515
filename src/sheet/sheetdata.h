#pragma once

#include "calculation.h"
#include "line.h"

#include "db/transaction.h"

#include <vector>

namespace vela::sheet {

// Which sheet: the summary sheet, the breakdown sheet of work type l, or the detail sheet of
// breakdown line (l, m).
struct SheetPosition
{
    Level level = Level::Summary;
    qint64 l = 0;
    qint64 m = 0;

    static SheetPosition summary() { return {}; }
    static SheetPosition breakdown(qint64 l) { return {Level::Breakdown, l, 0}; }
    static SheetPosition detail(qint64 l, qint64 m) { return {Level::Detail, l, m}; }
    friend bool operator==(const SheetPosition &, const SheetPosition &) = default;
};

// The rows of one sheet: "L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0",
// "L_KUBUN=:L_KUBUN and M_KUBUN>0 and S_KUBUN=0" or
// "L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN>0".
QString sheetCondition(Level level);
db::Params sheetParams(const SheetPosition &position);

// Page totals (ページ計): sums of the ordinary rows of one sheet.
struct Totals
{
    qint64 estimate = 0; // KIN_04
    qint64 budget = 0;   // KIN_03
    qint64 profit() const { return estimate - budget; }
    // Profit over estimate as a fraction (shown as a percentage); none when the estimate is 0.
    std::optional<double> rate() const;
};

struct SheetData
{
    SheetPosition position;
    std::vector<Line> lines; // in CNT order
    GroupSums groups;        // by G_MODE, ordinary rows only
    Totals totals;
};

std::vector<Line> selectSheet(db::Transaction &tx, const SheetPosition &position);
SheetData loadSheet(db::Transaction &tx, const SheetPosition &position);

// Writes every column of each line into M_2W through one prepared statement.
void insertLines(db::Transaction &tx, const std::vector<Line> &lines);
void insertLine(db::Transaction &tx, const Line &line);

// The row of line key, read again; nullopt when it is gone.
std::optional<Line> selectLine(db::Transaction &tx, const LineKey &key);
// The summary row of work type l, the breakdown row (l, m).
std::optional<Line> selectSummaryRow(db::Transaction &tx, qint64 l);
std::optional<Line> selectBreakdownRow(db::Transaction &tx, qint64 l, qint64 m);

} // namespace vela::sheet
