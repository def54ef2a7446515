/*
 * Lets the user find one customer and take it. load resets the pick and the fields, fills the
 * staff box and reads the customers through reload. reload reads the customers for the staff code
 * in the field and keeps them in the chosen order. search then filters them by the key into
 * m_found, a list of indices into m_customers, and showFound lists those rows a chunk at a time.
 * While load clears the fields, m_quiet makes reload and search return at once. accept maps the
 * current row back through m_found to the customer that pick returns.
 */
#include "customerpicker.h"

#include "dialogbuttons.h"
#include "searchtable.h"

#include "masters/listing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vela::masters {

namespace {

// The list's columns and what a click on each title sorts by.
const CustomerSort columnSorts[] = {CustomerSort::Code,
                                    CustomerSort::Key,
                                    CustomerSort::Name,
                                    CustomerSort::Address,
                                    CustomerSort::Tel};

} // namespace

CustomerPicker::CustomerPicker(Masters &masters, QWidget *parent)
    : QDialog(parent)
    , m_masters(masters)
    , m_key(new QLineEdit(this))
    , m_staff(new QComboBox(this))
    , m_staffCode(new QLineEdit(this))
    , m_byReading(new QCheckBox(QStringLiteral("50音順"), this))
    , m_prefix(new QCheckBox(QStringLiteral("検索 先頭一致"), this))
    , m_list(new SearchTable({QStringLiteral("顧客CD"),
                              QStringLiteral("キー"),
                              QStringLiteral("名称"),
                              QStringLiteral("住所"),
                              QStringLiteral("電話番号")},
                             {0},
                             this))
{
    setObjectName(QStringLiteral("TKYAKU_SEL"));
    setWindowTitle(QStringLiteral("顧客検索"));
    m_key->setObjectName(QStringLiteral("T_NAME"));
    m_staff->setObjectName(QStringLiteral("ComboBox1"));
    m_staffCode->setObjectName(QStringLiteral("E_TAN_CD"));
    // An empty code, which the validator allows, reads as 0 through toLongLong in reload and
    // staffCodeTyped.
    m_staffCode->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_staffCode));
    // The field is wide enough for five digits plus some padding.
    m_staffCode->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 16);
    m_byReading->setObjectName(QStringLiteral("CheckBox1"));
    m_byReading->setChecked(true);
    m_prefix->setObjectName(QStringLiteral("CheckBox2"));
    m_list->setObjectName(QStringLiteral("DBGrid1"));
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->setColumnWidth(0, 70);
    m_list->setColumnWidth(1, 120);
    m_list->setColumnWidth(2, 260);
    m_list->setColumnWidth(3, 320);

    auto *panel = new QGridLayout;
    panel->addWidget(new QLabel(QStringLiteral("検索キー"), this), 0, 0);
    panel->addWidget(m_key, 0, 1);
    panel->addWidget(m_byReading, 0, 2);
    panel->addWidget(m_prefix, 0, 3);
    panel->addWidget(
            new QLabel(QStringLiteral("↑ 検索キー・名前・電話番号の下4桁で検索できます。"), this),
            1,
            1,
            1,
            3);
    panel->addWidget(new QLabel(QStringLiteral("営業担当"), this), 2, 0);
    auto *staff = new QHBoxLayout;
    staff->addWidget(m_staffCode);
    staff->addWidget(m_staff, 1);
    panel->addLayout(staff, 2, 1);
    panel->addWidget(new QLabel(QStringLiteral("↓　Deleteキーで初期化します。"), this), 2, 2, 1, 2);
    panel->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panel);
    layout->addWidget(m_list);
    layout->addWidget(okCancelButtons(this));

    connect(m_key, &QLineEdit::textChanged, this, &CustomerPicker::search);
    m_list->takeEnterFrom(m_key);
    // Ticking 50音順 sorts by key and unticking it sorts by code, both ascending. The customers
    // already read are sorted again here, without reading them anew.
    connect(m_byReading, &QCheckBox::toggled, this, [this](bool on) {
        m_sort = on ? CustomerSort::Key : CustomerSort::Code;
        m_descending = false;
        sortCustomers(m_customers, m_sort, m_descending);
        search();
    });
    connect(m_prefix, &QCheckBox::toggled, this, &CustomerPicker::search);
    connect(m_staff, &QComboBox::activated, this, &CustomerPicker::staffChosen);
    connect(m_staffCode, &QLineEdit::editingFinished, this, &CustomerPicker::staffCodeTyped);
    connect(m_list->horizontalHeader(),
            &QHeaderView::sectionClicked,
            this,
            &CustomerPicker::sortBy);
    connect(m_list, &SearchTable::entryTaken, this, &CustomerPicker::accept);
    // Appends the next listChunk found rows after those already shown.
    connect(m_list, &SearchTable::moreRequested, this, [this] { showFound(listChunk); });
    // Routes both staff controls' keys through eventFilter, which handles Enter and Delete on
    // them.
    for (QWidget *w : {static_cast<QWidget *>(m_staff), static_cast<QWidget *>(m_staffCode)})
        w->installEventFilter(this);
    resize(960, 640);
}

