/*
 * A modal picker for composites: the part field and two search keys feed Masters::composites() on
 * every change, the found heads fill the upper list, and the lower list shows the current head's
 * components. A click on a column title sets the sort order for later searches. pick() sets the
 * part, searches once and runs the dialog; on accept, currentPick() turns the marked rows, or the
 * current row, into a CompositePick. m_shown holds the heads in list order, so a row number
 * indexes it.
 */
#include "compositepicker.h"

#include "dialogbuttons.h"
#include "partfield.h"

#include "masters/masters.h"
#include "tools/numberformat.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vela::masters {

namespace {

// Builds a read-only table that selects whole rows, with the given titles; its first column
// stretches to fill the width.
QTableWidget *list(const QStringList &headers, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table instead of moving between cells.
    table->setTabKeyNavigation(false);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    return table;
}

// Columns whose index is listed in numbers are right-aligned.
void setRow(QTableWidget *table, int row, const QStringList &texts, const QList<int> &numbers)
{
    for (int c = 0; c < texts.size(); ++c) {
        auto *item = new QTableWidgetItem(texts[c]);
        if (numbers.contains(c))
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, c, item);
    }
}

// The column titles of the head list, in the order the search sorts by them.
constexpr CompositeOrder columnOrder[] = {CompositeOrder::Name01,
                                          CompositeOrder::Name02,
                                          CompositeOrder::Tan,
                                          CompositeOrder::Kin02,
                                          CompositeOrder::Kin01,
                                          CompositeOrder::Bui,
                                          CompositeOrder::Bangou};

} // namespace

