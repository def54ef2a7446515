#pragma once

#include "masters/masters.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QRadioButton;

namespace vela::masters {

class WorkTypeList;

// 部材転送 (Tbu_tensou): which middle work type the shown sheet's lines are filed under, and
// whether they replace its materials or are added to them. The transfer itself is the
// caller's, with the estimate window's progress bar.
class MaterialTransferDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MaterialTransferDialog(Masters &masters, QWidget *parent = nullptr);

    struct Choice
    {
        qint64 kousyu = 0;
        QString name;
        TransferMode mode = TransferMode::Replace;
    };

    // Opens preset to the work type of the sheet shown (0: none); none for キャンセル.
    std::optional<Choice> ask(qint64 kousyu);
    void preset(qint64 kousyu);
    Choice choice() const;

    QLineEdit *kousyuField() const { return m_kousyu; }
    QRadioButton *replaceButton() const { return m_replace; }
    QRadioButton *addButton() const { return m_add; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose();

    Masters &m_masters;
    QLineEdit *m_kousyu;
    QLineEdit *m_name;
    QRadioButton *m_replace;
    QRadioButton *m_add;
    WorkTypeList *m_chooser;
};

} // namespace vela::masters
