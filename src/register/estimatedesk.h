#pragma once

#include "loading.h"
#include "registration.h"

#include "sheet/cover.h"

#include <QString>

#include <functional>
#include <optional>

namespace vela::sheet {
class WorkingSheets;
}

namespace vela::reg {

// The working set and the register as the estimate window uses them: 登録, 読込 and
// テンプレート読込, 新規作成, 別工登録, 復旧, the lock of a registered estimate and the editing
// mark. Each operation runs its own transactions and tells its errors through the sheets'
// messages; the window shows what it returns.
class EstimateDesk
{
public:
    EstimateDesk(sheet::WorkingSheets &sheets,
                 db::Connection &estimate,
                 RegisterChooser &chooser,
                 QString workstation,
                 qint64 staffCode);

    // Rows written so far and their count, during registering and loading.
    void setProgress(std::function<void(int done, int total)> progress)
    {
        m_progress = std::move(progress);
    }

    // 登録 of the cover page `header`, updated with what the page shows afterwards.
    RegisterOutcome registerEstimate(sheet::CoverHeader &header, bool withoutQuestion);
    // 読込 / テンプレート読込 of a registered estimate; none when nothing was loaded.
    std::optional<sheet::CoverHeader>
    load(qint64 number, LoadMode mode, const sheet::CoverHeader &current);
    // Whether the working set has lines, so that 新規作成 offers to register them first.
    bool hasLines();
    // 新規作成: the working set emptied and the header of a new estimate.
    std::optional<sheet::CoverHeader> startNew(qint64 previousRate);
    // 別工登録: the working header forgets its number.
    bool forgetNumber();
    // 復旧 of the local copy of that number; false when there is none.
    bool restore(qint64 number);

    // Whether the registered estimate carries the lock; false when the shared database cannot
    // say (registering checks the lock itself).
    bool locked(qint64 number);
    // The editing mark of this workstation's user: the number shown, or none.
    void markEditing(std::optional<qint64> number);
    // 編集中 chosen in the lock box; true when the shared header was unlocked.
    bool unlock(qint64 number);

private:
    sheet::WorkingSheets &m_sheets;
    db::Connection &m_estimate;
    RegisterChooser &m_chooser;
    QString m_workstation;
    qint64 m_staffCode;
    std::function<void(int, int)> m_progress;
};

} // namespace vela::reg
