#include "calendarpicker.h"

#include "dialogbuttons.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace vela::masters {

CalendarPicker::CalendarPicker(QWidget *parent)
    : QDialog(parent)
    , m_calendar(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("TF_CRENDER"));
    setWindowTitle(QStringLiteral("カレンダー"));
    auto *buttons = okCancelButtons(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    layout->addWidget(buttons);
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

std::optional<QDate> CalendarPicker::pick(const QDate &start)
{
    m_calendar->setSelectedDate(start);
    m_calendar->setFocus();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_calendar->selectedDate();
}

} // namespace vela::masters
