/*
 * Lays out the page for one master table: search keys, a retired check box for retirable tables, a
 * work type chooser for materials, a grid over a MasterModel, and two rows of buttons. Buttons
 * come from pageButtons, filtered by offeredBy(), and each calls its member function through a
 * pointer. filter() builds the read filter from the check boxes, the chooser or the parent values
 * the window sets. reload() loads the model with that filter and applies the keys again. The
 * button actions edit through MasterForm and the model, then move the cursor to the row the model
 * returns; updateButtons() enables buttons by the current row.
 */
#include "mastertablepage.h"

#include "masterdelegate.h"
#include "masterfiles.h"
#include "masterform.h"
#include "mastermodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vela::masters {

namespace {

// The groups of buttons under the grid, in two rows so that two pages fit side by side (the work
// types) on a small screen: the first row edits rows, the second orders them and, on its right,
// exchanges files.
enum class Group { Editing, Retiring, Ordering, Files };

// One button under the grid: its object name, caption, member function and group.
struct PageButton
{
    QString objectName;
    QString caption; // empty: the master's own word for retiring (休止, 退職)
    void (MasterTablePage::*action)();
    Group group;
};

// The order here is the order of the buttons within each layout row.
const PageButton pageButtons[] = {
        {QStringLiteral("BT_ADD"),
         QStringLiteral("追加"),
         &MasterTablePage::addRow,
         Group::Editing},
        {QStringLiteral("BT_COPY"),
         QStringLiteral("コピー"),
         &MasterTablePage::copyRow,
         Group::Editing},
        {QStringLiteral("BT_DETAIL"),
         QStringLiteral("詳細"),
         &MasterTablePage::openDetail,
         Group::Editing},
        {QStringLiteral("BT_RETIRE"), QString(), &MasterTablePage::retireRow, Group::Retiring},
        {QStringLiteral("BT_RESTORE"),
         QStringLiteral("復活"),
         &MasterTablePage::restoreRow,
         Group::Retiring},
        {QStringLiteral("BT_DELETE"),
         QStringLiteral("削除"),
         &MasterTablePage::deleteRow,
         Group::Editing},
        {QStringLiteral("BT_UP"), QStringLiteral("↑"), &MasterTablePage::moveUp, Group::Ordering},
        {QStringLiteral("BT_DOWN"),
         QStringLiteral("↓"),
         &MasterTablePage::moveDown,
         Group::Ordering},
        {QStringLiteral("BT_EXPORT"),
         QStringLiteral("CSV出力"),
         &MasterTablePage::exportRows,
         Group::Files},
        {QStringLiteral("BT_IMPORT"),
         QStringLiteral("CSV取込"),
         &MasterTablePage::importRows,
         Group::Files},
};

// Retiring buttons only appear for retirable tables, and ordering buttons only for tables with an
// order column.
bool offeredBy(Group group, const MasterTable &table)
{
    switch (group) {
    case Group::Retiring:
        return table.retirable();
    case Group::Ordering:
        return !table.orderColumn.isEmpty();
    case Group::Editing:
    case Group::Files:
        break;
    }
    return true;
}

// Captions and widgets side by side; an empty caption adds none.
void addCaptioned(QHBoxLayout *row,
                  QWidget *page,
                  std::initializer_list<std::pair<QString, QWidget *>> parts)
{
    for (const auto &[caption, widget] : parts) {
        if (!caption.isEmpty())
            row->addWidget(new QLabel(caption, page));
        row->addWidget(widget);
    }
}

} // namespace

