#pragma once

class QDialog;
class QDialogButtonBox;

namespace vela::masters {

// ＯＫ and キャンセル for a lookup dialog, wired to accept and reject.
QDialogButtonBox *okCancelButtons(QDialog *dialog);

} // namespace vela::masters
