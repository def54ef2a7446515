#pragma once

#include "masters/masters.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vela::masters {

class SearchTable;

// 顧客検索 (TKYAKU_SEL): customers found as the key is typed — by reading, part of the name,
// code or the last four digits of the telephone number — optionally only those of one sales
// staff member. A click on a column title sorts by it, a second click the other way round.
// OK, Enter or a double-click take the customer.
class CustomerPicker : public QDialog
{
    Q_OBJECT
public:
    explicit CustomerPicker(Masters &masters, QWidget *parent = nullptr);

    std::optional<Customer> pick();
    // What pick() does before the window shows: the staff filter and the list read afresh.
    bool load();

    QLineEdit *keyField() const { return m_key; }
    QLineEdit *staffCodeField() const { return m_staffCode; }
    QComboBox *staffBox() const { return m_staff; }
    QCheckBox *byReadingBox() const { return m_byReading; }
    QCheckBox *prefixBox() const { return m_prefix; }
    SearchTable *list() const { return m_list; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads the customers (of the sales staff chosen) and shows those the key finds.
    void reload();
    // Shows the customers the key finds.
    void search();
    void showFound(int count);
    void sortBy(int column);
    void staffChosen(int index);
    void staffCodeTyped();
    QStringList texts(const Customer &c) const;

    Masters &m_masters;
    QLineEdit *m_key;
    QComboBox *m_staff;
    QLineEdit *m_staffCode;
    QCheckBox *m_byReading;
    QCheckBox *m_prefix;
    SearchTable *m_list;
    std::vector<StaffEntry> m_salesStaff;
    std::vector<Customer> m_customers;
    std::vector<int> m_found;
    int m_shownCount = 0;
    qint64 m_loadedStaff = 0;
    CustomerSort m_sort = CustomerSort::Key;
    bool m_descending = false;
    bool m_quiet = false;
    std::optional<Customer> m_picked;
};

} // namespace vela::masters
