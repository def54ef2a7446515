#pragma once

#include "exchangefile.h"

#include "masters/composites.h"
#include "sheet/cover.h"
#include "sheet/line.h"

#include "base/messages.h"
#include "db/connection.h"
#include "db/transaction.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

class QIODevice;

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

// A takeoff file read a row at a time; the first faulty line stops it with its line and column.
// A location longer than a remark holds (備考, 20 half-width units) is a fault, not cut.
class TakeoffReader
{
public:
    explicit TakeoffReader(const QString &path);
    explicit TakeoffReader(QIODevice &device);

    bool next();
    const TakeoffRow &row() const { return m_row; }
    const std::optional<FileError> &error() const { return m_error; }
    const tools::CsvReader &reader() const { return m_reader; }

private:
    bool fail(qsizetype line, int column, const QString &reason);

    tools::CsvReader m_reader;
    bool m_seenLine = false;
    TakeoffRow m_row;
    std::optional<FileError> m_error;
};

struct TakeoffRead
{
    std::vector<TakeoffRow> rows;
    std::optional<FileError> error;
};

// Every row of a takeoff file, for the window that shows them; a file without rows is refused.
TakeoffRead readTakeoffFile(QIODevice &device);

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

// Rows matched to the parts and finishing sets of the Estimate database, one at a time; the
// sets found are kept for the rows that name them again. A part or set that is not there (or
// a set name that several sets share), and a row beyond what one part's breakdown holds, is
// refused with its line and column.
class TakeoffResolver
{
public:
    explicit TakeoffResolver(db::Transaction &estimate);

    std::optional<TakeoffEntry> resolve(const TakeoffRow &row);
    const std::optional<FileError> &error() const { return m_error; }

private:
    db::Transaction &m_estimate;
    std::vector<masters::Part> m_parts;
    std::map<std::pair<qint64, QString>, std::optional<qint64>> m_numbers; // (part, name) → set
    std::map<std::pair<qint64, qint64>, std::optional<masters::Composite>> m_sets;
    std::map<qint64, qint64> m_linesPerPart; // by BUI: the rows matched so far
    std::optional<FileError> m_error;
};

TakeoffResolved resolveTakeoff(db::Transaction &estimate, const std::vector<TakeoffRow> &rows);

// The working set replaced by the takeoff, in the caller's transaction on the local work
// database, an entry at a time: one summary line per part (in order of first appearance),
// under it one composite line (account 777) per finishing set with the takeoff quantity and
// the location as its remark, and its components as detail lines of factor × quantity; every
// amount by the row calculation and, in finish(), the roll-up. The header is the one given
// with today's figures from the lines.
class TakeoffWriter
{
public:
    explicit TakeoffWriter(db::Transaction &work);

    void add(const TakeoffEntry &entry);
    qint64 entries() const { return m_entries; }
    // Returns the header as stored.
    sheet::CoverHeader finish(const sheet::CoverHeader &header);

private:
    struct PartLines
    {
        qint64 l = 0;
        qint64 lastM = 0;
    };

    db::Transaction &m_work;
    db::Statement m_insert;
    std::map<qint64, PartLines> m_parts; // by BUI
    qint64 m_entries = 0;
};

// The takeoff as the converter runs it, each step one transaction; a database error is told
// through the messages and makes the step return none. Writing the working set is refused
// (told, none) while an estimate window holds it with unregistered changes, and a window that
// holds it without them reads it again (sheet/workingsetwatch.h).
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

    // A takeoff file read, matched and written as it is read, in one transaction: a fault of
    // the file is told with its line and column and the working set stays as it was. Returns
    // the rows taken and the header as stored.
    struct Imported
    {
        qint64 rows = 0;
        sheet::CoverHeader header;
    };
    std::optional<Imported> importFile(const QString &path, const QString &jobName);

private:
    std::optional<sheet::CoverHeader> newHeader(const QString &jobName);

    db::Connection &m_work;
    db::Connection &m_estimate;
    base::Messages &m_messages;
};

} // namespace vela::output
