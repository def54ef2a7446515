#pragma once

#include "composites.h"
#include "listing.h"
#include "mastertable.h"

#include "base/messages.h"
#include "db/connection.h"
#include "db/transaction.h"

#include <QDateTime>

#include <optional>
#include <vector>

namespace vela::tools {
class Clock;
}

namespace vela::masters {

// One row of a master as the editor reads and writes it: a value per field of its table, in
// field order, as stored (null where the row has none).
struct MasterRecord
{
    std::vector<db::Value> values;
    bool retired = false; // E_DATE04 is set

    const db::Value &value(const MasterTable &table, const QString &column) const;
    void setValue(const MasterTable &table, const QString &column, const db::Value &value);

    friend bool operator==(const MasterRecord &, const MasterRecord &) = default;
};

// Which rows a page shows: those under the parent (the work type of the materials; empty: all
// of them), and the retired ones only when asked (the 休止/退職 filter).
struct MasterFilter
{
    std::vector<db::Value> parent;
    bool withRetired = false;
};

// Who writes and when: the workstation's name and the time of the change.
struct MasterStamp
{
    QString pcName;
    QDateTime now;
};

// A value of a lookup list and how it is shown.
struct LookupEntry
{
    db::Value value;
    QString text;
};

// The text a grid and a file show for a value.
QString fieldText(const MasterField &field, const db::Value &value);

// A value typed (or read from a file) for a field; error says what is wrong with it.
struct ParsedValue
{
    db::Value value;
    QString error;
};
ParsedValue parseField(const MasterField &field, const QString &text);

// The rows of a page in the table's order.
std::vector<MasterRecord>
readRecords(db::Transaction &tx, const MasterTable &table, const MasterFilter &filter);

// The same from the `skip`th row on, at most `limit` of them (0: all), and whether more follow:
// a page of a large master shows its first rows at once and reads the rest as it is scrolled.
Listing<MasterRecord> readRecords(db::Transaction &tx,
                                  const MasterTable &table,
                                  const MasterFilter &filter,
                                  int limit,
                                  int skip);

// The places in `records` of those holding each non-empty key (both keys: AND) in one of the
// table's search columns, in list order, as the material picker narrows its list. A key is
// also looked for in its half-width katakana form, the form readings are kept in.
std::vector<int> findRecords(const MasterTable &table,
                             const std::vector<MasterRecord> &records,
                             const QString &key1,
                             const QString &key2 = {});

// A new row of the page: the parent's values filled in, nothing else.
MasterRecord newRecord(const MasterTable &table, const MasterFilter &filter);
// The start of a copy: the row's values without its code (a new one is given when it is
// stored) and not retired.
MasterRecord copyOf(const MasterTable &table, const MasterRecord &record);

// Adds a row: a required field left empty or a code already taken is told and refused (none);
// an empty code gets the next one (the generator, else the highest under the parent plus one),
// the row goes last in the display order, an empty reading is filled from the name. When
// another workstation stores the same key meanwhile, a given code is given once more and a
// typed one refused. Returns the row as stored.
std::optional<MasterRecord> addRecord(db::Transaction &tx,
                                      const MasterTable &table,
                                      MasterRecord record,
                                      const MasterStamp &stamp,
                                      base::Messages &messages);

// What a save leaves: whether it wrote, and the row as now stored (the other workstation's
// version when its change was kept; none when the row is gone).
struct SaveResult
{
    bool saved = false;
    std::optional<MasterRecord> stored;
};

// Writes an edited row over the row as the user last saw it (and was asked about): a row
// changed or deleted since is told and not written. A changed code is refused while an estimate
// or another master uses the old one (the message says where), or when the new one is taken.
SaveResult saveRecord(db::Transaction &tx,
                      const MasterTable &table,
                      const MasterRecord &asSeen,
                      MasterRecord edited,
                      const MasterStamp &stamp,
                      base::Messages &messages);

// Retires a row (E_DATE04 set: hidden from every picker) or restores it. Returns the row as
// stored; none (told) when it is gone.
std::optional<MasterRecord> setRetired(db::Transaction &tx,
                                       const MasterTable &table,
                                       const MasterRecord &record,
                                       bool retired,
                                       const MasterStamp &stamp,
                                       base::Messages &messages);

// Deletes the row the user was asked about, unless it changed since or an estimate or another
// master uses it: then that is told and nothing is deleted. Returns whether it was deleted.
bool deleteRecord(db::Transaction &tx,
                  const MasterTable &table,
                  const MasterRecord &asSeen,
                  base::Messages &messages);

// Numbers the display order of the rows 1, 2, … as given; false (told) when one is gone.
bool storeOrder(db::Transaction &tx,
                const MasterTable &table,
                const std::vector<MasterRecord> &inOrder,
                base::Messages &messages);

// A row of an import file: its line in the file and the fields its columns give.
struct ImportRow
{
    qsizetype line = 0;
    MasterRecord record;
};

// Imports rows read from a file: a row whose key is stored replaces the columns the file has
// (`columns`, places among the fields), any other row is added with a new code where it has
// none. Every row is checked first — required fields, codes, a key twice in the file — and the
// faults are told by line with nothing written; else all rows are written together. Returns
// the number of rows written, none when refused.
std::optional<int> importRecords(db::Transaction &tx,
                                 const MasterTable &table,
                                 const std::vector<int> &columns,
                                 const std::vector<ImportRow> &rows,
                                 const MasterStamp &stamp,
                                 base::Messages &messages);

// The notice for the faults of a file: the first of them by line, and how many more there are.
QString importRefusal(const QStringList &faults);

// The entries of a lookup list, in its order.
std::vector<LookupEntry> lookupEntries(db::Transaction &tx, Lookup list);

// The editor of the master program: each call runs in one transaction of the Estimate
// database; a database error is told and makes it return none (or false).
class MasterEditor
{
public:
    MasterEditor(db::Connection &estimate,
                 base::Messages &messages,
                 const tools::Clock &clock,
                 QString pcName);

    std::optional<std::vector<MasterRecord>> read(const MasterTable &table,
                                                  const MasterFilter &filter);
    std::optional<Listing<MasterRecord>>
    read(const MasterTable &table, const MasterFilter &filter, int limit, int skip);
    std::optional<MasterRecord> add(const MasterTable &table, const MasterRecord &record);
    SaveResult
    save(const MasterTable &table, const MasterRecord &asRead, const MasterRecord &edited);
    std::optional<MasterRecord>
    setRetired(const MasterTable &table, const MasterRecord &record, bool retired);
    bool remove(const MasterTable &table, const MasterRecord &record);
    bool storeOrder(const MasterTable &table, const std::vector<MasterRecord> &inOrder);
    std::optional<std::vector<LookupEntry>> lookup(Lookup list);
    std::optional<int> import(const MasterTable &table,
                              const std::vector<int> &columns,
                              const std::vector<ImportRow> &rows);

    // The composite master: the heads of a part, one composite, its save and its deletion.
    std::optional<std::vector<CompositeHead>> heads(qint64 bui);
    std::optional<std::optional<Composite>> composite(qint64 bui, qint64 bangou);
    std::optional<CompositeSave> saveComposite(const std::optional<Composite> &asRead,
                                               const Composite &edited);
    bool removeComposite(const CompositeHead &head);

    db::Connection &connection() { return m_estimate; }
    base::Messages &messages() { return m_messages; }
    MasterStamp stamp() const;

private:
    db::Connection &m_estimate;
    base::Messages &m_messages;
    const tools::Clock &m_clock;
    QString m_pcName;
};

} // namespace vela::masters
