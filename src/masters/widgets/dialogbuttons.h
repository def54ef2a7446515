#pragma once

class QDialog;
class QDialogButtonBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QString;

namespace vela::masters {

// ＯＫ and キャンセル for a lookup dialog, wired to accept and reject.
QDialogButtonBox *okCancelButtons(QDialog *dialog);

// The registration dialogs' button row: the dialog's own register button and キャンセル, which
// rejects the dialog, on the right; neither is taken by Enter.
QHBoxLayout *registerCancelRow(QDialog *dialog, QPushButton *registerButton);

// A field of a registration dialog: its name, the characters it takes, and the dialog watching
// its keys.
QLineEdit *registrationField(QDialog *dialog, const QString &objectName, int maxLength);

} // namespace vela::masters
