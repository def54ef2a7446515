#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vela::masters {

// The masters the master program (vela-masters) maintains, each described once below and
// edited by the one editor of mastereditor.h.
enum class MasterKind {
    LargeWorkTypes,  // 大項目 (MAS_KOUSYU_01)
    MiddleWorkTypes, // 中項目 (MAS_KOUSYU_02)
    Materials,       // 部材 (MAS_BUZAI)
    Units,           // 単位 (LOOK_TANI)
    Customers,       // 顧客 (MAS_TOKUI)
    Suppliers,       // 仕入先 (MAS_SIIRE)
    Staff,           // 社員 (MAS_SYAIN)
    Branches,        // 支店 (LOOK_SITEN)
    Parts,           // 部位 of the composites (MAS_BUI)
};

// How a column's value is typed, shown and stored.
enum class FieldKind {
    Text,    // VARCHAR; an empty text is stored as null
    Integer, // SMALLINT or INTEGER
    Yen,     // a price kept as a floating-point number of whole yen
    Rate,    // a floating-point rate, two decimals
    Date,    // DATE, typed as yyyy/MM/dd
};

// The list a column's value is chosen from.
enum class Lookup { None, Units, Accounts, Staff, Branches, WorkTypes, Suppliers };

struct MasterField
{
    QString column;
    QString caption;
    FieldKind kind = FieldKind::Text;
    int length = 0; // characters a text holds
    int width = 80; // the grid column's width in pixels
    bool required = false;
    qint64 maximum = 2147483647; // the largest number a number column takes
    Lookup lookup = Lookup::None;
    bool inGrid = true; // long records show the rest in the detail form only
};

// A reason a row cannot be deleted: a select that finds a row using it (its parameters are
// the key columns by name) and what to tell.
struct MasterReference
{
    QString sql;
    QString reason;
};

// How a new row gets its code when none is typed.
enum class CodeSource {
    MaxPlusOne, // the highest code (under the same parent) plus one
    Generator,  // the next value of a generator
};

struct MasterTable
{
    MasterKind kind = MasterKind::Materials;
    QString table;
    QString title;      // the page's caption
    QString retireText; // what retiring is called on this master (退職, 休止); empty: none
    std::vector<MasterField> fields;
    // The columns that identify a row. The first parentColumns of them come from the page's
    // filter (the work type of a material); the last is codeColumn unless the key is a name.
    QStringList keys;
    int parentColumns = 0;
    QString codeColumn;
    CodeSource codes = CodeSource::MaxPlusOne;
    QString generator;
    // The display order kept by ↑/↓ and drag; empty: code order.
    QString orderColumn;
    QString orderBy;        // the page's order ("order by" and columns)
    QString extraCondition; // always part of the page's condition ("and …"), or empty
    // The reading filled from the name when left empty (T_KEY from T_NAME01).
    QString readingColumn;
    QString readingSource;
    // The columns a search key is looked for in.
    QStringList searchColumns;
    // Stamps written with each row: the workstation, the date of registration and of change.
    QString pcNameColumn;
    QString registeredColumn;
    QString changedColumn;
    std::vector<MasterReference> references;

    // The place of a column among the fields; -1 when it is none of them.
    int fieldIndex(const QString &column) const;
    const MasterField &field(const QString &column) const;
    bool retirable() const { return !retireText.isEmpty(); }
};

const MasterTable &masterTable(MasterKind kind);

// The pages of the master program and the names the command line gives them (--page NAME).
enum class MasterPage {
    WorkTypes,
    Materials,
    Units,
    Customers,
    Suppliers,
    Staff,
    Branches,
    Composites
};

QString masterPageName(MasterPage page);
std::optional<MasterPage> masterPageNamed(const QString &name);
QStringList masterPageNames();
QString masterPageTitle(MasterPage page);

} // namespace vela::masters
