/*
 * An editor page for composites, with a parts table on the left, the composites of the current
 * part above, and below them the head fields and component grid of the open composite. m_edited
 * holds the composite being edited, and m_asRead holds the version it was read as, or none for a
 * new one. m_open tells whether a composite is open, and m_changed whether it has been edited
 * since it was shown. Moving to another part or composite calls mayLeave() first, which may store
 * or drop the changes, and the cursor moves back when it refuses. m_showing is raised while the
 * code itself writes to widgets, so their change signals are ignored.
 */
#include "compositespage.h"

#include "mastermodel.h"
#include "mastertablepage.h"

#include "tools/numberformat.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vela::masters {

namespace {

// The columns of the component grid.
enum ComponentColumn {
    // Column indices of the component grid; componentColumns lists the titles in this order.
    KamokuColumn,
    Name01Column,
    Name02Column,
    FactorColumn,
    TanColumn,
    CostColumn,
    PriceColumn,
    BudgetColumn,   // KIN_03, per unit of the head
    EstimateColumn, // KIN_04, per unit of the head
    // The number of columns, checked against componentColumns.
    ComponentColumns
};

// Factors show four decimals, as the composite picker shows them.
constexpr int factorDecimals = 4;

// Factors are integers scaled by factorScale, shown with four decimals; none gives an empty text.
QString factorText(const std::optional<qint64> &factor)
{
    return factor ? tools::formatNumber(double(*factor) / double(factorScale),
                                        u"#,##0.0000;-#,##0.0000;#")
                  : QString();
}

// Plain integer text, or empty for none.
QString wholeText(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QString();
}

// Blank or all-space text becomes none; any other text is kept as typed, spaces included.
std::optional<QString> typedText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// A column of the composite list or the component grid: its title and its width (0 keeps the
// default).
struct GridColumn
{
    QString title;
    int width;
};
// Titles and widths of the composite list, matching the six cells that showPart() writes per row.
const GridColumn headColumns[] = {
        {QStringLiteral("番号"), 56},
        {QStringLiteral("名称"), 220},
        {QStringLiteral("摘要"), 180},
        {QStringLiteral("単位"), 0},
        {QStringLiteral("原価"), 0},
        {QStringLiteral("単価"), 0},
};
// In the order of ComponentColumn.
const GridColumn componentColumns[] = {
        {QStringLiteral("科目"), 48},
        {QStringLiteral("名称"), 200},
        {QStringLiteral("摘要"), 160},
        {QStringLiteral("単位数量"), 0},
        {QStringLiteral("単位"), 56},
        {QStringLiteral("原価"), 0},
        {QStringLiteral("単価"), 0},
        {QStringLiteral("実行金額"), 0},
        {QStringLiteral("見積金額"), 0},
};
// Keeps the title array and the enum in step.
static_assert(std::size(componentColumns) == ComponentColumns);

// Builds a table that selects one row at a time from a column array; N is taken from the array's
// type.
template<size_t N>
QTableWidget *table(const QString &name, const GridColumn (&columns)[N], QWidget *parent)
{
    auto *t = new QTableWidget(0, int(N), parent);
    t->setObjectName(name);
    QStringList titles;
    for (const GridColumn &c : columns)
        titles.append(c.title);
    t->setHorizontalHeaderLabels(titles);
    for (size_t c = 0; c < N; ++c)
        if (columns[c].width > 0)
            t->setColumnWidth(int(c), columns[c].width);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    return t;
}

// A grid cell: numbers are right-aligned, and non-editable cells lose the editable flag so that
// the grid refuses typing there.
QTableWidgetItem *cell(const QString &text, bool number, bool editable)
{
    auto *item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The fields of the composite's head; the sums are worked out, the rest typed.
struct HeadField
{
    QString objectName;
    QString caption;
    int maxLength; // 0: worked out, read only
};
// The number and the two sums have maxLength 0, so the constructor makes them read-only and
// connects no edit signal to them.
const HeadField headFields[] = {
        {QStringLiteral("E_BANGOU"), QStringLiteral("番号"), 0},
        {QStringLiteral("E_NAME01"), QStringLiteral("名称"), 40},
        {QStringLiteral("E_NAME02"), QStringLiteral("摘要"), 40},
        {QStringLiteral("E_TAN"), QStringLiteral("単位"), 6},
        {QStringLiteral("E_KIN_01"), QStringLiteral("原価"), 0},
        {QStringLiteral("E_KIN_02"), QStringLiteral("単価"), 0},
};

} // namespace

CompositesPage::CompositesPage(MasterEditor &editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_parts(new MasterTablePage(editor, masterTable(MasterKind::Parts), this))
    , m_heads(table(QStringLiteral("HEADS"), headColumns, this))
    , m_components(table(QStringLiteral("COMPONENTS"), componentColumns, this))
{
    setObjectName(QStringLiteral("COMPOSITES"));
    // The composite list is only for choosing; editing happens in the fields and grid below.
    m_heads->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *form = new QFormLayout;
    for (const HeadField &f : headFields) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(f.objectName);
        // Every head field is kept by object name for field() and the show functions.
        m_fields[f.objectName] = edit;
        form->addRow(f.caption, edit);
        if (f.maxLength == 0) {
            edit->setReadOnly(true);
            edit->setAlignment(Qt::AlignRight);
            continue;
        }
        edit->setMaxLength(f.maxLength);
        // textEdited fires only for typing, not for the setText() calls in showComposite(), so
        // headEdited() sees user edits only.
        connect(edit, &QLineEdit::textEdited, this, &CompositesPage::headEdited);
    }
    auto *composite = new QWidget(this);
    auto *compositeLayout = new QVBoxLayout(composite);
    compositeLayout->setContentsMargins(0, 0, 0, 0);
    auto *formRow = new QHBoxLayout;
    formRow->addLayout(form, 2);
    formRow->addStretch(1);
    compositeLayout->addLayout(formRow);
    compositeLayout->addLayout(buttonRow(headButtons));
    compositeLayout->addWidget(new QLabel(QStringLiteral("構成部材（単位あたり）"), composite));
    compositeLayout->addWidget(m_components, 1);
    compositeLayout->addLayout(buttonRow(componentButtons));

    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(m_heads);
    right->addWidget(composite);
    right->setStretchFactor(1, 2);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_parts);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    connect(m_parts, &MasterTablePage::currentRowChanged, this, &CompositesPage::showPart);
    // Moving in the composite list asks mayLeave() first; a refusal puts the cursor back on the
    // previous row with m_showing raised, so this handler ignores its own move.
    connect(m_heads, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous) {
        if (m_showing || row == previous)
            return;
        if (!mayLeave()) {
            // Stays on the composite being edited.
            m_showing = true;
            m_heads->setCurrentCell(previous, 0);
            m_showing = false;
            return;
        }
        showHead(row);
    });
    // This also fires for the code's own writes; componentEdited() ignores those through
    // m_showing.
    connect(m_components, &QTableWidget::itemChanged, this, &CompositesPage::componentEdited);
    // Puts the fields and buttons in step with the open state before any part is shown.
    showComposite();
}