MasterTablePage::MasterTablePage(MasterEditor &editor, const MasterTable &table, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_table(table)
    , m_model(new MasterModel(editor, table, this))
    , m_view(new QTableView(this))
    , m_key1(new QLineEdit(this))
    , m_key2(new QLineEdit(this))
    , m_count(new QLabel(this))
{
    setObjectName(table.table);
    auto *layout = new QVBoxLayout(this);
    // Only the materials page has the work type chooser, and only there are m_large, m_middle and
    // m_all set.
    if (table.kind == MasterKind::Materials)
        layout->addLayout(workTypeChooser());

    auto *keys = new QHBoxLayout;
    m_key1->setObjectName(QStringLiteral("Edit1"));
    m_key2->setObjectName(QStringLiteral("Edit2"));
    addCaptioned(
            keys, this, {{QStringLiteral("検索キー"), m_key1}, {QStringLiteral("＆"), m_key2}});
    if (table.retirable()) {
        m_retired = new QCheckBox(QStringLiteral("%1も表示").arg(table.retireText), this);
        m_retired->setObjectName(QStringLiteral("CB_RETIRED"));
        keys->addWidget(m_retired);
        // Retired rows are part of the read filter, so toggling the box reads the rows again.
        connect(m_retired, &QCheckBox::toggled, this, [this] { reload(); });
    }
    keys->addStretch();
    keys->addWidget(m_count);
    layout->addLayout(keys);
    // The keys narrow the rows already held; they only read more when rows are still unread.
    connect(m_key1, &QLineEdit::textChanged, this, &MasterTablePage::search);
    connect(m_key2, &QLineEdit::textChanged, this, &MasterTablePage::search);

    setUpGrid();
    layout->addWidget(m_view, 1);

    // Each row holds its buttons on the left, a stretch, then those on its right.
    QHBoxLayout *rows[2][2]
            = {{new QHBoxLayout, new QHBoxLayout}, {new QHBoxLayout, new QHBoxLayout}};
    for (const PageButton &b : pageButtons) {
        if (!offeredBy(b.group, table))
            continue;
        // An empty caption takes the master's own retire text.
        auto *button = new QPushButton(b.caption.isEmpty() ? table.retireText : b.caption, this);
        button->setObjectName(b.objectName);
        button->setAutoDefault(false);
        // CSV出力 and CSV取込 show once the program gives the page its files.
        button->setHidden(b.group == Group::Files);
        connect(button, &QPushButton::clicked, this, b.action);
        // Editing and retiring go to rows[0][0], ordering to rows[1][0] and files to rows[1][1],
        // the right side of the second row.
        const bool secondRow = b.group == Group::Ordering || b.group == Group::Files;
        rows[secondRow][b.group == Group::Files]->addWidget(button);
    }
    // Each row becomes left buttons, a stretch, then the right buttons.
    for (auto &[left, right] : rows) {
        left->addStretch();
        left->addLayout(right);
        layout->addLayout(left);
    }
    updateButtons();
}

QHBoxLayout *MasterTablePage::workTypeChooser()
{
    m_large = new QComboBox(this);
    m_large->setObjectName(QStringLiteral("E_DAI_NAME"));
    m_middle = new QComboBox(this);
    m_middle->setObjectName(QStringLiteral("E_TYU_NAME"));
    m_all = new QCheckBox(QStringLiteral("区分ＡＬＬ"), this);
    m_all->setObjectName(QStringLiteral("CheckBox1"));
    for (QComboBox *box : {m_large, m_middle})
        box->setMinimumWidth(220);
    auto *chooser = new QHBoxLayout;
    addCaptioned(chooser,
                 this,
                 {{QStringLiteral("大項目"), m_large},
                  {QStringLiteral("中項目"), m_middle},
                  {QString(), m_all}});
    chooser->addStretch();
    // m_choosing is set while the lists are refilled, since clearing and adding items change the
    // current index and would otherwise reload midway.
    connect(m_large, &QComboBox::currentIndexChanged, this, [this] {
        if (m_choosing)
            return;
        // A new large type refills the middle list first, so the single reload sees the new middle
        // choice.
        loadMiddleWorkTypes();
        reload();
    });
    connect(m_middle, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_choosing)
            reload();
    });
    // With ALL checked, filter() ignores both combo boxes, so they are disabled.
    connect(m_all, &QCheckBox::toggled, this, [this](bool all) {
        m_large->setEnabled(!all);
        m_middle->setEnabled(!all);
        reload();
    });
    return chooser;
}

void MasterTablePage::setUpGrid()
{
    m_view->setObjectName(QStringLiteral("DBGrid1"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new MasterDelegate(m_view));
    // Selection works cell by cell, one cell at a time; currentRow() follows the current cell.
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    // Whether a row can actually be dragged or dropped is decided by the model's flags.
    m_view->setDragDropMode(QAbstractItemView::DragDrop);
    m_view->setDefaultDropAction(Qt::MoveAction);
    m_view->setDragDropOverwriteMode(false);
    m_view->setDropIndicatorShown(true);
    // The long records open their detail form on a double-click; the others edit in place.
    const bool longRecord = std::any_of(m_table.fields.begin(),
                                        m_table.fields.end(),
                                        [](const MasterField &f) { return !f.inGrid; })
                            && m_table.kind != MasterKind::Materials
                            && m_table.kind != MasterKind::MiddleWorkTypes;
    if (longRecord) {
        // For long records, double-click opens the detail form, while keys still edit in place.
        m_view->setEditTriggers(QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::AnyKeyPressed);
        connect(m_view, &QTableView::doubleClicked, this, &MasterTablePage::openDetail);
    } else {
        m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::AnyKeyPressed);
    }
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->setColumnWidth(c, m_model->fieldOfColumn(c).width);
    // A reset may change the current row's state, so it updates the buttons as well as the count;
    // inserts and removals only update the count.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        updateButtons();
        showCount();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &MasterTablePage::showCount);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &MasterTablePage::showCount);
    // The window listens to currentRowChanged to refilter the middle work types.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        updateButtons();
        emit currentRowChanged(currentRow());
    });
}

