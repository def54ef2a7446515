#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "sheet/cover.h"

#include <QString>

#include <optional>

namespace vela::output {

// 見積転送 and 見積取込: the working set (the header M_1 and the lines M_2W) saved as a transfer
// file for another workstation and read back from one. Both run without a window; the
// questions and notices go through Messages.

// The work files lie in the local folder, beside the work database.
QString transferWorkFile(const QString &workFolder);

// The cover line of the view switch written when no window gives one: the combined view.
QString defaultViewCaption();

struct TransferExport
{
    QString path;       // the file chosen; its extension .MIZ or .MIT says what it holds
    QString workFolder; // the local folder: TENSOU.MIT is written there first
    QString viewCaption = defaultViewCaption();
    // The cover as the window shows it; none: the working header M_1.
    std::optional<sheet::CoverHeader> cover;
};

// The working set written as the file. Characters Shift-JIS cannot hold are named first and the
// user may cancel. The work copy TENSOU.MIT is written first and then the chosen file, which is
// replaced only when the whole of it was written; a failure there leaves the work copy in place.
// Ends with "転送が終了しました。"; false when nothing was written.
bool exportTransfer(db::Connection &work, base::Messages &messages, const TransferExport &request);

// The file read whole and checked first: a fault is named with its line and column and nothing
// changes. Then in one transaction the header takes the cover fields the file carries for its
// kind (a .MIT leaves the amounts and the memo lines as they were) and the lines replace the
// working lines. `current` is the cover as the window shows it (none: the working header M_1).
// Ends with "取込が終了しました。". Returns the caption of the view switch the file names
// (possibly empty), or nullopt when nothing was imported.
std::optional<QString> importTransfer(db::Connection &work,
                                      base::Messages &messages,
                                      const QString &path,
                                      const QString &workFolder,
                                      const std::optional<sheet::CoverHeader> &current = {});

} // namespace vela::output