// A button's object name keys it in m_buttons, and action is the member slot its click calls.
const CompositesPage::Button CompositesPage::headButtons[] = {
        {QStringLiteral("BT_NEW"), QStringLiteral("新規"), &CompositesPage::newComposite},
        {QStringLiteral("BT_STORE"), QStringLiteral("登録"), &CompositesPage::storeClicked},
        {QStringLiteral("BT_DISCARD"), QStringLiteral("取消"), &CompositesPage::discard},
        {QStringLiteral("BT_DELETE"), QStringLiteral("削除"), &CompositesPage::deleteComposite},
};

const CompositesPage::Button CompositesPage::componentButtons[] = {
        {QStringLiteral("BT_ADD_ROW"), QStringLiteral("行追加"), &CompositesPage::addComponent},
        {QStringLiteral("BT_REMOVE_ROW"),
         QStringLiteral("行削除"),
         &CompositesPage::removeComponent},
        {QStringLiteral("BT_UP"), QStringLiteral("↑"), &CompositesPage::moveComponentUp},
        {QStringLiteral("BT_DOWN"), QStringLiteral("↓"), &CompositesPage::moveComponentDown},
};

// Creates the buttons in the order given, stores each in m_buttons by object name, and ends the
// row with a stretch.
QHBoxLayout *CompositesPage::buttonRow(std::span<const Button> buttons)
{
    auto *row = new QHBoxLayout;
    for (const Button &b : buttons) {
        auto *button = new QPushButton(b.caption, this);
        button->setObjectName(b.objectName);
        button->setAutoDefault(false);
        m_buttons[b.objectName] = button;
        connect(button, &QPushButton::clicked, this, b.action);
        row->addWidget(button);
    }
    row->addStretch();
    return row;
}

