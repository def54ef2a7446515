#pragma once

#include "masters/mastereditor.h"

#include <QAbstractTableModel>

#include <map>
#include <vector>

namespace vela::masters {

// The rows of one master page as the grid shows them: the columns of the table's description
// marked for the grid, the rows the page's filter reads, narrowed by the search keys. An edited
// cell is saved at once through the editor, which asks when another workstation changed the row
// meanwhile; the row then shows what is stored.
class MasterModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    MasterModel(MasterEditor &editor, const MasterTable &table, QObject *parent = nullptr);

    const MasterTable &table() const { return m_table; }
    MasterEditor &editor() { return m_editor; }

    // Reads the rows of the filter again and the lookup lists; false after a database error.
    // A large master shows its first rows at once; the grid reads the next ones as it is
    // scrolled to its end, and a search key reads the rest before it narrows them.
    bool load(const MasterFilter &filter);
    // The rows read at a time.
    static constexpr int chunk = 1000;
    bool complete() const { return m_complete; }
    // Reads every row not read yet.
    bool fetchAll();
    const MasterFilter &filter() const { return m_filter; }
    // Shows only the rows holding both keys (none given: all of them).
    void setKeys(const QString &key1, const QString &key2);
    bool narrowed() const { return m_narrowed; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Rows dragged to another place change the display order (tables that keep one).
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data,
                      Qt::DropAction action,
                      int row,
                      int column,
                      const QModelIndex &parent) override;

    const MasterField &fieldOfColumn(int column) const;
    const MasterRecord &record(int row) const;
    // The rows shown, in grid order.
    std::vector<MasterRecord> shownRecords() const;
    // The grid row showing a record; -1 when none does.
    int rowOf(const MasterRecord &record) const;
    // The list a lookup column chooses from.
    const std::vector<LookupEntry> &lookupEntries(Lookup list) const;

    // The operations of the page's buttons on a shown row; each returns the row to go to (-1:
    // none) and changes nothing it does not show.
    int add(const MasterRecord &record);
    int save(int row, const MasterRecord &edited);
    int setRetired(int row, bool retired);
    bool remove(int row);
    // Moves a row to another place in the display order and stores the order.
    int move(int row, int to);
    bool canMove() const;

private:
    void showRecords();
    // Reads the next `limit` rows (0: all the rest) behind those read; the grid is told.
    bool fetch(int limit);
    // Puts what a save or a change left in place of the shown row.
    int replace(int row, const std::optional<MasterRecord> &stored);
    QString displayText(const MasterField &field, const db::Value &value) const;

    MasterEditor &m_editor;
    const MasterTable &m_table;
    MasterFilter m_filter;
    std::vector<int> m_columns; // field of each grid column
    std::vector<MasterRecord> m_records;
    std::vector<int> m_shown; // places in m_records
    QString m_key1, m_key2;
    bool m_narrowed = false;
    bool m_complete = true;
    std::map<Lookup, std::vector<LookupEntry>> m_lookups;
};

} // namespace vela::masters
