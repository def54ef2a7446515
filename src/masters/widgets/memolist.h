#pragma once

#include "masters/memobook.h"

#include "base/messages.h"
#include "db/connection.h"

#include <QDialog>

#include <optional>

class QAction;
class QLineEdit;
class QTableWidget;

namespace vela::masters {

class MemoTable;

// TForm_memo (メモ): the stock phrases of one memo group, for the cover page's text fields. The
// rows are edited in the list itself (№ and 名称); an edited row is written when the cursor
// leaves it and on OK. Enter in the box below the list adds its text as a new phrase; the edit
// menu inserts, deletes, cuts (into group 0) and pastes (group 0 into this group) phrases.
class MemoList : public QDialog
{
    Q_OBJECT
public:
    MemoList(db::Connection &estimate, base::Messages &messages, QWidget *parent = nullptr);

    // Opens the list of a group and returns the phrase taken with OK, Enter or a double-click;
    // none for Esc or キャンセル, or when the row taken is empty.
    std::optional<QString> pick(int group);

    // What pick does before it shows the list: the opening clean-up, then the group is read.
    void load(int group);
    // The phrase taken by the last OK.
    const std::optional<QString> &picked() const { return m_picked; }

    QTableWidget *table() const;
    QLineEdit *newPhraseField() const { return m_newPhrase; }
    QAction *insertAction() const { return m_insert; }
    QAction *deleteAction() const { return m_delete; }
    QAction *cutAction() const { return m_cut; }
    QAction *pasteAction() const { return m_paste; }

public slots:
    // Writes the row being edited, then takes the current row's phrase. A write that fails
    // keeps the list open.
    void accept() override;
    // Drops an edit not yet written.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Shows the rows of the book with the cursor on row current (none: the first row).
    void showRows(std::optional<int> current);
    MemoRow shownRow(int row) const;
    // The row the cursor left, written when it was edited; false when writing failed.
    bool writeEditedRow();
    // Posts the open cell editor and writes the edited row before an edit-menu operation.
    bool settleEdits();
    void addPhrase();
    void addEmptyRow();
    void insertRow();
    void deleteRow();
    void cutRow();
    void paste();

    MemoBook m_book;
    MemoTable *m_table;
    QLineEdit *m_newPhrase;
    QAction *m_cut;
    QAction *m_paste;
    QAction *m_insert;
    QAction *m_delete;
    std::optional<int> m_editedRow;
    bool m_showing = false;
    std::optional<QString> m_picked;
};

} // namespace vela::masters