QPushButton *MasterTablePage::button(const QString &name) const
{
    // Finds a button by object name, giving null when its group was not offered.
    return findChild<QPushButton *>(name);
}

void MasterTablePage::setFiles(MasterFiles *files)
{
    m_files = files;
    // A null pointer hides both file buttons again.
    button(QStringLiteral("BT_EXPORT"))->setVisible(files);
    button(QStringLiteral("BT_IMPORT"))->setVisible(files);
}

void MasterTablePage::exportRows()
{
    // Every row is read first, so the export covers the whole master, or every match when keys
    // narrow the grid.
    if (m_files && m_model->fetchAll())
        m_files->exportRows(m_table, m_model->shownRecords(), this);
}

void MasterTablePage::importRows()
{
    // The page only reloads when the importer reports that rows were written.
    if (m_files && m_files->importRows(m_editor, m_table, filter(), this))
        reload();
}

MasterFilter MasterTablePage::filter() const
{
    MasterFilter f;
    // m_retired is null on pages whose table cannot be retired.
    f.withRetired = m_retired && m_retired->isChecked();
    if (m_table.kind == MasterKind::Materials) {
        // Both work types must be chosen. If a large type has no middle types, the middle index is
        // -1 and the parent becomes {-1,-1}, so no materials show. With ALL checked, the parent
        // stays empty.
        if (!m_all->isChecked() && m_large->currentIndex() >= 0 && m_middle->currentIndex() >= 0)
            f.parent = {m_large->currentData().toLongLong(), m_middle->currentData().toLongLong()};
        else if (!m_all->isChecked())
            f.parent = {qint64(-1), qint64(-1)}; // no work type: no materials
    } else {
        // Other tables use the values given to setParentValues(), which are empty until set.
        f.parent = m_parent;
    }
    return f;
}

void MasterTablePage::loadLargeWorkTypes()
{
    const MasterTable &large = masterTable(MasterKind::LargeWorkTypes);
    const auto rows = m_editor.read(large, {});
    m_choosing = true;
    m_large->clear();
    // Each item's data is the BL_KUBUN value as a qint64, which filter() and loadMiddleWorkTypes()
    // read back with toLongLong.
    for (const MasterRecord &r : rows.value_or(std::vector<MasterRecord>()))
        m_large->addItem(fieldText(large.field(QStringLiteral("NAME01")),
                                   r.value(large, QStringLiteral("NAME01"))),
                         std::get<qint64>(r.value(large, QStringLiteral("BL_KUBUN")).variant()));
    m_choosing = false;
    // The middle list is refilled to match the large type now current.
    loadMiddleWorkTypes();
}

void MasterTablePage::loadMiddleWorkTypes()
{
    const MasterTable &middle = masterTable(MasterKind::MiddleWorkTypes);
    m_choosing = true;
    m_middle->clear();
    // With no large type chosen, the middle list stays empty.
    if (m_large->currentIndex() >= 0) {
        MasterFilter f;
        f.parent = {m_large->currentData().toLongLong()};
        const auto rows = m_editor.read(middle, f);
        for (const MasterRecord &r : rows.value_or(std::vector<MasterRecord>()))
            m_middle->addItem(
                    fieldText(middle.field(QStringLiteral("NAME01")),
                              r.value(middle, QStringLiteral("NAME01"))),
                    std::get<qint64>(r.value(middle, QStringLiteral("BM_KUBUN")).variant()));
    }
    m_choosing = false;
}

