/*
 * Searches past order or purchase prices by two text keys and lets the user take one row. pick
 * fills the keys, runs search and shows the dialog modally. search queries findPastPrices, keeps
 * the results in m_rows and rebuilds the table so that table row r shows m_rows[r]. Moving the
 * cursor refreshes the job, supplier and date labels through showCurrentRow, and the row that is
 * current at accept is turned into a PastPricePick. The two check boxes act as one choice of
 * source.
 */
#include "pastpricedialog.h"

#include "dialogbuttons.h"

#include "tools/numberformat.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vela::masters {

namespace {

// An absent value shows as an empty cell rather than a formatted zero.
QString numberText(const std::optional<double> &value, QStringView pattern)
{
    return value ? tools::formatNumber(*value, pattern) : QString();
}

QTableWidgetItem *cell(const QString &text, bool number = false)
{
    auto *item = new QTableWidgetItem(text);
    // Qt::ItemIsEditable is left out, so the cells can be selected but never edited; number cells
    // are right-aligned.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

PastPriceDialog::PastPriceDialog(db::Connection &estimate,
                                 base::Messages &messages,
                                 QWidget *parent)
    : QDialog(parent)
    , m_estimate(estimate)
    , m_messages(messages)
    , m_name(new QLineEdit(this))
    , m_spec(new QLineEdit(this))
    , m_orders(new QCheckBox(QStringLiteral("発注"), this))
    , m_purchases(new QCheckBox(QStringLiteral("仕入"), this))
    , m_table(new QTableWidget(this))
    , m_job(new QLabel(this))
    , m_supplier(new QLabel(this))
    , m_date(new QLabel(this))
{
    setObjectName(QStringLiteral("Form_kako_tanka"));
    setWindowTitle(QStringLiteral("過去単価参照"));
    resize(860, 560);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
            QStringLiteral("検索キー 名称・摘要の文字列の一部を検索で絞り込みます。"), this));
    auto *keys = new QHBoxLayout;
    m_name->setObjectName(QStringLiteral("E_name1"));
    m_spec->setObjectName(QStringLiteral("E_name2"));
    keys->addWidget(m_name, 2);
    keys->addWidget(new QLabel(QStringLiteral("＆"), this));
    keys->addWidget(m_spec, 2);
    auto *searchButton = new QPushButton(QStringLiteral("検索絞込"), this);
    searchButton->setObjectName(QStringLiteral("BitBtn3"));
    // Without auto-default, the search button does not become the default that Enter would press
    // when it has focus.
    searchButton->setAutoDefault(false);
    keys->addWidget(searchButton);
    m_orders->setObjectName(QStringLiteral("CheckBox1"));
    m_purchases->setObjectName(QStringLiteral("CheckBox2"));
    // Having 発注 ticked at the start matches search(), which reads Orders whenever 仕入 is not
    // ticked.
    m_orders->setChecked(true);
    keys->addWidget(m_orders);
    keys->addWidget(m_purchases);
    layout->addLayout(keys);

