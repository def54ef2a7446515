#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "sheet/cover.h"
#include "tools/clock.h"

#include <QString>

#include <functional>
#include <optional>

namespace vela::sheet {
class WorkingSheets;
}

namespace vela::reg {

// 上書登録 / 新規登録, asked when an estimate that already has a number is registered again.
enum class RegisterChoice { Cancelled = -1, None = 0, Overwrite = 1, NewNumber = 2 };

// The choice dialog 登録確認; the program answers with its window, tests from a script.
class RegisterChooser
{
public:
    virtual ~RegisterChooser() = default;
    // "登録済みの見積です上書きですか･新規ですか？"; closing the dialog cancels.
    virtual RegisterChoice choose() = 0;
};

// Where registering writes: the working set of this workstation and the shared Estimate
// database, with the workstation's name and the staff code of its user.
struct RegisterContext
{
    sheet::WorkingSheets &sheets; // the working connection, its messages and clock
    db::Connection &estimate;
    RegisterChooser &chooser;
    QString workstation; // written to every PC_NAME; "PC_NAME" when the name is unknown
    qint64 staffCode = 0;
    // Printing registers without asking "登録しますか？" first.
    bool withoutQuestion = false;
    // Rows written so far and their count, once per line of the shared copy.
    std::function<void(int done, int total)> progress = {};
};

struct RegisterOutcome
{
    RegisterChoice choice = RegisterChoice::None;
    // Ended with "登録しました。"; 新規作成 reads it.
    bool succeeded = false;
    // The shared copy failed and was rolled back; the local history and copy were still written.
    bool failed = false;
    // The local history and copy could not be written: 復旧 does not have this registering.
    bool localCopyFailed = false;
};

// 登録: the cover page `header` (as its fields show it, with the lock box) and the working lines
// become one registered estimate in the shared database — a new number from the generator, or
// the registered one overwritten in place. The shared copy is one transaction: an overwrite
// replaces header and lines together or leaves the old ones untouched. Afterwards the local
// history and the local copy are written. `header` is updated with what the cover page must
// show afterwards (number, figures, date and rate).
RegisterOutcome registerEstimate(RegisterContext &context, sheet::CoverHeader &header);

// The editing mark: IN_00 of the user's staff row holds the number of the estimate open on
// that workstation, or null. Errors are ignored; the mark only warns.
void setEditingMark(db::Connection &estimate, qint64 staffCode, std::optional<qint64> number);

// Choosing 編集中 in the lock box of a registered estimate: after "ロックを解除してよろしいです
// か？" the shared header loses its lock. Returns whether it was unlocked.
bool unlockEstimate(db::Connection &estimate, base::Messages &messages, qint64 number);

// Whether the shared header of that number carries the lock.
bool estimateLocked(db::Transaction &estimateTx, qint64 number);

} // namespace vela::reg
