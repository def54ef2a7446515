/*
 * Shows one estimate list row's number, job name and customer as read-only text and lets the user
 * pick a status caption from sheet::statusCaptions(). choose() fills the fields, places the
 * dialog, runs it modally and hands back the chosen caption text, or nothing on cancel.
 */
#include "estimatestatusdialog.h"

#include "masters/widgets/dialogbuttons.h"
#include "sheet/cover.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vela::reg {

EstimateStatusDialog::EstimateStatusDialog(QWidget *parent)
    : QDialog(parent)
    , m_number(new QLineEdit(this))
    , m_jobName(new QLineEdit(this))
    , m_customer(new QLineEdit(this))
    , m_status(new QComboBox(this))
{
    setObjectName(QStringLiteral("TFORM_MITU_K_CK"));
    setWindowTitle(QStringLiteral("見積区分変更"));
    // The width of 30 copies of one full-width character in the dialog's font, so that each
    // read-only field shows a long name whole.
    const int nameWidth = fontMetrics().horizontalAdvance(QString(30, QChar(0x3042)));
    for (QLineEdit *f : {m_number, m_jobName, m_customer}) {
        f->setReadOnly(true);
        // NoFocus keeps Tab and the first focus off the read-only fields, which leaves the status
        // box as the only control in the form that takes focus.
        f->setFocusPolicy(Qt::NoFocus);
        f->setMinimumWidth(nameWidth);
    }
    m_status->addItems(sheet::statusCaptions());
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("見積番号"), m_number);
    form->addRow(QStringLiteral("工事名称"), m_jobName);
    form->addRow(QStringLiteral("請負先名"), m_customer);
    form->addRow(QStringLiteral("見積区分"), m_status);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(masters::okCancelButtons(this));
}

std::optional<QString> EstimateStatusDialog::choose(const EstimateListRow &row, const QPoint &at)
{
    m_number->setText(QString::number(row.number));
    m_jobName->setText(row.jobName);
    m_customer->setText(row.customer);
    // indexOf gives -1 for a status that is not among the captions; std::max then selects the
    // first caption instead.
    m_status->setCurrentIndex(std::max(0, int(sheet::statusCaptions().indexOf(row.status))));
    m_status->setFocus();
    move(at);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // The caption text is returned, not its index, so a caller compares it with the same captions
    // list.
    return m_status->currentText();
}

} // namespace vela::reg
