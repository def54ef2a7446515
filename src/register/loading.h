#pragma once

#include "db/connection.h"
#include "sheet/cover.h"
#include "tools/clock.h"

#include <QString>

#include <functional>
#include <optional>

namespace vela::reg {

// 読込 loads a registered estimate as it is; テンプレート読込 takes its lines as a pattern for
// a new estimate: no number, no texts on the cover page, and per line either the prices (lines
// of account 777 and below) or the quantities (above 777), never the amounts or the dates.
enum class LoadMode { Normal = 0, Template = 1 };

struct LoadRequest
{
    db::Connection &work;
    db::Connection &estimate;
    qint64 number = 0;
    LoadMode mode = LoadMode::Normal;
    QString workstation;
    // The cover page as shown before the load; a template load keeps its tax rounding.
    sheet::CoverHeader current;
    const tools::Clock &clock = tools::Clock::system();
    std::function<void(int done, int total)> progress = {};
};

// Replaces the working set (M_1, M_2W and, for a normal load, the local copy) by the registered
// estimate, in one transaction on the working connection: a failure leaves the working set as
// it was. The registered estimate is read as one version, header and lines together, even
// while another workstation overwrites it. Identical registered rows load as one; names lose
// their line breaks and are cut to the sheet's 20 full-width characters. Returns the cover page
// to show, none when the estimate is not registered (or was deleted). Throws db::DbError when
// the load fails.
std::optional<sheet::CoverHeader> loadEstimate(const LoadRequest &request);

// 新規作成 after the question: the working set emptied, and a header with today's date, the
// rate in force then, 切り捨て, 営業中 and 編集中. A rate that cannot be read keeps `previousRate`.
sheet::CoverHeader startNewEstimate(db::Connection &work,
                                    db::Connection &estimate,
                                    const tools::Clock &clock,
                                    qint64 previousRate);

// 別工登録 before registering: the working header forgets its number.
void forgetEstimateNumber(db::Connection &work);

// 復旧: the working lines become the local copy last registered (or loaded) on this
// workstation for that number. Returns false, changing nothing, when there is none.
bool restoreFromLocalCopy(db::Connection &work, qint64 number);

} // namespace vela::reg
