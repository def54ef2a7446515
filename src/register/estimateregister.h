#pragma once

#include "estimatelist.h"

#include "base/messages.h"
#include "db/connection.h"
#include "tools/clock.h"

#include <optional>
#include <vector>

namespace vela::reg {

// What the estimate list (見積検索) reads from and writes to the shared register. Each call runs
// in a transaction of its own and tells its errors through the messages; a failed call returns
// none or false.
class EstimateRegister
{
public:
    EstimateRegister(db::Connection &estimate, base::Messages &messages, const tools::Clock &clock);

    // The shared server may have dropped the connection since the list was last used: the
    // search tries once more on a fresh one, and only that failure reaches the user.
    std::optional<std::vector<EstimateListRow>> search(const EstimateSearch &search,
                                                       const std::optional<Sorting> &sorting);
    std::optional<std::vector<sheet::Line>>
    lines(qint64 number, sheet::Level level, qint64 l, qint64 m);
    // 見積削除 with today's date.
    bool markDeleted(qint64 number);
    // 見積区分変更.
    bool changeStatus(qint64 number, const QString &status);
    // The branch name beside the 支店ＣＤ key; empty when no branch has the code.
    QString branchName(qint64 code);

    const tools::Clock &clock() const { return m_clock; }
    base::Messages &messages() { return m_messages; }

private:
    db::Connection &m_estimate;
    base::Messages &m_messages;
    const tools::Clock &m_clock;
};

} // namespace vela::reg
