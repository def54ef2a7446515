/*
 * Serves one master table to a grid, reading rows through MasterEditor in chunks. m_records holds
 * every row read so far. m_shown holds places in m_records for the rows that match the search
 * keys. m_columns maps each grid column to the index of a field marked inGrid. load() resets
 * everything, fetch() appends rows, and setKeys() reads every row before findRecords narrows them.
 * Edits are written through the editor first; replace(), add() and move() then update m_records
 * and m_shown together and tell the views. A drag carries the row number under a private MIME
 * type, and a drop is only acted on when canMove() allows it.
 */
#include "mastermodel.h"

#include <QBrush>
#include <QLocale>
#include <QMimeData>

#include <cmath>

namespace vela::masters {

namespace {

// dropMimeData only accepts data that carries this format.
const QString rowMime = QStringLiteral("application/x-vela-master-row");

bool isNumber(FieldKind kind)
{
    return kind == FieldKind::Integer || kind == FieldKind::Yen || kind == FieldKind::Rate;
}

} // namespace

MasterModel::MasterModel(MasterEditor &editor, const MasterTable &table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_editor(editor)
    , m_table(table)
{
    // For example, if fields 0, 1 and 3 are inGrid, m_columns is {0,1,3}, and grid column 2 shows
    // field 3.
    for (int i = 0; i < int(table.fields.size()); ++i)
        if (table.fields[size_t(i)].inGrid)
            m_columns.push_back(i);
}

bool MasterModel::load(const MasterFilter &filter)
{
    m_filter = filter;
    // A list is read once and kept in m_lookups across later loads. A failed read stores nothing,
    // so the next load tries again.
    for (const MasterField &f : m_table.fields)
        if (f.lookup != Lookup::None && !m_lookups.count(f.lookup))
            if (auto entries = m_editor.lookup(f.lookup))
                m_lookups[f.lookup] = std::move(*entries);
    // Reads at most chunk rows, starting at offset 0.
    auto first = m_editor.read(m_table, filter, chunk, 0);
    beginResetModel();
    m_records.clear();
    // A failed read leaves the model empty and complete, so the grid does not ask for more rows.
    m_complete = true;
    if (first) {
        m_records = std::move(first->rows);
        m_complete = !first->more;
    }
    // what the keys find is only known with every row
    if (!m_complete && (!m_key1.trimmed().isEmpty() || !m_key2.trimmed().isEmpty()))
        if (auto rest = m_editor.read(m_table, filter, 0, int(m_records.size()))) {
            for (MasterRecord &r : rest->rows)
                m_records.push_back(std::move(r));
            m_complete = true;
        }
    showRecords();
    endResetModel();
    // Only the first read decides the result.
    return first.has_value();
}

bool MasterModel::fetch(int limit)
{
    if (m_complete)
        return true;
    auto next = m_editor.read(m_table, m_filter, limit, int(m_records.size()));
    if (!next)
        return false;
    // An empty reply marks the list complete even if the previous reply reported more rows.
    if (next->rows.empty()) {
        m_complete = true;
        return true;
    }
    const int first = int(m_shown.size());
    // While the grid is narrowed, new rows only go to m_records. They are not shown and the views
    // are not told.
    const bool all = !m_narrowed;
    if (all)
        beginInsertRows({}, first, first + int(next->rows.size()) - 1);
    for (MasterRecord &r : next->rows) {
        m_records.push_back(std::move(r));
        if (all)
            m_shown.push_back(int(m_records.size()) - 1);
    }
    m_complete = !next->more;
    if (all)
        endInsertRows();
    return true;
}

bool MasterModel::fetchAll()
{
    return fetch(0);
}

bool MasterModel::canFetchMore(const QModelIndex &parent) const
{
    // A narrowed grid never asks for more, because setKeys() already tried to read every row.
    return !parent.isValid() && !m_complete && !m_narrowed;
}

void MasterModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        fetch(chunk);
}

void MasterModel::setKeys(const QString &key1, const QString &key2)
{
    m_key1 = key1;
    m_key2 = key2;
    // Every row must be read before findRecords narrows them, or matches in unread rows would be
    // missed.
    if (!key1.trimmed().isEmpty() || !key2.trimmed().isEmpty())
        fetchAll();
    // Narrowing changes which rows exist in the grid, so the whole model is reset.
    beginResetModel();
    showRecords();
    endResetModel();
}

void MasterModel::showRecords()
{
    m_shown = findRecords(m_table, m_records, m_key1, m_key2);
    m_narrowed = !m_key1.trimmed().isEmpty() || !m_key2.trimmed().isEmpty();
}

int MasterModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int MasterModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

const MasterField &MasterModel::fieldOfColumn(int column) const
{
    return m_table.fields[size_t(m_columns[size_t(column)])];
}

const MasterRecord &MasterModel::record(int row) const
{
    // Maps a grid row to its place in m_shown, then to the record in m_records.
    return m_records[size_t(m_shown[size_t(row)])];
}

std::vector<MasterRecord> MasterModel::shownRecords() const
{
    std::vector<MasterRecord> shown;
    shown.reserve(m_shown.size());
    for (const int place : m_shown)
        shown.push_back(m_records[size_t(place)]);
    return shown;
}

int MasterModel::rowOf(const MasterRecord &record) const
{
    // A linear search that compares whole records with ==.
    for (int row = 0; row < int(m_shown.size()); ++row)
        if (this->record(row) == record)
            return row;
    return -1;
}

const std::vector<LookupEntry> &MasterModel::lookupEntries(Lookup list) const
{
    // A static empty list lets a reference be returned for a list that was never read.
    static const std::vector<LookupEntry> none;
    const auto found = m_lookups.find(list);
    return found == m_lookups.end() ? none : found->second;
}

QString MasterModel::displayText(const MasterField &field, const db::Value &value) const
{
    if (value.isNull())
        return {};
    // Unit columns show the stored text. Other lookup columns show the caption of the matching
    // entry, or the stored text when no entry matches.
    if (field.lookup != Lookup::None && field.lookup != Lookup::Units) {
        for (const LookupEntry &e : lookupEntries(field.lookup))
            if (e.value == value)
                return e.text;
    }
    if (field.kind == FieldKind::Yen)
        return QLocale(QLocale::English).toString(fieldText(field, value).toLongLong());
    return fieldText(field, value);
}

QVariant MasterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const MasterField &field = fieldOfColumn(index.column());
    const MasterRecord &r = record(index.row());
    const db::Value &value = r.values[size_t(m_columns[size_t(index.column())])];
    switch (role) {
    case Qt::DisplayRole:
        return displayText(field, value);
    case Qt::EditRole:
        // The edit role gives the plain stored text, without lookup captions or separators;
        // setData() compares against it.
        return fieldText(field, value);
    case Qt::TextAlignmentRole:
        return isNumber(field.kind) && field.lookup == Lookup::None
                       ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return r.retired ? QVariant(QBrush(Qt::gray)) : QVariant();
    case Qt::ToolTipRole:
        return r.retired ? QVariant(m_table.retireText + QStringLiteral("中")) : QVariant();
    default:
        return {};
    }
}

