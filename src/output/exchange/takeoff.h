#pragma once

#include "exchangefile.h"

#include "masters/composites.h"
#include "sheet/cover.h"

#include "base/messages.h"
#include "db/connection.h"
#include "db/transaction.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vela::output {

// The takeoff (拾い出し) as the converter vela-takeoff takes it: finishing sets (仕上, the
// composites of MAS_SIAGE01/02 filed by part) with a quantity each, turned into the working set
// of the calling workstation.
//
// The takeoff file is comma-separated text in UTF-8 (with or without BOM) or Shift-JIS (CP932),
// one finishing set per line: part (code or name of MAS_BUI), set (number or name), quantity,
// and an optional room or location. Empty lines and lines starting with # are skipped; a first
// line with 数量 in the quantity column is a title line.
struct TakeoffRow
{
    qsizetype line = 0; // from 1
    QString part;
    QString set;
    qint64 quantity = 0; // at sheet::quantityScale, two decimals
    QString location;
};

struct TakeoffRead
{
    std::vector<TakeoffRow> rows;
    std::optional<FileError> error;
};

// The rows of a takeoff file; the first faulty line is refused with its line and column.
TakeoffRead readTakeoffFile(const QByteArray &bytes);

// One finishing set of the takeoff with its quantity.
struct TakeoffEntry
{
    masters::Part part;
    masters::Composite set;
    qint64 quantity = 0; // at sheet::quantityScale
    QString location;
};

struct TakeoffResolved
{
    std::vector<TakeoffEntry> entries;
    std::optional<FileError> error;
};

// The rows matched to the parts and finishing sets of the Estimate database; a part or set that
// is not there (or a set name that several sets share) is refused with its line and column.
TakeoffResolved resolveTakeoff(db::Transaction &estimate, const std::vector<TakeoffRow> &rows);

// The working set replaced by the takeoff, in the caller's transaction on the local work
// database: one summary line per part (in order of first appearance), under it one composite
// line (account 777) per finishing set with the takeoff quantity and the location as its
// remark, and its components as detail lines of factor × quantity; every amount by the row
// calculation and the roll-up. The header is `header` with today's figures from the lines.
// Returns the header as stored.
sheet::CoverHeader writeTakeoff(db::Transaction &work,
                                const std::vector<TakeoffEntry> &entries,
                                const sheet::CoverHeader &header,
                                base::Messages &messages);

// The takeoff as the converter runs it, each step one transaction; a database error is told
// through the messages and makes the step return none.
class TakeoffDesk
{
public:
    TakeoffDesk(db::Connection &work, db::Connection &estimate, base::Messages &messages);

    std::optional<std::vector<masters::Part>> parts();
    std::optional<std::vector<masters::CompositeHead>> sets(qint64 bui);
    // The rows of a takeoff file matched to the masters.
    std::optional<TakeoffResolved> resolve(const std::vector<TakeoffRow> &rows);
    // The working set replaced by the entries under a new header (today, the rate in force,
    // 切り捨て, 営業中, the job name given); returns the header as stored.
    std::optional<sheet::CoverHeader> store(const std::vector<TakeoffEntry> &entries,
                                            const QString &jobName);

private:
    db::Connection &m_work;
    db::Connection &m_estimate;
    base::Messages &m_messages;
};

} // namespace vela::output
