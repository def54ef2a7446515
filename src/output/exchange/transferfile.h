#pragma once

#include "exchangefile.h"

#include "db/statement.h"
#include "sheet/cover.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class QIODevice;

namespace vela::output {

// The transfer file of 見積転送 (transfer) and 見積取込 (import): the cover page's fields one a
// line as they are shown, then the working lines as a TAB-separated table with a title line.
enum class TransferKind {
    Full, // .MIZ: lines 0 to 51, the cover with its amounts and the memo lines 工事概要 / その他
    Short,   // .MIT: lines 0 to 27, read back without the amounts
    Summary, // .MIS: read only; a short file whose estimate amount (line 17) is read as well
};

// By the name's extension, in any case; nullopt for another one.
std::optional<TransferKind> transferKindOf(const QString &path);

// Where the line table starts: its title line.
int lineTableStart(TransferKind kind);

// The 34 columns of the line table in their order; the title line names them.
const QStringList &transferTableColumns();

// The captions of the sheets' view switch, the last of the cover lines.
const QStringList &viewCaptions();

// The cover lines (0 to 27, for Full also 28 to 51) of a working header, each the text its field
// shows; the amounts are those of the header.
QStringList
transferCoverLines(const sheet::CoverHeader &header, const QString &viewCaption, TransferKind kind);

// The title line of the table: the 34 column names, then the fields of the working header that
// the cover lines have no place for, as NAME=value (CD_SITEN=3, E_DATE01=2024/07/02 …). A reader
// that takes the table by position skips the title line whole.
QString transferTitleLine(const sheet::CoverHeader &header);

// The cover fields a file carries for its kind, checked and converted.
struct TransferCover
{
    std::optional<qint64> estimateNo; // 0, none when empty
    QString jobNumber;                // 1
    QDate estimateDate;               // 2 to 4, null when all three are empty
    std::array<QString, 8> names; // NAME01 (5) NAME02 … NAME06 (7 to 11) NAME07 (12) NAME08 (14)
    qint64 customerCode = 0;      // 6
    qint64 staff1 = 0;            // 13
    qint64 staff2 = 0;            // 15
    qint64 rate = 0;              // 21, at sheet::rateScale
    QString status;               // 25, empty when the file leaves it
    std::optional<sheet::TaxRounding> rounding; // 26
    QString viewCaption;                        // 27, empty when the file leaves it
    // Full: 17 to 20 and 22 (16, 23 and 24 follow from them); Summary: 17 alone.
    std::optional<qint64> estimate, discount, tax, total, budget;
    std::optional<std::array<QString, 24>> memos; // Full: MEMO03 to MEMO26 (28 to 51)
    // From the title line, where the file has them.
    std::optional<qint64> branchCode; // CD_SITEN
    std::optional<QString> name09;    // NAME09 (入力確認)
    std::optional<QDate> issueDate;   // E_DATE01 (発行日)
    std::optional<QDate> changedDate; // E_DATE02 (修正日)
};

// The working header with the fields of the file put in; the others keep the header's values.
void applyTransferCover(const TransferCover &cover, sheet::CoverHeader &header);

// A transfer file read a line at a time: open() reads and checks the cover lines and the title
// line; next() then gives the lines of the table one by one, each checked, as the values of the
// 34 columns named after them. The first fault stops it, with its line and column.
class TransferReader : public LineFileReader
{
public:
    TransferReader(const QString &path, TransferKind kind);
    TransferReader(QIODevice &device, TransferKind kind);

    bool open();
    const TransferCover &cover() const { return m_cover; }
    bool next();

private:
    bool readTitleLine(const QString &line);

    TransferKind m_kind;
    TransferCover m_cover;
};

} // namespace vela::output
