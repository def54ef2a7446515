#pragma once

#include "masters/lookups.h"
#include "tools/clock.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vela::masters {

// TFROM_TAX_RATE (税率表): the consumption-tax rates by start date, opened from the menu
// 税率マスター. Year, month and day fields and a rate field with 登　録 set the rate from that
// date on, replacing the rate the date had. Nothing is handed back to the caller.
class TaxRateTable : public QDialog
{
    Q_OBJECT
public:
    explicit TaxRateTable(Lookups &lookups,
                          const tools::Clock &clock = tools::Clock::system(),
                          QWidget *parent = nullptr);

    // Reads the table afresh (an empty one is seeded first); the fields show today's date.
    void reload();

    QTableWidget *table() const { return m_table; }

public slots:
    // Reads the table afresh and shows it until closed.
    int exec() override;
    // Closing removes rows left without a start date.
    void done(int result) override;

private:
    void registerRate();
    // Reads the table (seeding an empty one) and puts the cursor on the row of current.
    void showRates(const QDate &current);
    void fillFieldsFromRow(int row);

    Lookups &m_lookups;
    const tools::Clock &m_clock;
    QTableWidget *m_table;
    QLineEdit *m_year;
    QLineEdit *m_month;
    QLineEdit *m_day;
    QLineEdit *m_rate;
    QPushButton *m_register;
};

} // namespace vela::masters
