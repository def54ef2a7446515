#pragma once

#include "register/estimatelist.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;

namespace vela::reg {

// TFORM_MITU_K_CK (見積区分変更): shows the number, job name and customer of an estimate of the
// list and offers its status (見積区分) to change.
class EstimateStatusDialog : public QDialog
{
    Q_OBJECT
public:
    explicit EstimateStatusDialog(QWidget *parent = nullptr);

    // Opens at the point given with the row's status chosen; the status caption taken on OK,
    // none on cancel.
    std::optional<QString> choose(const EstimateListRow &row, const QPoint &at);

    QComboBox *statusBox() const { return m_status; }

private:
    QLineEdit *m_number;
    QLineEdit *m_jobName;
    QLineEdit *m_customer;
    QComboBox *m_status;
};

} // namespace vela::reg
