#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "db/transaction.h"
#include "sheet/cover.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace vela::sheet {
class WorkingSheets;
}

namespace vela::output {

// "見積印刷番号.TXT" in the program folder: one line, the number of the estimate the print
// program is to print.
QString printNumberFileName();
// Deletes the file and writes it anew. Throws base::UserError when the folder refuses it.
void writePrintNumber(const QString &programFolder, qint64 number);
// None when there is no such file. Throws base::UserError when it cannot be read or its first
// line is not an estimate number.
std::optional<qint64> readPrintNumber(const QString &programFolder);

// A fingerprint of every column of every working line. Registering takes one; printing counts
// the estimate as just registered only while the working lines still give the same one, so
// that an edit after registering is never printed as the registered estimate.
QByteArray workingLinesDigest(db::Transaction &work);
// The same in a transaction of the working sheets, as the estimate window takes it when a
// registering ended with "登録しました。"; none when the working lines could not be read.
std::optional<QByteArray> workingLinesDigest(sheet::WorkingSheets &sheets);

// What the estimate window hands to 印刷.
struct EstimatePrintContext
{
    sheet::WorkingSheets &sheets; // the working connection, its messages and clock
    db::Connection &estimate;
    QString programFolder;
    // The digest of the working lines taken by the last registering that ended with
    // "登録しました。"; none when nothing was registered since the estimate was opened.
    std::optional<QByteArray> registeredLines;
    // Registering without its question "登録しますか？"; the number the estimate was registered
    // under, none when registering did not end with "登録しました。".
    std::function<std::optional<qint64>()> registerFirst;
    // Lines copied so far and their count.
    std::function<void(int done, int total)> progress = {};
};

struct PrintHandOver
{
    qint64 number = 0;
    int lines = 0;  // in the local print copy
    QDate issuedOn; // the issue date stamped
};

// 印刷 up to the start of the print program: the sheets are left for the cover page, the
// cover totals confirmed unless the estimate was just registered, and printing is refused
// (with the notice of each case) when there are no lines, no number, or the registered
// amounts differ; an estimate not just registered is offered for registering first (いいえ
// prints what is registered). Then the print-number file is written, today is stamped as the
// issue date of the registered header, and the local print copy is made in one transaction:
// the registered header, the lines (the working lines right after registering, else the
// registered ones) with their print marks, and the print program's own tables emptied. The
// working header of that estimate takes the stamped date too, so that registering it again
// keeps the date the print shows. `shown` is the cover page as its fields show it. Returns
// none when printing ends here.
std::optional<PrintHandOver> prepareEstimatePrint(EstimatePrintContext &context,
                                                  const sheet::CoverHeader &shown);

// The issue date (発行日, E_DATE01) of the registered estimate set to `today`.
void stampIssueDate(db::Connection &estimate, qint64 number, const QDate &today);
// The same on the working header (M_1) when it holds that estimate.
void stampWorkingIssueDate(db::Connection &work, qint64 number, const QDate &today);

// Where the lines of the print copy come from.
enum class PrintLines { Working, Registered };

// The local print copy of a registered estimate, in one transaction on the work database:
// DAT_MITUMORI_H and DAT_MITUMORI_M replaced by its registered header and its lines with the
// print marks (accounts below 700 as 0, 9999 on a summary row with breakdown rows, 9998 on a
// breakdown row with detail rows, 777 kept), M_2_PRI and DAT_MITUMORI_M_P emptied. Returns
// the number of lines, none when the estimate is not registered (nothing changed then).
std::optional<int> makePrintCopy(db::Connection &work,
                                 db::Connection &estimate,
                                 qint64 number,
                                 PrintLines from,
                                 const std::function<void(int, int)> &progress = {});

// 見積印刷 of the estimate list: the print-number file, and the registered header and lines
// of that estimate added to the local print copy without print marks or a stamp; the print
// copies of other estimates stay. An earlier copy of the same estimate is replaced, so that a
// second print of it does not show its lines twice. Returns false, with a notice, when the
// estimate is not registered or the copy failed.
bool handOverListEstimate(db::Connection &work,
                          db::Connection &estimate,
                          base::Messages &messages,
                          const QString &programFolder,
                          qint64 number);

} // namespace vela::output
