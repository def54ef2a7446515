#pragma once

#include <QStringList>
#include <QTableWidget>

#include <vector>

namespace vela::masters {

// The result list of a search window: one row per entry, and when the search holds more than
// is shown, a last row that fetches the next rows when taken. Enter or a double-click on an
// entry takes it (entryTaken); on the "more" row they ask for more (moreRequested).
class SearchTable : public QTableWidget
{
    Q_OBJECT
public:
    // rightAligned: the columns that show numbers.
    SearchTable(const QStringList &headers, const QList<int> &rightAligned, QWidget *parent);

    // Replaces the rows; the cursor goes to the first row.
    void showRows(const std::vector<QStringList> &rows, bool more);
    // Adds rows behind the shown ones (after a "more"); the cursor stays.
    void appendRows(const std::vector<QStringList> &rows, bool more);
    // The entries shown, without the "more" row.
    int entryCount() const { return m_entries; }
    bool hasMore() const { return m_more; }
    // The entries marked, in list order; none when at most one row is marked.
    std::vector<int> markedEntries() const;
    // The entry the cursor is on; -1 when it is on none.
    int currentEntry() const;
    void setCurrentEntry(int row);

    static QString moreText();
    // Enter in the key box moves to the list, and presses none of the window's buttons.
    void takeEnterFrom(QWidget *keyBox);

signals:
    void entryTaken(int row);
    void moreRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addRows(const std::vector<QStringList> &rows);
    void setMore(bool more);
    void take(int row);

    QList<int> m_rightAligned;
    int m_entries = 0;
    bool m_more = false;
};

} // namespace vela::masters
