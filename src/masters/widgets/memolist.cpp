/*
 * Shows the phrases of a memo group from MemoBook in a two-column table and returns the one the
 * user takes. showRows() rebuilds the table from m_book.rows() after every book operation. A user
 * edit only marks m_editedRow through itemChanged. The row is written by writeEditedRow() when the
 * cursor leaves it, or through settleEdits() before OK and before each menu operation. m_showing
 * is set while the code itself fills cells, so those changes never count as edits.
 */
#include "memolist.h"

#include "dialogbuttons.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace vela::masters {

namespace {

constexpr int numberColumn = 0;
constexpr int nameColumn = 1;

// № takes a small whole number (the column is SMALLINT), 名称 a phrase as long as the column.
class MemoDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        // Frameless so the editor sits flush in the cell. № accepts up to four digits or nothing,
        // and 名称 is cut at memoPhraseLength characters.
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        if (index.column() == numberColumn)
            editor->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]{0,4}")), editor));
        else
            editor->setMaxLength(memoPhraseLength);
        return editor;
    }
};

} // namespace

// The list of phrases. It tells when the cursor has left a row, after the cell editor of that
// row has posted its text.
class MemoTable : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;

    // Called with the index of the row the cursor left; when unset, nothing is reported.
    std::function<void(int)> rowLeft;

    // Posts what an open cell editor holds into its cell and closes it.
    void commitOpenEditor()
    {
        if (state() != EditingState)
            return;
        // Used before a write so the cell holds the editor's text when shownRow() reads it;
        // without it, an edit still open would be lost.
        if (QWidget *editor = indexWidget(currentIndex())) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        QTableWidget::currentChanged(current, previous);
        // Moving between the columns of one row does not count as leaving it.
        if (previous.isValid() && current.row() != previous.row() && rowLeft)
            rowLeft(previous.row());
    }
};

MemoList::MemoList(db::Connection &estimate, base::Messages &messages, QWidget *parent)
    : QDialog(parent)
    , m_book(estimate, messages)
    , m_table(new MemoTable(0, 2, this))
    , m_newPhrase(new QLineEdit(this))
    , m_cut(new QAction(QStringLiteral("切り取り"), this))
    , m_paste(new QAction(QStringLiteral("貼り付け"), this))
    , m_insert(new QAction(QStringLiteral("行挿入"), this))
    , m_delete(new QAction(QStringLiteral("行削除"), this))
{
    setObjectName(QStringLiteral("TForm_memo"));
    setWindowTitle(QStringLiteral("メモ"));

    m_table->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("名称")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(numberColumn, 48);
    m_table->setItemDelegate(new MemoDelegate(m_table));
    // A double-click takes the phrase; typing or F2 edits the cell.
    m_table->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the next widget instead of walking its cells.
    m_table->setTabKeyNavigation(false);
    m_table->installEventFilter(this);
    // Only the row marked as edited is written; leaving an untouched row writes nothing.
    m_table->rowLeft = [this](int row) {
        if (m_editedRow == row)
            writeEditedRow();
    };
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_showing)
            m_editedRow = item->row();
    });
    // A double-click goes through accept(), so a pending edit is written before the phrase is
    // taken.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &MemoList::accept);

    m_newPhrase->setObjectName(QStringLiteral("newPhrase"));
    m_newPhrase->setMaxLength(memoPhraseLength);
    connect(m_newPhrase, &QLineEdit::returnPressed, this, &MemoList::addPhrase);

    m_delete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    connect(m_cut, &QAction::triggered, this, &MemoList::cutRow);
    connect(m_paste, &QAction::triggered, this, &MemoList::paste);
    connect(m_insert, &QAction::triggered, this, &MemoList::insertRow);
    connect(m_delete, &QAction::triggered, this, &MemoList::deleteRow);
    auto *menuBar = new QMenuBar(this);
    QMenu *edit = menuBar->addMenu(QStringLiteral("編集(&E)"));
    edit->addActions({m_cut, m_paste, m_insert, m_delete});
    // The same four actions appear in the edit menu and in the table's context menu.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_table->addActions({m_cut, m_paste, m_insert, m_delete});

    const auto caption = [this](const QString &text) {
        return new QLabel(text, this);
    };
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(caption(QStringLiteral("メモ書きはここで手入力で追加修正できます。")));
    layout->addWidget(caption(QStringLiteral("№を書き換えると起動時の並び順が変わります。")));
    layout->addWidget(m_table);
    layout->addWidget(caption(QStringLiteral(
            "新規追加　下記枠へ書き込み後Enter キーを押してマスターに追加されます。")));
    layout->addWidget(m_newPhrase);
    layout->addWidget(caption(QStringLiteral("不要な行はCtrl+Deleteで削除します。")));
    layout->addWidget(okCancelButtons(this));
    resize(520, 460);
}

QTableWidget *MemoList::table() const
{
    return m_table;
}

std::optional<QString> MemoList::pick(int group)
{
    // Only accept() sets m_picked, so cancelling returns none.
    load(group);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_picked;
}

void MemoList::load(int group)
{
    m_picked.reset();
    m_newPhrase->clear();
    m_book.open(group);
    showRows(std::nullopt);
    m_table->setFocus();
}

