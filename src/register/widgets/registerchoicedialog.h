#pragma once

#include "register/registration.h"

#include <QDialog>

class QPushButton;

namespace vela::reg {

// 登録確認 (TForm_kakunin): an estimate that already has a number is either overwritten
// (上書登録) or registered again under a new number (新規登録); closing the dialog cancels.
class RegisterChoiceDialog : public QDialog, public RegisterChooser
{
    Q_OBJECT
public:
    explicit RegisterChoiceDialog(QWidget *parent = nullptr);

    RegisterChoice choose() override;

    QPushButton *overwriteButton() const { return m_overwrite; }
    QPushButton *newNumberButton() const { return m_newNumber; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *m_overwrite;
    QPushButton *m_newNumber;
    RegisterChoice m_choice = RegisterChoice::Cancelled;
};

} // namespace vela::reg