QVariant MasterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return fieldOfColumn(section).caption;
}

Qt::ItemFlags MasterModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Cells are editable and draggable only while canMove(). The invalid root index takes drops,
    // so a row can be dropped between rows.
    if (index.isValid())
        f |= Qt::ItemIsEditable | (canMove() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
    else if (canMove())
        f |= Qt::ItemIsDropEnabled;
    return f;
}

bool MasterModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const MasterField &field = fieldOfColumn(index.column());
    // Unchanged text is neither parsed nor saved. For example, re-entering the same value does not
    // touch the database.
    if (value.toString() == data(index, Qt::EditRole).toString())
        return false;
    const ParsedValue parsed = parseField(field, value.toString());
    if (!parsed.error.isEmpty()) {
        m_editor.messages().notice(parsed.error);
        return false;
    }
    MasterRecord edited = record(index.row());
    edited.values[size_t(m_columns[size_t(index.column())])] = parsed.value;
    // save() returns -1 when nothing was saved, so the edit reports failure.
    return save(index.row(), edited) >= 0;
}

int MasterModel::replace(int row, const std::optional<MasterRecord> &stored)
{
    // With no stored record, the row leaves both vectors and every later place moves down by one.
    // For example, erasing place 5 turns shown places 6 and 7 into 5 and 6.
    const int place = m_shown[size_t(row)];
    if (!stored) {
        beginRemoveRows({}, row, row);
        m_records.erase(m_records.begin() + place);
        m_shown.erase(m_shown.begin() + row);
        for (int &s : m_shown)
            if (s > place)
                --s;
        endRemoveRows();
        return -1;
    }
    m_records[size_t(place)] = *stored;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return row;
}