CompositePicker::CompositePicker(Masters &masters, QWidget *parent)
    : QDialog(parent)
    , m_masters(masters)
    , m_part(new PartField(masters, this))
    , m_key1(new QLineEdit(this))
    , m_key2(new QLineEdit(this))
    , m_heads(list({QStringLiteral("名称"),
                    QStringLiteral("摘要"),
                    QStringLiteral("単位"),
                    QStringLiteral("単価"),
                    QStringLiteral("原価"),
                    QStringLiteral("種"),
                    QStringLiteral("区")},
                   this))
    , m_components(list({QStringLiteral("名称"),
                         QStringLiteral("摘要"),
                         QStringLiteral("単位数量"),
                         QStringLiteral("単位"),
                         QStringLiteral("単価"),
                         QStringLiteral("原価")},
                        this))
{
    setObjectName(QStringLiteral("TForm_set_buzai"));
    setWindowTitle(QStringLiteral("複合部材選択"));
    m_key1->setObjectName(QStringLiteral("Edit1"));
    m_key2->setObjectName(QStringLiteral("Edit2"));
    m_heads->setObjectName(QStringLiteral("DBGrid1"));
    m_components->setObjectName(QStringLiteral("DBGrid2"));
    // Several heads can be marked at once; the component list is for display only and never takes
    // focus.
    m_heads->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_components->setSelectionMode(QAbstractItemView::NoSelection);
    m_components->setFocusPolicy(Qt::NoFocus);
    m_heads->horizontalHeader()->setSectionsClickable(true);

    auto *keys = new QHBoxLayout;
    keys->addWidget(new QLabel(QStringLiteral("区分"), this));
    keys->addWidget(m_part, 2);
    keys->addWidget(new QLabel(QStringLiteral("検索"), this));
    keys->addWidget(m_key1, 1);
    keys->addWidget(new QLabel(QStringLiteral("＆"), this));
    keys->addWidget(m_key2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(keys);
    layout->addWidget(m_heads, 3);
    layout->addWidget(m_components, 2);
    layout->addWidget(okCancelButtons(this));

    // Every change of part or key text searches again at once, with the order last chosen.
    connect(m_part, &PartField::partChanged, this, &CompositePicker::search);
    connect(m_key1, &QLineEdit::textChanged, this, &CompositePicker::search);
    connect(m_key2, &QLineEdit::textChanged, this, &CompositePicker::search);
    connect(m_heads->horizontalHeader(),
            &QHeaderView::sectionClicked,
            this,
            &CompositePicker::orderBy);
    connect(m_heads, &QTableWidget::currentCellChanged, this, &CompositePicker::showComponents);
    // A double-click accepts; currentPick() then reads the selection.
    connect(m_heads, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    resize(820, 560);
}

std::optional<CompositePick> CompositePicker::pick(qint64 bui)
{
    m_part->setBui(bui);
    // The search runs before exec() so the list opens filled.
    search();
    m_key1->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    CompositePick pick = currentPick();
    // Accepting with an empty list gives none rather than an empty pick.
    if (pick.heads.empty())
        return std::nullopt;
    return pick;
}

CompositePick CompositePicker::currentPick() const
{
    std::vector<int> rows;
    // selectedRows() comes in selection order, so sorting puts the taken heads in list order: rows
    // 4 and 1 marked give heads 1 then 4.
    for (const QModelIndex &index : m_heads->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    // With at most one row marked, the current row is taken instead; a current row of -1 is
    // dropped by the range check below.
    if (rows.size() <= 1)
        rows = {m_heads->currentRow()};
    std::vector<CompositeHead> taken;
    for (const int row : rows)
        if (row >= 0 && row < int(m_shown.size()))
            taken.push_back(m_shown[size_t(row)]);
    return compositePick(std::move(taken));
}

void CompositePicker::search()
{
    // A failed read shows an empty list.
    const auto found
            = m_masters.composites({m_part->bui(), m_key1->text(), m_key2->text(), m_order});
    m_shown = found.value_or(std::vector<CompositeHead>());
    // clearContents() followed by setRowCount() replaces every row.
    m_heads->clearContents();
    m_heads->setRowCount(int(m_shown.size()));
    for (int r = 0; r < int(m_shown.size()); ++r) {
        const CompositeHead &h = m_shown[size_t(r)];
        setRow(m_heads,
               r,
               {h.name01.value_or(QString()),
                h.name02.value_or(QString()),
                h.tan.value_or(QString()),
                tools::yenText(h.kin02),
                tools::yenText(h.kin01),
                QString::number(h.bui),
                QString::number(h.bangou)},
               {3, 4, 5, 6});
    }
    // Making the first head current shows its components through currentCellChanged. The explicit
    // showComponents() call covers an empty list and a row 0 that was already current, where no
    // signal fires.
    if (!m_shown.empty())
        m_heads->setCurrentCell(0, 0);
    showComponents();
}

void CompositePicker::showComponents()
{
    const int row = m_heads->currentRow();
    m_components->clearContents();
    m_components->setRowCount(0);
    if (row < 0 || row >= int(m_shown.size()))
        return;
    const CompositeHead &h = m_shown[size_t(row)];
    // Components are read from Masters on each change of the current head; a failed read leaves
    // the lower list empty.
    const auto parts = m_masters.components(h.bui, h.bangou);
    if (!parts)
        return;
    m_components->setRowCount(int(parts->size()));
    for (int r = 0; r < int(parts->size()); ++r) {
        const CompositeComponent &c = (*parts)[size_t(r)];
        // Factors are integers scaled by factorScale and are shown with four decimals; a missing
        // factor shows blank.
        const QString factor
                = c.factor ? tools::formatNumber(double(*c.factor) / double(factorScale),
                                                 u"#,##0.0000;-#,##0.0000;#")
                           : QString();
        setRow(m_components,
               r,
               {c.name01.value_or(QString()),
                c.name02.value_or(QString()),
                factor,
                c.tan.value_or(QString()),
                tools::yenText(c.kin02),
                tools::yenText(c.kin01)},
               {2, 4, 5});
    }
}

void CompositePicker::orderBy(int column)
{
    // Each of the seven head columns maps to the order at the same index in columnOrder; any other
    // index is ignored.
    if (column < 0 || column >= int(std::size(columnOrder)))
        return;
    // m_order stays set for later searches while the dialog lives.
    m_order = columnOrder[column];
    search();
}

void CompositePicker::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The focus widget, not hasFocus(): the keys reach the window's focus widget whether or not
    // the window is the active one at that moment.
    QWidget *focus = focusWidget();
    if (enter && (focus == m_key1 || focus == m_key2)) {
        // Enter in a key box goes to the list, on the first composite found; a second Enter
        // there takes the pick.
        m_heads->setFocus();
        // With an empty list, focus still moves but no row becomes current.
        if (m_heads->rowCount() > 0)
            m_heads->setCurrentCell(0, 0);
        return;
    }
    // Enter on the list accepts, as OK does; any other key, or Enter elsewhere, goes to QDialog.
    if (enter && focus == m_heads) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vela::masters
