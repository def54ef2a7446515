/*
 * Runs a finishing takeoff: a list of parts, the finishing sets of the selected part, and a
 * takeoff grid whose rows each pair a part and a set with a typed quantity and place. Selecting a
 * part fills the set grid from the desk. Adding a set, or reading a takeoff file, appends rows
 * that carry the part code and set number as hidden data on their first two cells. 見積作成 turns the
 * grid back into numbered rows, has the desk resolve and store them, and emits estimateCreated
 * only when that succeeded. The window keeps copies of the parts and of the current part's sets,
 * so a row index in either widget maps straight into them.
 */
#include "takeoffwindow.h"

#include "sheet/calculation.h"
#include "tools/numberformat.h"

#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vela::output {

namespace {

// Columns of the takeoff: 部位, 仕上, 摘要, 単位, 数量, 場所; the part code and set number ride
// on the first two cells.
enum Column { PartColumn, SetColumn, SpecColumn, UnitColumn, QuantityColumn, PlaceColumn };

// Cells filled from the masters are read-only; only the quantity and place cells of the takeoff
// can be edited.
QTableWidgetItem *fixed(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

TakeoffWindow::TakeoffWindow(TakeoffDesk &desk, base::Messages &messages, QWidget *parent)
    : QMainWindow(parent)
    , m_desk(desk)
    , m_messages(messages)
    , m_parts(new QListWidget(this))
    , m_sets(new QTableWidget(0, 5, this))
    , m_takeoff(new QTableWidget(0, 6, this))
{
    // Fixed object names let the window and its widgets be found by name with findChild.
    setObjectName(QStringLiteral("TForm_siage"));
    setWindowTitle(windowTitleText());
    m_parts->setObjectName(QStringLiteral("LB_BUI"));
    m_sets->setObjectName(QStringLiteral("DBGrid1"));
    m_takeoff->setObjectName(QStringLiteral("DBGrid2"));
    m_sets->setHorizontalHeaderLabels({QStringLiteral("仕上"),
                                       QStringLiteral("摘要"),
                                       QStringLiteral("単位"),
                                       QStringLiteral("単価"),
                                       QStringLiteral("原価")});
    m_takeoff->setHorizontalHeaderLabels({QStringLiteral("部位"),
                                          QStringLiteral("仕上"),
                                          QStringLiteral("摘要"),
                                          QStringLiteral("単位"),
                                          QStringLiteral("数量"),
                                          QStringLiteral("場所")});
    for (QTableWidget *t : {m_sets, m_takeoff}) {
        t->verticalHeader()->hide();
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    // The set's name takes the room left.
    m_sets->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // In the takeoff the set name column takes the spare width, as the first column does in the
    // set grid.
    m_takeoff->horizontalHeader()->setSectionResizeMode(SetColumn, QHeaderView::Stretch);
    // The set grid is only a picker: it cannot be edited and selects a single row, whose index
    // addCurrentSet reads.
    m_sets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_sets->setSelectionMode(QAbstractItemView::SingleSelection);

    const auto button = [this](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *add = button(QStringLiteral("BT_ADD"), QStringLiteral("追加 ↓"));
    QPushButton *remove = button(QStringLiteral("BT_DEL"), QStringLiteral("行削除"));
    QPushButton *read = button(QStringLiteral("BT_CSV"), QStringLiteral("CSV読込"));
    QPushButton *create = button(QStringLiteral("BT_OK"), QStringLiteral("見積作成"));
    QPushButton *close = button(QStringLiteral("BT_CLOSE"), QStringLiteral("閉じる"));
    connect(add, &QPushButton::clicked, this, &TakeoffWindow::addCurrentSet);
    // Double-clicking a set adds it just as the 追加 button does.
    connect(m_sets, &QTableWidget::cellDoubleClicked, this, &TakeoffWindow::addCurrentSet);
    connect(remove, &QPushButton::clicked, this, &TakeoffWindow::removeCurrentRow);
    connect(read, &QPushButton::clicked, this, &TakeoffWindow::chooseFile);
    connect(create, &QPushButton::clicked, this, &TakeoffWindow::createEstimate);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // This is connected before the list is filled below, so selecting the first part at the end of
    // the constructor already fills the set grid.
    connect(m_parts, &QListWidget::currentRowChanged, this, &TakeoffWindow::showSets);

    auto *top = new QSplitter(this);
    auto *partBox = new QWidget(top);
    auto *partLayout = new QVBoxLayout(partBox);
    partLayout->setContentsMargins(0, 0, 0, 0);
    partLayout->addWidget(new QLabel(QStringLiteral("部位"), partBox));
    partLayout->addWidget(m_parts);
    top->addWidget(partBox);
    top->addWidget(m_sets);
    top->setStretchFactor(1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(read);
    buttons->addWidget(create);
    buttons->addWidget(close);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(top, 2);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(QStringLiteral("拾い出し（数量と場所を入力します）"), central));
    layout->addWidget(m_takeoff, 3);
    setCentralWidget(central);
    resize(900, 640);

    // If the parts cannot be read, the list is empty and the window opens empty; no error is
    // raised here.
    m_partList = m_desk.parts().value_or(std::vector<masters::Part>());
    for (const masters::Part &p : m_partList)
        m_parts->addItem(p.name);
    if (!m_partList.empty())
        m_parts->setCurrentRow(0);
}

QString TakeoffWindow::windowTitleText()
{
    return QStringLiteral("仕上積算表");
}

void TakeoffWindow::showSets()
{
    // currentRow is -1 when no part is selected; the set list then stays empty and the grid is
    // cleared.
    const int row = m_parts->currentRow();
    m_setList.clear();
    // If the sets cannot be read, the grid is left empty as well.
    if (row >= 0 && row < int(m_partList.size()))
        m_setList = m_desk.sets(m_partList[size_t(row)].bui)
                            .value_or(std::vector<masters::CompositeHead>());
    // The grid is rebuilt on every part change, so grid row r always shows m_setList[r].
    m_sets->clearContents();
    m_sets->setRowCount(int(m_setList.size()));
    for (int r = 0; r < int(m_setList.size()); ++r) {
        const masters::CompositeHead &h = m_setList[size_t(r)];
        m_sets->setItem(r, 0, fixed(h.name01.value_or(QString())));
        m_sets->setItem(r, 1, fixed(h.name02.value_or(QString())));
        m_sets->setItem(r, 2, fixed(h.tan.value_or(QString())));
        // The price column shows kin02 and the cost column shows kin01, both formatted as yen.
        m_sets->setItem(r, 3, fixed(tools::yenText(h.kin02)));
        m_sets->setItem(r, 4, fixed(tools::yenText(h.kin01)));
    }
    // Selecting the first set lets 追加 work at once, with no click needed.
    if (!m_setList.empty())
        m_sets->setCurrentCell(0, 0);
}

void TakeoffWindow::appendRow(const TakeoffEntry &e)
{
    const int r = m_takeoff->rowCount();
    m_takeoff->insertRow(r);
    // Hidden codes: the part cell carries the part's bui and the set cell carries the set's
    // bangou. createEstimate reads them back.
    QTableWidgetItem *part = fixed(e.part.name);
    part->setData(Qt::UserRole, e.part.bui);
    QTableWidgetItem *set = fixed(e.set.head.name01.value_or(QString()));
    set->setData(Qt::UserRole, e.set.head.bangou);
    m_takeoff->setItem(r, PartColumn, part);
    m_takeoff->setItem(r, SetColumn, set);
    m_takeoff->setItem(r, SpecColumn, fixed(e.set.head.name02.value_or(QString())));
    m_takeoff->setItem(r, UnitColumn, fixed(e.set.head.tan.value_or(QString())));
    // A zero quantity leaves the cell blank for typing instead of showing 0.
    auto *quantity = new QTableWidgetItem(
            e.quantity != 0 ? db::Numeric{e.quantity, 4}.toShortString() : QString());
    quantity->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_takeoff->setItem(r, QuantityColumn, quantity);
    m_takeoff->setItem(r, PlaceColumn, new QTableWidgetItem(e.location));
    // Leaves the cursor on the new row's quantity.
    m_takeoff->setCurrentCell(r, QuantityColumn);
}

void TakeoffWindow::addCurrentSet()
{
    const int part = m_parts->currentRow();
    const int set = m_sets->currentRow();
    // Does nothing unless both a part and a set are selected and both indexes fall within the kept
    // lists.
    if (part < 0 || part >= int(m_partList.size()) || set < 0 || set >= int(m_setList.size()))
        return;
    TakeoffEntry e;
    e.part = m_partList[size_t(part)];
    e.set.head = m_setList[size_t(set)];
    appendRow(e);
    m_takeoff->setFocus();
    // Opens the editor on the quantity of the row just appended, which is the last row.
    m_takeoff->editItem(m_takeoff->item(m_takeoff->rowCount() - 1, QuantityColumn));
}

void TakeoffWindow::removeCurrentRow()
{
    // currentRow is -1 when the grid is empty or has no current cell, and then no row is removed.
    if (m_takeoff->currentRow() >= 0)
        m_takeoff->removeRow(m_takeoff->currentRow());
}

bool TakeoffWindow::readFile(const QString &path)
{
    QFile file(path);
    // Each failure below returns before any row is appended, so a faulty file leaves the grid as
    // it was.
    if (!file.open(QIODevice::ReadOnly)) {
        m_messages.notice(readRefusal(path, {0, QString(), file.errorString()}));
        return false;
    }
    const TakeoffRead read = readTakeoffFile(file);
    if (read.error) {
        m_messages.notice(readRefusal(path, *read.error));
        return false;
    }
    // The desk maps the file's codes to parts and sets. nullopt returns false without a notice
    // from this method.
    const std::optional<TakeoffResolved> resolved = m_desk.resolve(read.rows);
    if (!resolved)
        return false;
    if (resolved->error) {
        m_messages.notice(readRefusal(path, *resolved->error));
        return false;
    }
    // Resolved rows go after the rows already in the grid.
    for (const TakeoffEntry &e : resolved->entries)
        appendRow(e);
    return true;
}

void TakeoffWindow::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("CSV読込"), QString(), QStringLiteral("CSV (*.csv *.txt)"));
    if (!path.isEmpty())
        readFile(path);
}

bool TakeoffWindow::createEstimate()
{
    std::vector<TakeoffRow> rows;
    // Rows are numbered from 1 in grid order, which is the number the notices use.
    for (int r = 0; r < m_takeoff->rowCount(); ++r) {
        const QString typed = m_takeoff->item(r, QuantityColumn)->text().trimmed();
        // The first row whose trimmed text parseQuantity rejects stops the whole conversion, and
        // the cursor is moved to that cell.
        const std::optional<qint64> quantity = sheet::parseQuantity(typed);
        if (!quantity) {
            m_messages.notice(QStringLiteral("%1 行目の数量が数値ではありません。").arg(r + 1));
            m_takeoff->setCurrentCell(r, QuantityColumn);
            return false;
        }
        // The hidden codes go back as decimal text, e.g. a bui of 12 becomes "12". The place cell
        // is checked for null before its text is read.
        rows.push_back(
                {r + 1,
                 QString::number(m_takeoff->item(r, PartColumn)->data(Qt::UserRole).toLongLong()),
                 QString::number(m_takeoff->item(r, SetColumn)->data(Qt::UserRole).toLongLong()),
                 *quantity,
                 m_takeoff->item(r, PlaceColumn) ? m_takeoff->item(r, PlaceColumn)->text()
                                                 : QString()});
    }
    // An empty takeoff is refused before the desk is asked.
    if (rows.empty()) {
        m_messages.notice(QStringLiteral("仕上を追加し数量を入力してください。"));
        return false;
    }
    // Every row is resolved here again, so rows typed by hand and rows read from a file are
    // checked against the masters the same way.
    const std::optional<TakeoffResolved> resolved = m_desk.resolve(rows);
    if (!resolved)
        return false;
    if (resolved->error) {
        m_messages.notice(resolved->error->text());
        return false;
    }
    // The entries are stored under the window's title. estimateCreated is emitted only after store
    // succeeded.
    if (!m_desk.store(resolved->entries, windowTitleText()))
        return false;
    emit estimateCreated();
    return true;
}

} // namespace vela::output
