/*
 * A modal supplier chooser in which every change of filter (key text, work-type code, the 50音順 and
 * prefix boxes, a click on a column title) builds a SupplierSearch from the widgets and reruns
 * Masters::suppliers. The suppliers listed are kept in m_shown in table order, so a row index from
 * the table selects its Supplier. When the table asks for more, showMore() fetches the next chunk
 * at the offset m_shown.size() and appends it to both. accept() hands the chosen supplier and the
 * typed work type to Masters::takeSupplier and keeps the code it returns for pick(). load() resets
 * the fields and sort under m_quiet, so one search runs with everything set.
 */
#include "supplierpicker.h"

#include "dialogbuttons.h"
#include "searchtable.h"
#include "worktypelist.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vela::masters {

namespace {

// Indexed by table column: a click on column n sorts by columnSorts[n], so this order must follow
// the seven column titles given to the SearchTable below.
const SupplierSort columnSorts[] = {SupplierSort::Code,
                                    SupplierSort::Key,
                                    SupplierSort::Name,
                                    SupplierSort::Tel,
                                    SupplierSort::Fax,
                                    SupplierSort::Kousyu,
                                    SupplierSort::Orders};

} // namespace

SupplierPicker::SupplierPicker(Masters &masters, QWidget *parent)
    : QDialog(parent)
    , m_masters(masters)
    , m_key(new QLineEdit(this))
    , m_kousyu(new QLineEdit(this))
    , m_byReading(new QCheckBox(QStringLiteral("50音順"), this))
    , m_prefix(new QCheckBox(QStringLiteral("検索 先頭一致"), this))
    , m_list(new SearchTable({QStringLiteral("仕入先CD"),
                              QStringLiteral("キー"),
                              QStringLiteral("名称"),
                              QStringLiteral("TEL"),
                              QStringLiteral("FAX"),
                              QStringLiteral("工種CD"),
                              QStringLiteral("発注件数")},
                             {0, 5, 6},
                             this))
    , m_chooser(new WorkTypeList(WorkTypeList::Columns::CodeAndName, this))
{
    setObjectName(QStringLiteral("Ttrad_sen2"));
    setWindowTitle(QStringLiteral("業者選択"));
    m_key->setObjectName(QStringLiteral("E_KEY"));
    m_kousyu->setObjectName(QStringLiteral("E_KOUSYU"));
    // Up to five digits; an empty field is allowed and reads as 0 through toLongLong(), which the
    // search and takeSupplier() receive as the work type.
    m_kousyu->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_kousyu));
    m_kousyu->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("999999")) + 16);
    m_kousyu->setToolTip(QStringLiteral("ダブルクリックで工種を選びます。"));
    // eventFilter() turns a double-click in this field into the work-type chooser.
    m_kousyu->installEventFilter(this);
    m_byReading->setObjectName(QStringLiteral("CheckBox1"));
    m_prefix->setObjectName(QStringLiteral("CheckBox2"));
    m_list->setObjectName(QStringLiteral("DBGrid1"));
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->setColumnWidth(0, 72);
    m_list->setColumnWidth(1, 120);
    m_list->setColumnWidth(2, 240);
    m_list->setColumnWidth(3, 120);
    m_list->setColumnWidth(4, 120);
    m_list->setColumnWidth(5, 64);

    auto *panel = new QGridLayout;
    panel->addWidget(new QLabel(QStringLiteral("検索キー"), this), 0, 0);
    panel->addWidget(m_key, 0, 1);
    panel->addWidget(m_byReading, 0, 2);
    panel->addWidget(m_prefix, 0, 3);
    panel->addWidget(new QLabel(QStringLiteral("工種CD"), this), 1, 0);
    auto *kousyu = new QHBoxLayout;
    kousyu->addWidget(m_kousyu);
    kousyu->addWidget(
            new QLabel(QStringLiteral("検索ｷｰを指定した場合は、工種CDを無視して検索します。"),
                       this),
            1);
    panel->addLayout(kousyu, 1, 1, 1, 3);
    panel->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panel);
    layout->addWidget(m_list);
    layout->addWidget(okCancelButtons(this));

    connect(m_key, &QLineEdit::textChanged, this, &SupplierPicker::search);
    m_list->takeEnterFrom(m_key);
    m_list->takeEnterFrom(m_kousyu);
    connect(m_kousyu, &QLineEdit::textChanged, this, &SupplierPicker::search);
    // Ticking or clearing 50音順 drops any column sort and its direction before searching, so the
    // box's order is the one applied.
    connect(m_byReading, &QCheckBox::toggled, this, [this] {
        m_sort.reset();
        m_descending = false;
        search();
    });
    connect(m_prefix, &QCheckBox::toggled, this, &SupplierPicker::search);
    connect(m_list->horizontalHeader(),
            &QHeaderView::sectionClicked,
            this,
            &SupplierPicker::sortBy);
    connect(m_list, &SearchTable::entryTaken, this, &SupplierPicker::accept);
    connect(m_list, &SearchTable::moreRequested, this, &SupplierPicker::showMore);
    resize(900, 600);
}