bool CustomerPicker::load()
{
    // With the pick cleared, pick returns nothing unless accept sets it again.
    m_picked.reset();
    // Clearing the fields emits textChanged. With m_quiet set, that signal does not start a search
    // on the previous customers.
    m_quiet = true;
    const auto staff = m_masters.salesStaff();
    m_salesStaff = staff.value_or(std::vector<StaffEntry>());
    m_staff->clear();
    m_staff->addItem(QString());
    for (const StaffEntry &s : m_salesStaff)
        m_staff->addItem(QStringLiteral("%1 %2").arg(s.code).arg(s.name));
    m_staffCode->clear();
    m_key->clear();
    m_quiet = false;
    // If the staff cannot be read, the fields are still reset but no customers are read. pick then
    // returns without showing the dialog.
    if (!staff)
        return false;
    reload();
    m_key->setFocus();
    return true;
}

std::optional<Customer> CustomerPicker::pick()
{
    if (!load() || exec() != QDialog::Accepted)
        return std::nullopt;
    return m_picked;
}

QStringList CustomerPicker::texts(const Customer &c) const
{
    return {QString::number(c.code), c.key, c.displayName(), c.address1, c.tel};
}

void CustomerPicker::reload()
{
    if (m_quiet)
        return;
    // The code is remembered so that staffCodeTyped reads again only when the code differs.
    m_loadedStaff = m_staffCode->text().toLongLong();
    m_customers = m_masters.customers(m_loadedStaff).value_or(std::vector<Customer>());
    // For key order, ascending, no sort is done and the order as read is kept.
    if (m_sort != CustomerSort::Key || m_descending)
        sortCustomers(m_customers, m_sort, m_descending);
    search();
}

void CustomerPicker::search()
{
    if (m_quiet)
        return;
    m_found = findCustomers(m_customers, m_key->text(), m_prefix->isChecked());
    // Setting the count back to zero makes showFound replace the list instead of appending to it.
    m_shownCount = 0;
    showFound(listChunk);
}

void CustomerPicker::showFound(int count)
{
    // For example, with 120 found, 100 shown and count 50: end is 120, rows 100 to 119 are
    // appended, and more becomes false.
    const int end = std::min(int(m_found.size()), m_shownCount + count);
    std::vector<QStringList> rows;
    for (int i = m_shownCount; i < end; ++i)
        rows.push_back(texts(m_customers[size_t(m_found[size_t(i)])]));
    const bool first = m_shownCount == 0;
    m_shownCount = end;
    const bool more = m_shownCount < int(m_found.size());
    if (first)
        m_list->showRows(rows, more);
    else
        m_list->appendRows(rows, more);
}

void CustomerPicker::sortBy(int column)
{
    if (column < 0 || column >= int(std::size(columnSorts)))
        return;
    const CustomerSort sort = columnSorts[column];
    // A second click on the same column flips the direction; a click on a new column sorts
    // ascending. So Name, Name, Name gives ascending, descending, then ascending again.
    m_descending = sort == m_sort && !m_descending;
    m_sort = sort;
    sortCustomers(m_customers, m_sort, m_descending);
    search();
}

void CustomerPicker::staffChosen(int index)
{
    // Entry 0 is the empty entry added by load, and entry i stands for m_salesStaff[i - 1].
    const bool none = index <= 0 || index > int(m_salesStaff.size());
    m_staffCode->setText(none ? QString() : QString::number(m_salesStaff[size_t(index - 1)].code));
    reload();
}

void CustomerPicker::staffCodeTyped()
{
    const qint64 code = m_staffCode->text().toLongLong();
    // index stays 0 unless some staff member has the code.
    int index = 0;
    for (size_t i = 0; i < m_salesStaff.size(); ++i)
        if (m_salesStaff[i].code == code)
            index = int(i) + 1;
    // A code that is not among the sales staff is kept only if salesStaffMember finds that person.
    // Otherwise the field is cleared. In both cases the box shows the empty entry.
    if (index == 0 && code > 0) {
        if (!m_masters.salesStaffMember(code))
            m_staffCode->clear();
    }
    m_staff->setCurrentIndex(index);
    // Comparing with the loaded code prevents a second read when Enter and then focus loss both
    // finish the same edit.
    if (m_staffCode->text().toLongLong() != m_loadedStaff)
        reload();
}

void CustomerPicker::accept()
{
    // With no current row the dialog stays open.
    const int row = m_list->currentEntry();
    if (row < 0)
        return;
    m_picked = m_customers[size_t(m_found[size_t(row)])];
    QDialog::accept();
}

bool CustomerPicker::eventFilter(QObject *watched, QEvent *event)
{
    // Non-key events get key 0, so neither branch below takes them.
    const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event)->key() : 0;
    // Enter after a typed staff code applies it.
    if (watched == m_staffCode && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        staffCodeTyped();
        return true;
    }
    // Delete on the staff filter clears it.
    if (key == Qt::Key_Delete) {
        m_staffCode->clear();
        m_staff->setCurrentIndex(0);
        reload();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vela::masters
