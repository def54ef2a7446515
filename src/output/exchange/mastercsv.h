#pragma once

#include "exchangefile.h"
#include "gridtext.h"

#include "masters/mastereditor.h"

class QIODevice;

namespace vela::output {

// The import and export of a master as CSV: a title line of the columns' captions, then a line
// per row with every column of the master's description, as Shift-JIS (CP932, the office's
// other programs) or as UTF-8 (with a byte-order mark, which spreadsheet programs look for).
enum class TextEncoding { ShiftJis, Utf8 };

// The rows as the file holds them.
GridTable masterGrid(const masters::MasterTable &table,
                     const std::vector<masters::MasterRecord> &records);

WriteOutcome writeMasterCsv(const QString &path,
                            const masters::MasterTable &table,
                            const std::vector<masters::MasterRecord> &records,
                            TextEncoding encoding,
                            base::Messages &messages);

// A master file read and checked line by line (Shift-JIS or UTF-8, as the reader finds it): the
// columns its title line names (by caption or by column name, in any order; places among the
// fields), the rows that could be read and the faults of the others. A row without the parent's
// columns (the work type of a material) takes the parent given. A file without rows is refused.
struct MasterFile
{
    std::vector<int> columns;
    std::vector<masters::ImportRow> rows;
    QStringList faults;             // "3 行目: …", every faulty line
    std::optional<FileError> error; // the file as a whole cannot be read
};

MasterFile readMasterCsv(const QString &path,
                         const masters::MasterTable &table,
                         const std::vector<db::Value> &parent = {});
// The same from a device that is open.
MasterFile readMasterCsv(QIODevice &device,
                         const masters::MasterTable &table,
                         const std::vector<db::Value> &parent = {});

} // namespace vela::output
