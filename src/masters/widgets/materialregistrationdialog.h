#pragma once

#include "masters/lookups.h"
#include "masters/masters.h"

#include <QDialog>
#include <QHash>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vela::masters {

class AccountList;
class SupplierPicker;
class UnitList;
class WorkTypeList;

// 部材簡単登録 (TForm_bu_tou): one sheet line filed into the material master. The work types
// are chosen by double-clicking their fields, the unit, account and supplier from their lists;
// 登録 stores the material (see registerMaterial()) and closes; Enter moves to the next field.
class MaterialRegistrationDialog : public QDialog
{
    Q_OBJECT
public:
    MaterialRegistrationDialog(Masters &masters, Lookups &lookups, QWidget *parent = nullptr);

    // Shows the form prefilled and registers on 登録; true when a material was stored.
    bool edit(const MaterialForm &prefill, const QString &pcName);
    // What edit() does before the window shows: the fields and the names of their codes.
    void prefill(const MaterialForm &form, const QString &pcName);

    QLineEdit *field(const QString &objectName) const { return m_fields.value(objectName); }
    QPushButton *registerButton() const { return m_register; }
    // The form as the fields hold it.
    MaterialForm form() const;

public slots:
    // 登録(&w)
    void registerMaterial();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *addField(const QString &objectName, int maxLength);
    void showNames();
    void chooseLarge();
    void chooseMiddle();
    void showAccountName();

    Masters &m_masters;
    Lookups &m_lookups;
    QHash<QString, QLineEdit *> m_fields;
    QLabel *m_largeName;
    QLabel *m_middleName;
    QLabel *m_accountName;
    QPushButton *m_register;
    WorkTypeList *m_chooser;
    UnitList *m_units;
    AccountList *m_accounts;
    SupplierPicker *m_suppliers;
    QString m_pcName;
};

} // namespace vela::masters