QLineEdit *CompositesPage::field(const QString &name) const
{
    // Unlike operator[], at() adds no entry for an unknown name.
    return m_fields.at(name);
}

QPushButton *CompositesPage::button(const QString &name) const
{
    return m_buttons.at(name);
}

void CompositesPage::reload()
{
    // A refusal to leave the open composite keeps the page as it is, the parts list included.
    if (!mayLeave())
        return;
    m_parts->reload();
    showPart();
}

// The BUI of the current parts row, or 0 when no row is current or the value is not an integer.
qint64 CompositesPage::currentPart() const
{
    const int row = m_parts->currentRow();
    if (row < 0)
        return 0;
    const MasterTable &table = m_parts->model()->table();
    const db::Value bui = m_parts->model()->record(row).value(table, QStringLiteral("BUI"));
    const auto *code = std::get_if<qint64>(&bui.variant());
    return code ? *code : 0;
}

void CompositesPage::showPart()
{
    // Ignores the currentRowChanged caused by the code's own setCurrentRow() below.
    if (m_showing)
        return;
    // A changed composite of the part left is stored or dropped first; else the cursor
    // goes back to its part.
    if (m_parts->currentRow() != m_partRow && !mayLeave()) {
        m_showing = true;
        m_parts->setCurrentRow(m_partRow);
        m_showing = false;
        return;
    }
    // Remembers the accepted part row so that a later refusal can return to it.
    m_partRow = m_parts->currentRow();
    m_open = false;
    m_asRead.reset();
    m_headRows.clear();
    // A part of 0 or a failed read leaves the list empty.
    if (const qint64 bui = currentPart(); bui != 0)
        if (auto heads = m_editor.heads(bui))
            m_headRows = std::move(*heads);
    // Raised while the rows are rebuilt and the cursor is set, so the list's handler opens no
    // composites on the way.
    m_showing = true;
    m_heads->setRowCount(int(m_headRows.size()));
    for (int r = 0; r < int(m_headRows.size()); ++r) {
        const CompositeHead &h = m_headRows[size_t(r)];
        const QStringList texts = {QString::number(h.bangou),
                                   h.name01.value_or(QString()),
                                   h.name02.value_or(QString()),
                                   h.tan.value_or(QString()),
                                   tools::yenText(h.kin01),
                                   tools::yenText(h.kin02)};
        for (int c = 0; c < int(texts.size()); ++c)
            m_heads->setItem(r, c, cell(texts[c], c == 0 || c >= 4, false));
    }
    m_showing = false;
    if (m_headRows.empty()) {
        showComposite();
        return;
    }
    m_showing = true;
    // The handler is muted here, so the first composite is opened directly by showHead(0).
    m_heads->setCurrentCell(0, 0);
    m_showing = false;
    showHead(0);
}

