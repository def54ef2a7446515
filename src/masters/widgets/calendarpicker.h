#pragma once

#include <QDate>
#include <QDialog>

#include <optional>

class QCalendarWidget;

namespace vela::masters {

// TF_CRENDER (カレンダー): a month calendar to pick a date from. A double-click or Enter on a
// day, or OK, takes the day; Esc or Cancel take nothing.
class CalendarPicker : public QDialog
{
    Q_OBJECT
public:
    explicit CalendarPicker(QWidget *parent = nullptr);

    // Opens on the month of start with that day chosen.
    std::optional<QDate> pick(const QDate &start);
    QCalendarWidget *calendar() const { return m_calendar; }

private:
    QCalendarWidget *m_calendar;
};

} // namespace vela::masters