// The edit mark is dropped because the rows now come from the book. The cursor is clamped to the
// rows: asking for 7 with five rows gives row 4, none gives row 0, and an empty list gets no
// cursor.
void MemoList::showRows(std::optional<int> current)
{
    m_showing = true;
    m_editedRow.reset();
    const std::vector<MemoRow> &rows = m_book.rows();
    m_table->clearContents();
    m_table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const MemoRow &row = rows[size_t(r)];
        auto *number = new QTableWidgetItem(row.cnt ? QString::number(*row.cnt) : QString());
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(r, numberColumn, number);
        m_table->setItem(r, nameColumn, new QTableWidgetItem(row.name.value_or(QString())));
    }
    if (!rows.empty())
        m_table->setCurrentCell(std::clamp(current.value_or(0), 0, int(rows.size()) - 1),
                                nameColumn);
    m_showing = false;
}

MemoRow MemoList::shownRow(int row) const
{
    MemoRow shown;
    bool isNumber = false;
    // A blank or non-numeric № leaves cnt unset, and an empty name leaves name unset, so a cleared
    // cell becomes an unset value rather than 0 or empty text.
    const qint64 cnt = m_table->item(row, numberColumn)->text().toLongLong(&isNumber);
    if (isNumber)
        shown.cnt = cnt;
    const QString name = m_table->item(row, nameColumn)->text();
    if (!name.isEmpty())
        shown.name = name;
    return shown;
}

bool MemoList::writeEditedRow()
{
    if (!m_editedRow)
        return true;
    const int row = *m_editedRow;
    // Cleared before writing, so a failed write is not retried when the cursor moves on.
    m_editedRow.reset();
    if (m_book.writeRow(row, shownRow(row)))
        return true;
    // The list goes back to what is stored.
    m_showing = true;
    // m_showing, set just above, keeps the restored text from marking the row as edited again.
    const MemoRow &stored = m_book.rows()[size_t(row)];
    m_table->item(row, numberColumn)
            ->setText(stored.cnt ? QString::number(*stored.cnt) : QString());
    m_table->item(row, nameColumn)->setText(stored.name.value_or(QString()));
    m_showing = false;
    return false;
}

bool MemoList::settleEdits()
{
    m_table->commitOpenEditor();
    return writeEditedRow();
}

void MemoList::accept()
{
    // A failed write keeps the list open.
    if (!settleEdits())
        return;
    const int row = m_table->currentRow();
    m_picked.reset();
    // The phrase comes from the book rather than from the cell. No current row, or an empty name,
    // gives none, so pick() returns none.
    if (row >= 0 && row < int(m_book.rows().size()))
        m_picked = m_book.rows()[size_t(row)].name;
    QDialog::accept();
}

void MemoList::reject()
{
    // The pending edit is dropped unwritten, so leaving with Esc discards it.
    m_editedRow.reset();
    m_picked.reset();
    QDialog::reject();
}

void MemoList::addPhrase()
{
    const QString text = m_newPhrase->text();
    // Empty text is ignored; after adding, the cursor goes to the new last row.
    if (text.isEmpty() || !settleEdits())
        return;
    if (m_book.addPhrase(text)) {
        m_newPhrase->clear();
        showRows(int(m_book.rows().size()) - 1);
    }
}

void MemoList::addEmptyRow()
{
    if (!settleEdits())
        return;
    if (const std::optional<int> row = m_book.addEmptyRow()) {
        showRows(*row);
        m_table->setFocus();
    }
}

void MemoList::insertRow()
{
    if (!settleEdits())
        return;
    if (const std::optional<int> row = m_book.insertRowAt(m_table->currentRow()))
        showRows(*row);
}

void MemoList::deleteRow()
{
    // The row is taken before settleEdits(), and the cursor returns to the same index, clamped by
    // showRows(). Deleting row 4 of five leaves the cursor on row 3.
    const int row = m_table->currentRow();
    if (settleEdits() && m_book.deleteRowAt(row))
        showRows(row);
}

void MemoList::cutRow()
{
    const int row = m_table->currentRow();
    if (settleEdits() && m_book.cutRowAt(row))
        showRows(row);
}

void MemoList::paste()
{
    const int row = m_table->currentRow();
    if (settleEdits() && m_book.paste())
        showRows(row);
}

bool MemoList::eventFilter(QObject *watched, QEvent *event)
{
    // Down on the last row (or in an empty list) adds an empty row to type into.
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only a plain Down adds a row; Shift+Down and other combinations keep their usual
        // meaning.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier
            && m_table->currentRow() == m_table->rowCount() - 1) {
            addEmptyRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MemoList::keyPressEvent(QKeyEvent *event)
{
    // Other keys, Esc among them, keep the dialog's usual handling.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // Enter on the list takes the phrase and on a button presses it; the cell editor and the
    // new-phrase box have used it already.
    QWidget *focus = focusWidget();
    // With focus anywhere else, Enter is swallowed.
    if (qobject_cast<QPushButton *>(focus))
        QDialog::keyPressEvent(event);
    else if (focus == m_table)
        accept();
}

} // namespace vela::masters
