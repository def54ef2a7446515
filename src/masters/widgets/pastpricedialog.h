#pragma once

#include "masters/pastprices.h"

#include <QDialog>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace vela::masters {

// TForm_kako_tanka (過去単価参照): past order lines (発注) or purchase lines (仕入) whose name and
// specification hold the two keys, newest first; below the list the job, the supplier and the
// date of the current row. Exactly one of 発注 and 仕入 is ticked; ticking one unticks the other
// and searches again. OK, Enter or a double-click on the list take the current row.
class PastPriceDialog : public QDialog
{
    Q_OBJECT
public:
    PastPriceDialog(db::Connection &estimate, base::Messages &messages, QWidget *parent = nullptr);

    // Opens with the keys of the line (名称, 摘要) searched; the row taken, or none.
    std::optional<PastPricePick> pick(const QString &name, const QString &specification);

    QTableWidget *table() const { return m_table; }
    QLineEdit *nameKey() const { return m_name; }
    QLineEdit *specificationKey() const { return m_spec; }
    QCheckBox *ordersBox() const { return m_orders; }
    QCheckBox *purchasesBox() const { return m_purchases; }
    // 検索絞込.
    void search();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCurrentRow();
    void sourceTicked(QCheckBox *ticked);

    db::Connection &m_estimate;
    base::Messages &m_messages;
    QLineEdit *m_name;
    QLineEdit *m_spec;
    QCheckBox *m_orders;
    QCheckBox *m_purchases;
    QTableWidget *m_table;
    QLabel *m_job;
    QLabel *m_supplier;
    QLabel *m_date;
    std::vector<PastPrice> m_rows;
};

} // namespace vela::masters
