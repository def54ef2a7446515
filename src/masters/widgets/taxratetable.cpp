/*
 * A tax-rate editor on Lookups: showRates() fills a two-column table from taxRates(), keeping the
 * raw start date and rate in each item's UserRole so that moving to a row copies them back into
 * the year, month, day and rate fields. registerRate() reads those fields, has
 * tools::dateFromFields complete the date against the clock, stores the rate through
 * registerTaxRate() and redisplays the table on the new row. exec() reloads before showing, and
 * done() runs removeUndatedTaxRates() whichever way the dialog closes.
 */
#include "taxratetable.h"

#include "tools/dates.h"
#include "tools/numberformat.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vela::masters {

namespace {

// A right-aligned field of fixed width whose validator accepts only text matching the pattern; the
// validator is a child of the field and is destroyed with it.
QLineEdit *
numberField(const QString &objectName, const QString &pattern, int width, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), field));
    field->setAlignment(Qt::AlignRight);
    field->setFixedWidth(width);
    return field;
}

} // namespace

TaxRateTable::TaxRateTable(Lookups &lookups, const tools::Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_lookups(lookups)
    , m_clock(clock)
    , m_table(new QTableWidget(0, 2, this))
    , m_year(numberField(QStringLiteral("yearField"), QStringLiteral("[0-9]{0,4}"), 56, this))
    , m_month(numberField(QStringLiteral("monthField"), QStringLiteral("[0-9]{0,2}"), 36, this))
    , m_day(numberField(QStringLiteral("dayField"), QStringLiteral("[0-9]{0,2}"), 36, this))
    , m_rate(numberField(
              QStringLiteral("rateField"), QStringLiteral("[0-9]{0,3}(\\.[0-9]{0,2})?"), 56, this))
    , m_register(new QPushButton(QStringLiteral("登　録"), this))
{
    setObjectName(QStringLiteral("TFROM_TAX_RATE"));
    setWindowTitle(QStringLiteral("税率表"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("開始日"), QStringLiteral("税率")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setTabKeyNavigation(false);
    m_table->setColumnWidth(0, 110);

    m_register->setObjectName(QStringLiteral("registerButton"));
    // Enter in any field registers; Esc closes.
    m_register->setDefault(true);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    close->button(QDialogButtonBox::Close)->setAutoDefault(false);

    auto *fields = new QHBoxLayout;
    for (const auto &[field, unit] : {std::pair{m_year, QStringLiteral("年")},
                                      std::pair{m_month, QStringLiteral("月")},
                                      std::pair{m_day, QStringLiteral("日")},
                                      std::pair{m_rate, QStringLiteral("％")}}) {
        fields->addWidget(field);
        fields->addWidget(new QLabel(unit, this));
    }
    fields->addWidget(m_register);
    fields->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addLayout(fields);
    layout->addWidget(close);

    connect(m_register, &QPushButton::clicked, this, &TaxRateTable::registerRate);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // currentCellChanged passes the new row first; the other arguments are ignored.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) {
        fillFieldsFromRow(row);
    });
    resize(360, 360);
}

void TaxRateTable::reload()
{
    // An invalid date puts the cursor on no particular row.
    showRates({});
    const tools::DateFields today = tools::fieldsFromDate(m_clock.today());
    m_year->setText(today.year);
    m_month->setText(today.month);
    m_day->setText(today.day);
    m_rate->clear();
    m_year->setFocus();
}

void TaxRateTable::showRates(const QDate &current)
{
    // A failed read shows an empty table rather than the rows of the last reading.
    const std::vector<TaxRate> rates = m_lookups.taxRates().value_or(std::vector<TaxRate>{});
    // Blocks currentCellChanged while rows are rebuilt, so setCurrentCell() below moves the cursor
    // without fillFieldsFromRow() overwriting the fields just registered.
    const QSignalBlocker quiet(m_table);
    m_table->clearContents();
    m_table->setRowCount(int(rates.size()));
    for (int r = 0; r < int(rates.size()); ++r) {
        const TaxRate &rate = rates[size_t(r)];
        auto *start = new QTableWidgetItem(rate.start.toString(QStringLiteral("yyyy/MM/dd")));
        start->setData(Qt::UserRole, rate.start);
        // The text is formatted with the pattern 0.00, while UserRole keeps the double for
        // fillFieldsFromRow().
        auto *percent = new QTableWidgetItem(tools::formatNumber(rate.rate, u"0.00"));
        percent->setData(Qt::UserRole, rate.rate);
        percent->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(r, 0, start);
        m_table->setItem(r, 1, percent);
        if (current.isValid() && rate.start == current)
            m_table->setCurrentCell(r, 0);
    }
}

void TaxRateTable::fillFieldsFromRow(int row)
{
    const QTableWidgetItem *start = m_table->item(row, 0);
    const QTableWidgetItem *percent = m_table->item(row, 1);
    // A row with no items, such as -1 when the cursor leaves the table, leaves the fields as
    // typed.
    if (!start || !percent)
        return;
    const tools::DateFields fields = tools::fieldsFromDate(start->data(Qt::UserRole).toDate());
    m_year->setText(fields.year);
    m_month->setText(fields.month);
    m_day->setText(fields.day);
    m_rate->setText(tools::decimalText(percent->data(Qt::UserRole).toDouble()));
}

void TaxRateTable::registerRate()
{
    tools::DateFields fields{m_year->text(), m_month->text(), m_day->text()};
    // fields is passed without const and written back below, so whatever dateFromFields() does to
    // the typed parts shows in the fields before any check.
    const tools::FieldsDate start = tools::dateFromFields(fields, m_clock);
    m_year->setText(fields.year);
    m_month->setText(fields.month);
    m_day->setText(fields.day);
    // Two failures are told apart: start.invalid gets a notice, while an unset date or a rate that
    // is not a number only moves the focus to the field to correct.
    if (start.invalid) {
        m_lookups.messages().notice(tools::invalidDateMessage());
        return;
    }
    bool isNumber = false;
    const double rate = m_rate->text().toDouble(&isNumber);
    if (!start.date.isValid() || !isNumber) {
        (start.date.isValid() ? m_rate : m_year)->setFocus();
        return;
    }
    // Only a successful registration redisplays the table, with the cursor on the row of the new
    // start date.
    if (m_lookups.registerTaxRate(start.date, rate))
        showRates(start.date);
}

int TaxRateTable::exec()
{
    reload();
    return QDialog::exec();
}

// QDialog routes accept and reject through done(), so the undated rows are removed however the
// dialog closes.
void TaxRateTable::done(int result)
{
    m_lookups.removeUndatedTaxRates();
    QDialog::done(result);
}

} // namespace vela::masters
