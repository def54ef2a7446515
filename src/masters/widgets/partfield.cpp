/*
 * Edits one part code beside its read-only name, and a double-click on either box picks the part
 * from a ReferenceList filled from Masters::parts(). Typing in the code box looks the name up
 * again and emits partChanged. setBui sets the code from the program and refreshes the name
 * without emitting, while choose sets the code through setBui and then emits itself.
 */
#include "partfield.h"

#include "referencelist.h"

#include "masters/masters.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace vela::masters {

PartField::PartField(Masters &masters, QWidget *parent)
    : QWidget(parent)
    , m_masters(masters)
    , m_code(new QLineEdit(this))
    , m_name(new QLineEdit(this))
    , m_list(new ReferenceList(this))
{
    m_code->setObjectName(QStringLiteral("E_CNT1"));
    m_code->setMaximumWidth(64);
    // Only up to four digits can be typed, so bui() reads at most 9999.
    m_code->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_code));
    m_name->setObjectName(QStringLiteral("E_DAI_NAME"));
    m_name->setReadOnly(true);
    const QString hint = QStringLiteral("ダブルクリックで区分を選びます。");
    for (QLineEdit *e : {m_code, m_name}) {
        e->setToolTip(hint);
        e->installEventFilter(this);
    }
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_code);
    layout->addWidget(m_name, 1);
    // textEdited fires only on user typing, not on setText, which is why setBui stays silent.
    connect(m_code, &QLineEdit::textEdited, this, [this] {
        showName();
        emit partChanged();
    });
}

qint64 PartField::bui() const
{
    // Empty or unparsable text gives 0; for example "" gives 0 and "0012" gives 12.
    return m_code->text().toLongLong();
}

void PartField::setBui(qint64 bui)
{
    m_code->setText(bui > 0 ? QString::number(bui) : QString());
    showName();
}

void PartField::choose()
{
    const auto parts = m_masters.parts();
    if (!parts)
        return;
    std::vector<ReferenceList::Entry> entries;
    for (const Part &p : *parts)
        entries.push_back({p.bui, p.name});
    const auto chosen = m_list->pick(entries, this);
    if (!chosen)
        return;
    setBui(chosen->code);
    emit partChanged();
}

void PartField::showName()
{
    const qint64 code = bui();
    m_name->setText(code > 0 ? m_masters.partName(code) : QString());
}

bool PartField::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_code || watched == m_name)) {
        choose();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vela::masters