bool SupplierPicker::load(qint64 kousyu)
{
    m_picked.reset();
    // m_quiet holds back the searches that clear() and setText() would start through textChanged,
    // so a single search runs at the end with all fields and the sort already reset.
    m_quiet = true;
    m_key->clear();
    // A work type of 0 or below shows as an empty field.
    m_kousyu->setText(kousyu > 0 ? QString::number(kousyu) : QString());
    m_sort.reset();
    m_descending = false;
    m_quiet = false;
    search();
    m_key->setFocus();
    return true;
}

std::optional<qint64> SupplierPicker::pick(qint64 kousyu)
{
    if (!load(kousyu) || exec() != QDialog::Accepted)
        return std::nullopt;
    return m_picked;
}

SupplierSearch SupplierPicker::currentSearch() const
{
    return {m_key->text(),
            m_kousyu->text().toLongLong(),
            m_prefix->isChecked(),
            m_byReading->isChecked(),
            m_sort,
            m_descending};
}

QStringList SupplierPicker::texts(const Supplier &s) const
{
    // The work type and the order count are blank when absent or not above 0, so a supplier
    // without orders shows an empty cell rather than 0.
    return {QString::number(s.code),
            s.key,
            s.displayName(),
            s.tel,
            s.fax,
            s.kousyu ? QString::number(*s.kousyu) : QString(),
            s.orders > 0 ? QString::number(s.orders) : QString()};
}

void SupplierPicker::search()
{
    if (m_quiet)
        return;
    // On a failed read the table keeps its previous rows, which still match m_shown.
    auto found = m_masters.suppliers(currentSearch());
    if (!found)
        return;
    m_shown = std::move(found->rows);
    std::vector<QStringList> rows;
    for (const Supplier &supplier : m_shown)
        rows.push_back(texts(supplier));
    m_list->showRows(rows, found->more);
}

void SupplierPicker::showMore()
{
    // Fetches up to listChunk more rows with the same search, starting after the rows already
    // held; e.g. with 100 shown it asks from offset 100.
    const auto found = m_masters.suppliers(currentSearch(), listChunk, int(m_shown.size()));
    if (!found)
        return;
    std::vector<QStringList> rows;
    for (const Supplier &supplier : found->rows) {
        // m_shown and the table grow together, so row indexes stay aligned with the suppliers.
        m_shown.push_back(supplier);
        rows.push_back(texts(supplier));
    }
    m_list->appendRows(rows, found->more);
}

void SupplierPicker::sortBy(int column)
{
    // Guards the array index against a header section beyond the seven sorts.
    if (column < 0 || column >= int(std::size(columnSorts)))
        return;
    const SupplierSort sort = columnSorts[column];
    // Example: a first click on 名称 sorts by Name ascending, a second descending, a third ascending
    // again; a click on another column starts that column ascending.
    m_descending = m_sort == sort && !m_descending;
    m_sort = sort;
    search();
}

void SupplierPicker::chooseKousyu()
{
    const auto entries = m_masters.kousyuList(KousyuList::AllMiddle);
    if (!entries)
        return;
    // The chooser opens on the code now typed; cancelling leaves the field as it was, while a
    // chosen code's setText() starts a new search through textChanged.
    if (const auto chosen = m_chooser->pick(*entries, m_kousyu->text().toLongLong()))
        m_kousyu->setText(QString::number(chosen->kousyu));
}

void SupplierPicker::accept()
{
    const int row = m_list->currentEntry();
    if (row < 0)
        return;
    // takeSupplier() receives the typed work type (0 when empty); when it gives no code back the
    // dialog stays open.
    const auto code = m_masters.takeSupplier(m_shown[size_t(row)], m_kousyu->text().toLongLong());
    if (!code)
        return;
    m_picked = code;
    QDialog::accept();
}

bool SupplierPicker::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the double-click, so the line edit does not handle it as well.
    if (watched == m_kousyu && event->type() == QEvent::MouseButtonDblClick) {
        chooseKousyu();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vela::masters