void CompositesPage::showHead(int row)
{
    m_open = false;
    m_asRead.reset();
    if (row >= 0 && row < int(m_headRows.size())) {
        const CompositeHead &h = m_headRows[size_t(row)];
        // The read can fail (the outer value is empty) or find nothing (the inner value is empty);
        // either way the composite stays closed and the fields show empty.
        if (auto read = m_editor.composite(h.bui, h.bangou); read && *read) {
            m_asRead = **read;
            m_edited = **read;
            m_open = true;
        }
    }
    // A freshly read composite starts unchanged.
    setChanged(false);
    showComposite();
}

void CompositesPage::showComposite()
{
    m_showing = true;
    const CompositeHead &h = m_edited.head;
    // The number shows only for a composite that has been stored; a new one has none yet.
    m_fields[QStringLiteral("E_BANGOU")]->setText(m_asRead ? QString::number(h.bangou) : QString());
    m_fields[QStringLiteral("E_NAME01")]->setText(m_open ? h.name01.value_or(QString())
                                                         : QString());
    m_fields[QStringLiteral("E_NAME02")]->setText(m_open ? h.name02.value_or(QString())
                                                         : QString());
    m_fields[QStringLiteral("E_TAN")]->setText(m_open ? h.tan.value_or(QString()) : QString());
    m_components->setRowCount(m_open ? int(m_edited.components.size()) : 0);
    for (int r = 0; r < m_components->rowCount(); ++r)
        showComponent(r);
    // The read-only fields are left alone; the typed fields are enabled only while a composite is
    // open.
    for (const auto &[name, edit] : m_fields)
        if (!edit->isReadOnly())
            edit->setEnabled(m_open);
    m_components->setEnabled(m_open);
    for (const char *name :
         {"BT_STORE", "BT_DISCARD", "BT_ADD_ROW", "BT_REMOVE_ROW", "BT_UP", "BT_DOWN"})
        m_buttons[QLatin1String(name)]->setEnabled(m_open);
    // 削除 needs a stored version, while 新規 needs only a current part.
    m_buttons[QStringLiteral("BT_DELETE")]->setEnabled(m_open && m_asRead);
    m_buttons[QStringLiteral("BT_NEW")]->setEnabled(currentPart() != 0);
    m_showing = false;
    showSums();
}

void CompositesPage::showComponent(int row)
{
    const CompositeComponent &c = m_edited.components[size_t(row)];
    // The flag is restored as it was, because showComposite() calls this with m_showing already
    // raised.
    const bool wasShowing = m_showing;
    m_showing = true;
    // Cells are written in place: this runs while the grid reports an edit of one of them.
    const auto show = [&](int column, const QString &text, bool number, bool editable) {
        if (QTableWidgetItem *item = m_components->item(row, column))
            item->setText(text);
        else
            m_components->setItem(row, column, cell(text, number, editable));
    };
    show(KamokuColumn, wholeText(c.kamoku), true, true);
    show(Name01Column, c.name01.value_or(QString()), false, true);
    show(Name02Column, c.name02.value_or(QString()), false, true);
    show(FactorColumn, factorText(c.factor), true, true);
    show(TanColumn, c.tan.value_or(QString()), false, true);
    show(CostColumn, tools::yenText(c.kin01), true, true);
    show(PriceColumn, tools::yenText(c.kin02), true, true);
    // The budget and estimate amounts are shown read-only.
    show(BudgetColumn, tools::yenText(c.kin03), true, false);
    show(EstimateColumn, tools::yenText(c.kin04), true, false);
    m_showing = wasShowing;
}

void CompositesPage::showSums()
{
    if (!m_open) {
        m_fields[QStringLiteral("E_KIN_01")]->clear();
        m_fields[QStringLiteral("E_KIN_02")]->clear();
        return;
    }
    // The head's cost and price are shown as m_edited holds them after sumComponents(); these
    // fields are never typed into.
    sumComponents(m_edited);
    m_fields[QStringLiteral("E_KIN_01")]->setText(tools::yenText(m_edited.head.kin01));
    m_fields[QStringLiteral("E_KIN_02")]->setText(tools::yenText(m_edited.head.kin02));
}

