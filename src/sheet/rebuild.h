#pragma once

#include "db/transaction.h"

#include <functional>

namespace vela::sheet {

// 見積再構築: every line numbered again in display order — work types from 1, breakdown lines
// from 1 within their work type, details from 1 within their breakdown line, CNT equal to the
// number. progress receives (work types done, work types in all). Runs inside the caller's
// transaction.
void rebuild(db::Transaction &tx, const std::function<void(int, int)> &progress);

} // namespace vela::sheet
