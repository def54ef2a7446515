#pragma once

#include "db/transaction.h"
#include "sheet/line.h"
#include "testdatabase.h"

#include <vector>

namespace vela::test {

// A shared database with the registered headers' and lines' tables and five estimates, one of
// each status: № (status, customer, job, date, KIN_01 / KIN_02 / KIN_05)
//   1 (unset, 山田 太郎, 邸新築工事, 2026-01-10, 900 / 0 / 100)
//   2 (営業中, 青葉建設, 倉庫改修工事, 2026-02-10, 500 / 0 / 450)
//   3 (受注, O'Brien, 店舗内装工事, 2026-03-10, 700 / 100 / 100)
//   4 (無効, 青葉建設, 外構工事, 2026-04-10, 300 / 0 / 0)
//   5 (請求書, 緑町商会, 事務所改修工事, 2026-05-10, 800 / 0 / 790)
// Every estimate is in 横浜市 + its number, branch № % 2 + 1, customer code № × 10, sales staff
// № + 20, estimator № + 30. Estimate 1 has the lines of registeredLines().
struct RegisteredEstimates
{
    TestDatabase place{QStringLiteral("registered")};
    RegisteredEstimates();
    db::Connection &connection() { return place.connection(); }
};

// The lines of estimate 1 in key order, a deleted one among them:
//   summary (1,0,0) 仮設工事, account 9999 (has breakdown lines);  (2,0,0) 諸経費, account 0
//   breakdown (1,1,0) 足場, account 9998, every column the list copies set;  (1,2,0) 養生;
//             (1,3,0) 撤去 deleted
//   detail    (1,1,1) 単管
std::vector<sheet::Line> registeredLines();

} // namespace vela::test