void CompositesPage::componentEdited(QTableWidgetItem *item)
{
    // Ignores the grid's own writes, and any edit while nothing is open.
    if (m_showing || !m_open)
        return;
    const int row = item->row();
    if (row < 0 || row >= int(m_edited.components.size()))
        return;
    CompositeComponent &c = m_edited.components[size_t(row)];
    const QString text = item->text();
    // Parses the cell into target with the given decimals. Blank clears it; an unparsable value,
    // or one outside ±999999999999 after parsing, is refused with a notice and target is kept.
    const auto number = [&](int decimals, std::optional<qint64> &target, const QString &caption) {
        if (text.trimmed().isEmpty()) {
            target.reset();
            return;
        }
        const auto value = tools::parseDecimal(text, decimals);
        if (!value || *value > 999999999999 || *value < -999999999999) {
            m_editor.messages().notice(
                    QStringLiteral("%1に「%2」は入力できません。").arg(caption, text));
            return;
        }
        target = value;
    };
    switch (item->column()) {
    case KamokuColumn:
        number(0, c.kamoku, QStringLiteral("科目"));
        break;
    case Name01Column:
        c.name01 = typedText(text);
        break;
    case Name02Column:
        c.name02 = typedText(text);
        break;
    case FactorColumn:
        number(factorDecimals, c.factor, QStringLiteral("単位数量"));
        // recalculate() runs after each factor, cost or price edit, whether the number was kept or
        // refused.
        recalculate(c);
        break;
    case TanColumn:
        // The unit text is cut to six characters, the same length as the head's unit field.
        c.tan = typedText(text.left(6));
        break;
    case CostColumn:
        number(0, c.kin01, QStringLiteral("原価"));
        recalculate(c);
        break;
    case PriceColumn:
        number(0, c.kin02, QStringLiteral("単価"));
        recalculate(c);
        break;
    default:
        // Edits in other columns change nothing and mark nothing as changed.
        return;
    }
    // The row shows what was kept: a refused number goes back to the value before.
    showComponent(row);
    // The sums follow every handled edit, and the composite counts as changed even when a refused
    // number left it as it was.
    showSums();
    setChanged(true);
}

void CompositesPage::headEdited()
{
    if (m_showing || !m_open)
        return;
    // All three typed head fields are read back whenever any one of them is edited.
    m_edited.head.name01 = typedText(m_fields[QStringLiteral("E_NAME01")]->text());
    m_edited.head.name02 = typedText(m_fields[QStringLiteral("E_NAME02")]->text());
    m_edited.head.tan = typedText(m_fields[QStringLiteral("E_TAN")]->text());
    setChanged(true);
}

void CompositesPage::setChanged(bool changed)
{
    m_changed = changed;
    // 取消 is offered only while an open composite has changes.
    m_buttons[QStringLiteral("BT_DISCARD")]->setEnabled(m_open && changed);
}

bool CompositesPage::mayLeave()
{
    // With nothing open or nothing changed, leaving needs no question.
    if (!m_open || !m_changed)
        return true;
    // Answering no drops the changes and allows leaving; answering yes stores, and leaving is
    // allowed only when the store succeeds.
    if (!m_editor.messages().ask(QStringLiteral("複合部材の変更を登録しますか？"))) {
        setChanged(false);
        return true;
    }
    return store();
}

void CompositesPage::newComposite()
{
    const qint64 bui = currentPart();
    // Needs a current part, and the open composite must be settled first.
    if (bui == 0 || !mayLeave())
        return;
    m_asRead.reset();
    // A new composite has no as-read version, so 削除 stays off and the number shows empty.
    m_edited = Composite{};
    m_edited.head.bui = bui;
    m_open = true;
    m_showing = true;
    m_heads->clearSelection();
    // The list loses its cursor, with m_showing raised so that the handler opens no other
    // composite.
    m_heads->setCurrentCell(-1, -1);
    m_showing = false;
    // A new composite counts as changed at once, so leaving it asks whether to store it.
    setChanged(true);
    showComposite();
    m_fields[QStringLiteral("E_NAME01")]->setFocus();
}

