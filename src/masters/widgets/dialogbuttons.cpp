/*
 * Builds the shared buttons and fields of the master dialogs. Each is parented to the dialog
 * passed in, or wired to its accept or reject.
 */
#include "dialogbuttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace vela::masters {

QDialogButtonBox *okCancelButtons(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ＯＫ"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QHBoxLayout *registerCancelRow(QDialog *dialog, QPushButton *registerButton)
{
    // With auto-default off, Enter in a field presses neither button, so the dialog's own key
    // handling decides what Enter does.
    registerButton->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), dialog);
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(registerButton);
    row->addWidget(cancel);
    return row;
}

QLineEdit *registrationField(QDialog *dialog, const QString &objectName, int maxLength)
{
    auto *f = new QLineEdit(dialog);
    f->setObjectName(objectName);
    f->setMaxLength(maxLength);
    // The dialog's eventFilter sees this field's keys, so each dialog must handle them there.
    f->installEventFilter(dialog);
    return f;
}

} // namespace vela::masters
