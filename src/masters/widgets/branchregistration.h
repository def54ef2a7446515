#pragma once

#include "masters/masters.h"

#include <QDialog>
#include <QHash>

class QLineEdit;
class QTableWidget;

namespace vela::masters {

class PostalCodeDictionary;

// 本支店マスター登録 (TForm_SITEN_TOUROKU): the branches with their address blocks. A
// double-click on a row loads it into the fields; "F･3 登　録" (F3) stores the fields, replacing
// the branch of that code; "F･4 削　除" (F4) deletes it after a yes. A double-click on 〒 takes
// code and address from the postal-code dictionary.
class BranchRegistration : public QDialog
{
    Q_OBJECT
public:
    explicit BranchRegistration(Masters &masters, QWidget *parent = nullptr);

    bool load();
    QLineEdit *field(const QString &objectName) const { return m_fields.value(objectName); }
    QTableWidget *list() const { return m_list; }
    PostalCodeDictionary *postalCodes() const { return m_postalCodes; }

public slots:
    void registerShown();
    void deleteShown();
    void loadRow(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void reload();
    Branch shownBranch() const;
    void pickPostalCode();

    Masters &m_masters;
    QTableWidget *m_list;
    QHash<QString, QLineEdit *> m_fields;
    PostalCodeDictionary *m_postalCodes;
    std::vector<Branch> m_branches;
};

} // namespace vela::masters