bool MasterTablePage::reload()
{
    // The chooser lists are only read on the first reload of the materials page; later reloads
    // keep them.
    if (!m_loaded && m_large) {
        m_loaded = true;
        loadLargeWorkTypes();
    }
    m_loaded = true;
    // The cursor row is restored after the read, clamped to the rows now shown. For example, row 7
    // with 5 rows becomes 4, and row -1 becomes 0; with no rows, -1 is ignored by setCurrentRow().
    const int row = currentRow();
    const bool ok = m_model->load(filter());
    // The model gets the keys from the line edits after the read, and setKeys() reads any
    // remaining rows before narrowing.
    m_model->setKeys(m_key1->text(), m_key2->text());
    setCurrentRow(std::min(std::max(row, 0), m_model->rowCount() - 1));
    return ok;
}

void MasterTablePage::setParentValues(const std::vector<db::Value> &parent)
{
    m_parent = parent;
    reload();
}

int MasterTablePage::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void MasterTablePage::setCurrentRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The current column is kept, or column 0 when there is no current cell.
    const int column = std::max(m_view->currentIndex().column(), 0);
    m_view->setCurrentIndex(m_model->index(row, column));
}

void MasterTablePage::search()
{
    m_model->setKeys(m_key1->text(), m_key2->text());
    // Every new search puts the cursor on the first match.
    setCurrentRow(0);
}

void MasterTablePage::showCount()
{
    m_count->setText(QStringLiteral("%1件").arg(m_model->rowCount()));
}

void MasterTablePage::updateButtons()
{
    const int row = currentRow();
    const bool onRow = row >= 0;
    const bool retired = onRow && m_model->record(row).retired;
    const auto enable = [this](const char *name, bool on) {
        if (QPushButton *b = button(QLatin1String(name)))
            b->setEnabled(on);
    };
    // Adding needs parent values when the table has parent columns; for example, materials with
    // ALL checked have none, so adding is disabled.
    enable("BT_ADD", m_table.parentColumns == 0 || !filter().parent.empty());
    enable("BT_COPY", onRow);
    enable("BT_DETAIL", onRow);
    enable("BT_RETIRE", onRow && !retired);
    enable("BT_RESTORE", retired);
    enable("BT_DELETE", onRow);
    // Moving needs a row above or below and the model's canMove().
    enable("BT_UP", onRow && m_model->canMove() && row > 0);
    enable("BT_DOWN", onRow && m_model->canMove() && row + 1 < m_model->rowCount());
}

std::optional<MasterRecord> MasterTablePage::editInForm(const MasterRecord &record,
                                                        const QString &caption)
{
    // The form is built fresh each time from the model, so it uses the lookup lists the model
    // currently holds.
    MasterForm form(*m_model, m_editor.messages(), this);
    return form.edit(record, QStringLiteral("%1マスター %2").arg(m_table.title, caption));
}

void MasterTablePage::addRow()
{
    const auto typed = editInForm(newRecord(m_table, filter()), QStringLiteral("追加"));
    if (!typed)
        return;
    // A failed add returns -1, which setCurrentRow() ignores.
    const int row = m_model->add(*typed);
    setCurrentRow(row);
}

void MasterTablePage::copyRow()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const auto typed = editInForm(copyOf(m_table, m_model->record(row)), QStringLiteral("コピー"));
    if (typed)
        setCurrentRow(m_model->add(*typed));
}

void MasterTablePage::openDetail()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const auto typed = editInForm(m_model->record(row), QStringLiteral("詳細"));
    // Only a record that differs from the shown one is saved.
    if (typed && !(*typed == m_model->record(row)))
        m_model->save(row, *typed);
    // A save can change or remove the current row, so the buttons are updated again.
    updateButtons();
}

void MasterTablePage::retireRow()
{
    const int row = currentRow();
    // setRetired() returns the row to go to, which can be another row when the retired row is
    // hidden.
    if (row >= 0)
        setCurrentRow(m_model->setRetired(row, true));
    updateButtons();
}

void MasterTablePage::restoreRow()
{
    const int row = currentRow();
    if (row >= 0)
        setCurrentRow(m_model->setRetired(row, false));
    updateButtons();
}

void MasterTablePage::deleteRow()
{
    const int row = currentRow();
    if (row >= 0 && m_model->remove(row))
        setCurrentRow(std::min(row, m_model->rowCount() - 1));
    updateButtons();
}

void MasterTablePage::moveUp()
{
    const int row = currentRow();
    // move() returns the unchanged row when it refuses, so the cursor stays put.
    if (row > 0)
        setCurrentRow(m_model->move(row, row - 1));
}

void MasterTablePage::moveDown()
{
    const int row = currentRow();
    // A move past the last row is refused by move(), which returns the same row.
    if (row >= 0)
        setCurrentRow(m_model->move(row, row + 1));
}

} // namespace vela::masters
