#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "sheet/cover.h"
#include "tools/csvreader.h"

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

// The working set written as the file, the cover's money block worked out from the lines as the
// cover page shows it. Characters Shift-JIS cannot hold are written in their customary spelling
// (told) or, once the user agreed, as "?". The work copy TENSOU.MIT is written first and then the
// chosen file, each replaced only when the whole of it was written; a failure of the copy leaves
// the work copy in place. Ends with "転送が終了しました。"; false when nothing was written.
bool exportTransfer(db::Connection &work, base::Messages &messages, const TransferExport &request);

// In one transaction the header takes the cover fields the file carries for its kind (a .MIT
// leaves the amounts and the memo lines as they were) and the lines of the file replace the
// working lines as they are read. A fault anywhere in the file, or lines that do not form the
// tree of the sheets, is named with its line and column and nothing changes; so does a cancel
// through `progress`. `current` is the cover as the window shows it (none: the working header
// M_1). Ends with "取込が終了しました。". Returns the caption of the view switch the file names
// (possibly empty), or nullopt when nothing was imported.
std::optional<QString> importTransfer(db::Connection &work,
                                      base::Messages &messages,
                                      const QString &path,
                                      const QString &workFolder,
                                      const std::optional<sheet::CoverHeader> &current = {},
                                      const tools::Progress &progress = {});

} // namespace vela::output
