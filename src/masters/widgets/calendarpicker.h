#pragma once

#include <QDate>
#include <QDialog>

#include <optional>

class QCalendarWidget;

namespace vela::sheet {

// TF_CRENDER: a month calendar to pick a date from; double-click or Enter takes the day.
class CalendarPicker : public QDialog
{
    Q_OBJECT
public:
    explicit CalendarPicker(QWidget *parent = nullptr);

    std::optional<QDate> pick(const QDate &start);
    QCalendarWidget *calendar() const { return m_calendar; }

private:
    QCalendarWidget *m_calendar;
};

} // namespace vela::sheet
