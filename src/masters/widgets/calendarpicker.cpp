#include "calendarpicker.h"

#include <QCalendarWidget>
#include <QVBoxLayout>

namespace vela::sheet {

CalendarPicker::CalendarPicker(QWidget *parent)
    : QDialog(parent)
    , m_calendar(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("TF_CRENDER"));
    setWindowTitle(QStringLiteral("カレンダー"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
}

std::optional<QDate> CalendarPicker::pick(const QDate &start)
{
    m_calendar->setSelectedDate(start);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_calendar->selectedDate();
}

} // namespace vela::sheet