bool CompositesPage::store()
{
    if (!m_open)
        return false;
    // saveComposite() gets the as-read version along with the edited one; an empty result counts
    // as a failed store.
    const auto result = m_editor.saveComposite(m_asRead, m_edited);
    if (!result)
        return false;
    // When it is not saved but a stored version comes back, that version replaces the edits and
    // store() reports failure, so mayLeave() keeps the cursor where it is.
    if (!result->saved) {
        if (!result->stored)
            return false;
        // The other workstation's version is kept and shown.
        m_asRead = result->stored;
        m_edited = *result->stored;
        setChanged(false);
        showComposite();
        return false;
    }
    // Copied before showPart() rebuilds m_headRows and the open composite.
    const CompositeHead stored = result->stored->head;
    setChanged(false);
    // The list shows the stored composite under the cursor.
    showPart();
    // Finds the stored number in the rebuilt list and opens it there; when it is absent, the first
    // composite stays open.
    for (int r = 0; r < int(m_headRows.size()); ++r)
        if (m_headRows[size_t(r)].bangou == stored.bangou) {
            m_showing = true;
            m_heads->setCurrentCell(r, 0);
            m_showing = false;
            showHead(r);
        }
    return true;
}

void CompositesPage::storeClicked()
{
    store();
}

void CompositesPage::discard()
{
    // Reopens the current row as read, dropping m_edited; with no current row, as for a new
    // composite, the page shows nothing open.
    if (!m_open)
        return;
    setChanged(false);
    showHead(m_heads->currentRow());
}

void CompositesPage::deleteComposite()
{
    // Only a stored composite can be deleted; the list is read again after the removal.
    if (!m_open || !m_asRead)
        return;
    if (!m_editor.removeComposite(m_asRead->head))
        return;
    setChanged(false);
    showPart();
}

void CompositesPage::addComponent()
{
    if (!m_open)
        return;
    // The new row goes after the current row, or at the end when no row is current: with current
    // row 2, it is inserted at 3.
    const int at = std::max(m_components->currentRow() + 1, 0);
    const int row = m_components->currentRow() < 0 ? int(m_edited.components.size()) : at;
    CompositeComponent c;
    // A new component starts with kamoku 1 and every other value empty.
    c.kamoku = 1;
    m_edited.components.insert(m_edited.components.begin() + row, c);
    setChanged(true);
    showComposite();
    m_components->setCurrentCell(row, Name01Column);
}

void CompositesPage::removeComponent()
{
    const int row = m_components->currentRow();
    if (!m_open || row < 0 || row >= int(m_edited.components.size()))
        return;
    m_edited.components.erase(m_edited.components.begin() + row);
    setChanged(true);
    showComposite();
    // The cursor stays on the same index, or moves to the new last row when the last one was
    // removed; with no rows left, it is -1.
    m_components->setCurrentCell(std::min(row, m_components->rowCount() - 1), Name01Column);
}

void CompositesPage::moveComponentUp()
{
    moveComponent(-1);
}

void CompositesPage::moveComponentDown()
{
    moveComponent(1);
}

void CompositesPage::moveComponent(int by)
{
    const int row = m_components->currentRow();
    const int to = row + by;
    // Moves past either end of the list are ignored.
    if (!m_open || row < 0 || to < 0 || to >= int(m_edited.components.size()))
        return;
    std::swap(m_edited.components[size_t(row)], m_edited.components[size_t(to)]);
    setChanged(true);
    // Only the two swapped rows are redrawn, and the cursor follows the moved component in its
    // current column.
    showComponent(row);
    showComponent(to);
    m_components->setCurrentCell(to, m_components->currentColumn());
}

} // namespace vela::masters