    m_table->setObjectName(QStringLiteral("DBGrid1"));
    m_table->setColumnCount(5);
    m_table->setHorizontalHeaderLabels({QStringLiteral("名　称"),
                                        QStringLiteral("摘　要"),
                                        QStringLiteral("数  量"),
                                        QStringLiteral("単位"),
                                        QStringLiteral("発注単価")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // The filter turns Enter on the list into accept; see eventFilter.
    m_table->installEventFilter(this);
    layout->addWidget(m_table, 1);

    auto *details = new QGridLayout;
    details->addWidget(new QLabel(QStringLiteral("工事名称"), this), 0, 0);
    details->addWidget(m_job, 0, 1);
    details->addWidget(new QLabel(QStringLiteral("業者名"), this), 1, 0);
    details->addWidget(m_supplier, 1, 1);
    details->addWidget(new QLabel(QStringLiteral("日付"), this), 2, 0);
    details->addWidget(m_date, 2, 1);
    details->setColumnStretch(1, 1);
    m_job->setObjectName(QStringLiteral("L_KOUJI"));
    m_supplier->setObjectName(QStringLiteral("L_GYOUSYA"));
    m_date->setObjectName(QStringLiteral("L_DATE"));
    layout->addLayout(details);
    layout->addWidget(okCancelButtons(this));

    connect(searchButton, &QPushButton::clicked, this, &PastPriceDialog::search);
    m_name->installEventFilter(this);
    m_spec->installEventFilter(this);
    connect(m_orders, &QCheckBox::clicked, this, [this] { sourceTicked(m_orders); });
    connect(m_purchases, &QCheckBox::clicked, this, [this] { sourceTicked(m_purchases); });
    connect(m_table, &QTableWidget::currentCellChanged, this, &PastPriceDialog::showCurrentRow);
    // A double-click accepts, and pick then reads the current row, which the click has already
    // moved to the clicked row.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
}

std::optional<PastPricePick> PastPriceDialog::pick(const QString &name,
                                                   const QString &specification)
{
    m_name->setText(name);
    m_spec->setText(specification);
    search();
    // Focus starts on the list so that Enter takes the first row straight away.
    m_table->setFocus();
    // Any close other than accept, including Esc, yields nothing.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    const int row = m_table->currentRow();
    // Guards an accept with no current row, for example when the result list is empty.
    if (row < 0 || row >= int(m_rows.size()))
        return std::nullopt;
    return pastPricePick(m_rows[size_t(row)]);
}

void PastPriceDialog::search()
{
    // The source follows 仕入 alone: ticked gives Purchases, otherwise Orders.
    const PastPriceSource source
            = m_purchases->isChecked() ? PastPriceSource::Purchases : PastPriceSource::Orders;
    const auto found
            = findPastPrices(m_estimate, m_messages, source, m_name->text(), m_spec->text());
    // A failed search (no value) shows an empty list instead of keeping the previous rows.
    m_rows = found.value_or(std::vector<PastPrice>());
    // Dropping to zero rows first deletes the old items before the new count is set.
    m_table->setRowCount(0);
    m_table->setRowCount(int(m_rows.size()));
    for (int r = 0; r < int(m_rows.size()); ++r) {
        const PastPrice &p = m_rows[size_t(r)];
        m_table->setItem(r, 0, cell(p.name01));
        m_table->setItem(r, 1, cell(p.name02));
        m_table->setItem(r, 2, cell(numberText(p.quantity, u"#,##0.##"), true));
        m_table->setItem(r, 3, cell(p.tan));
        m_table->setItem(r, 4, cell(numberText(p.kin01, u"#,##0"), true));
    }
    // Putting the cursor on the first row also fires currentCellChanged and so calls
    // showCurrentRow.
    if (!m_rows.empty())
        m_table->setCurrentCell(0, 0);
    // It is still called directly so that the labels are cleared when the list is empty and no
    // cell change fires.
    showCurrentRow();
}

void PastPriceDialog::sourceTicked(QCheckBox *ticked)
{
    // One of the two stays ticked: unticking the ticked one ticks it again.
    ticked->setChecked(true);
    (ticked == m_orders ? m_purchases : m_orders)->setChecked(false);
    // Each click, even on the box that is already ticked, searches again.
    search();
}

void PastPriceDialog::showCurrentRow()
{
    const int row = m_table->currentRow();
    // With no current row, or a row past m_rows, all three labels are left empty.
    const PastPrice *p = row >= 0 && row < int(m_rows.size()) ? &m_rows[size_t(row)] : nullptr;
    m_job->setText(p ? p->jobName : QString());
    m_supplier->setText(p ? p->supplierName : QString());
    m_date->setText(p && p->date.isValid() ? p->date.toString(QStringLiteral("yyyy/MM/dd"))
                                           : QString());
}

bool PastPriceDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter in a key box searches and goes to the list; on the list it takes the row.
            if (watched == m_table) {
                accept();
                return true;
            }
            if (watched == m_name || watched == m_spec) {
                search();
                m_table->setFocus();
                return true;
            }
        }
    }
    // Other keys, and Enter on any other widget, get the dialog's normal handling.
    return QDialog::eventFilter(watched, event);
}

} // namespace vela::masters
