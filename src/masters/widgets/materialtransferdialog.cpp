/*
 * Asks which middle work type the shown sheet's lines go to, and whether they replace its
 * materials or are added to them. ask() presets the code and name through preset(), runs the
 * dialog modally and returns choice() only on OK. Both fields are read-only; a double-click on
 * either calls choose(), which lists every middle work type.
 */
#include "materialtransferdialog.h"

#include "dialogbuttons.h"
#include "worktypelist.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vela::masters {

MaterialTransferDialog::MaterialTransferDialog(Masters &masters, QWidget *parent)
    : QDialog(parent)
    , m_masters(masters)
    , m_kousyu(new QLineEdit(this))
    , m_name(new QLineEdit(this))
    , m_replace(new QRadioButton(QStringLiteral("指定工種の登録済み部材を削除して入替します。"),
                                 this))
    , m_add(new QRadioButton(QStringLiteral("指定工種の登録済み部材に追加登録します。"), this))
    , m_chooser(new WorkTypeList(WorkTypeList::Columns::CodeAndName, this))
{
    setObjectName(QStringLiteral("Tbu_tensou"));
    setWindowTitle(QStringLiteral("部材転送"));
    m_kousyu->setObjectName(QStringLiteral("E_KOUSYU"));
    m_name->setObjectName(QStringLiteral("E_KOUSYU_NAME"));
    for (QLineEdit *f : {m_kousyu, m_name}) {
        f->setReadOnly(true);
        f->setToolTip(QStringLiteral("ダブルクリックで工種を選びます。"));
        f->installEventFilter(this);
    }
    // Wide enough for six digits plus padding.
    m_kousyu->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("999999")) + 16);
    m_replace->setObjectName(QStringLiteral("RadioButton0"));
    m_add->setObjectName(QStringLiteral("RadioButton1"));
    // ask() and preset() leave the radio buttons as they are, so a reused dialog keeps the last
    // mode chosen.
    m_replace->setChecked(true);

    auto *kousyu = new QHBoxLayout;
    kousyu->addWidget(new QLabel(QStringLiteral("工種"), this));
    kousyu->addWidget(m_kousyu);
    kousyu->addWidget(m_name, 1);
    auto *mode = new QGroupBox(QStringLiteral("登録方法"), this);
    mode->setObjectName(QStringLiteral("RadioGroup1"));
    auto *modeLayout = new QVBoxLayout(mode);
    modeLayout->addWidget(m_replace);
    modeLayout->addWidget(m_add);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
            new QLabel(QStringLiteral("表示中の部材を全て部材マスターに登録します。"), this));
    layout->addLayout(kousyu);
    layout->addWidget(mode);
    layout->addWidget(okCancelButtons(this));
    resize(520, sizeHint().height());
}

void MaterialTransferDialog::preset(qint64 kousyu)
{
    // The code is shown only when its middle name is found. A value of 0 or an unknown code leaves
    // both fields blank, and choice() then gives kousyu 0.
    const QString name = kousyu > 0
                                 ? m_masters.workTypeNames(largeOf(kousyu), middleOf(kousyu)).second
                                 : QString();
    const bool known = !name.isEmpty();
    m_kousyu->setText(known ? QString::number(kousyu) : QString());
    m_name->setText(name);
}

std::optional<MaterialTransferDialog::Choice> MaterialTransferDialog::ask(qint64 kousyu)
{
    preset(kousyu);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return choice();
}

MaterialTransferDialog::Choice MaterialTransferDialog::choice() const
{
    // A blank code field reads as 0. The mode is Add only when its button is checked, and Replace
    // otherwise.
    return {m_kousyu->text().toLongLong(),
            m_name->text(),
            m_add->isChecked() ? TransferMode::Add : TransferMode::Replace};
}

void MaterialTransferDialog::choose()
{
    const auto entries = m_masters.kousyuList(KousyuList::AllMiddle);
    if (!entries)
        return;
    // The current code preselects its entry; a cancelled pick changes nothing.
    if (const auto chosen = m_chooser->pick(*entries, m_kousyu->text().toLongLong())) {
        m_kousyu->setText(QString::number(chosen->kousyu));
        m_name->setText(chosen->name);
    }
}

bool MaterialTransferDialog::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_kousyu || watched == m_name)
        && event->type() == QEvent::MouseButtonDblClick) {
        choose();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vela::masters
