#pragma once

#include "benchcase.h"

#include <optional>

namespace vela::bench {

// 登録 (registering) of the working set in `data` as the cover page runs it, its cover page
// `data.cover` under `number` (overwritten in place) or, without one, under a new number.
// Every question is answered はい except "本日日付をセットしますか？", so that every run keeps the
// estimate date and does the same. A registering that does not end with "登録しました。" stops
// the benchmark. Returns the registered number.
qint64 registerWorkingSet(const BenchData &data, std::optional<qint64> number);

} // namespace vela::bench
