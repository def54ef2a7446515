#pragma once

#include "masters/masters.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;

namespace vela::masters {

class SearchTable;
class WorkTypeList;

// 業者選択 (Ttrad_sen2): suppliers found as the key is typed, or without a key those of the
// work type in 工種CD (double-click it to choose one), with the number of order lines each took
// in that work type. A click on a column title sorts by it, a second click the other way round.
// OK, Enter or a double-click take the supplier (see takeSupplier()).
class SupplierPicker : public QDialog
{
    Q_OBJECT
public:
    explicit SupplierPicker(Masters &masters, QWidget *parent = nullptr);

    // Opens with the work type `kousyu` (0: none) and returns the code of the supplier taken.
    std::optional<qint64> pick(qint64 kousyu = 0);
    bool load(qint64 kousyu = 0);

    QLineEdit *keyField() const { return m_key; }
    QLineEdit *kousyuField() const { return m_kousyu; }
    QCheckBox *byReadingBox() const { return m_byReading; }
    QCheckBox *prefixBox() const { return m_prefix; }
    SearchTable *list() const { return m_list; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SupplierSearch currentSearch() const;
    QStringList texts(const Supplier &s) const;
    void search();
    void showMore();
    void sortBy(int column);
    void chooseKousyu();

    Masters &m_masters;
    QLineEdit *m_key;
    QLineEdit *m_kousyu;
    QCheckBox *m_byReading;
    QCheckBox *m_prefix;
    SearchTable *m_list;
    WorkTypeList *m_chooser;
    std::vector<Supplier> m_shown;
    std::optional<SupplierSort> m_sort;
    bool m_descending = false;
    bool m_quiet = false;
    std::optional<qint64> m_picked;
};

} // namespace vela::masters