int MasterModel::add(const MasterRecord &record)
{
    // The stored row is appended to the end of the grid and m_shown, whether or not it matches the
    // keys or the display order.
    const auto stored = m_editor.add(m_table, record);
    if (!stored)
        return -1;
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_records.push_back(*stored);
    m_shown.push_back(int(m_records.size()) - 1);
    endInsertRows();
    return row;
}

int MasterModel::save(int row, const MasterRecord &edited)
{
    const SaveResult result = m_editor.save(m_table, record(row), edited);
    // The row takes whatever the editor reports as stored, even when the save failed; no stored
    // record removes it. The result is the row only when the save succeeded.
    const int at = replace(row, result.stored);
    return result.saved ? at : -1;
}

int MasterModel::setRetired(int row, bool retired)
{
    const auto stored = m_editor.setRetired(m_table, record(row), retired);
    const int at = replace(row, stored);
    // A retired row is removed when the filter hides retired rows. The row now at its place is
    // returned, or the last row. For example, retiring row 4 of 5 leaves 4 rows, and min(4, 3)
    // gives 3; retiring the only row gives -1.
    if (at >= 0 && retired && !m_filter.withRetired) {
        // hidden like every other retired row
        replace(at, std::nullopt);
        return std::min(at, rowCount() - 1);
    }
    return at;
}

bool MasterModel::remove(int row)
{
    if (!m_editor.remove(m_table, record(row)))
        return false;
    replace(row, std::nullopt);
    return true;
}

bool MasterModel::canMove() const
{
    // move() treats a grid row as a place in m_records, so it needs an order column, no search
    // keys and every row read.
    return !m_table.orderColumn.isEmpty() && !m_narrowed && m_complete;
}

int MasterModel::move(int row, int to)
{
    if (!canMove() || row < 0 || row >= rowCount() || to < 0 || to >= rowCount() || row == to)
        return row;
    // The new order is built on a copy. m_records is only replaced once storeOrder succeeds; a
    // failure leaves the grid as it was and returns the old row.
    std::vector<MasterRecord> order = m_records;
    MasterRecord moved = order[size_t(row)];
    order.erase(order.begin() + row);
    order.insert(order.begin() + to, moved);
    if (!m_editor.storeOrder(m_table, order))
        return row;
    // Qt expects the destination as the row before which the moved row goes in the old order. For
    // example, moving row 2 to 4 passes 5, and moving row 4 to 2 passes 2.
    beginMoveRows({}, row, row, {}, to > row ? to + 1 : to);
    m_records = std::move(order);
    endMoveRows();
    return to;
}

Qt::DropActions MasterModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

QStringList MasterModel::mimeTypes() const
{
    return {rowMime};
}

QMimeData *MasterModel::mimeData(const QModelIndexList &indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    // Only the first index's row is carried, which matches the grid's single selection.
    mime->setData(rowMime, QByteArray::number(indexes.front().row()));
    return mime;
}

bool MasterModel::dropMimeData(
        const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent)
{
    if (action != Qt::MoveAction || !data->hasFormat(rowMime) || !canMove())
        return false;
    const int from = data->data(rowMime).toInt();
    // The target is the gap row the view gives, else the row dropped onto, else the end. Dropping
    // below the source counts the source's own removal: for example, row 1 dropped before row 4
    // goes to 3.
    int to = row >= 0 ? row : parent.isValid() ? parent.row() : rowCount();
    if (to > from)
        --to;
    // The target is clamped to the last row. For example, with 5 rows, dropping row 0 at the end
    // gives to = 5 − 1 = 4.
    move(from, std::min(to, rowCount() - 1));
    // the move is done here; the view removes nothing
    return false;
}

} // namespace vela::masters
