/*
 * A dialog around a QCalendarWidget: pick() selects the start day and runs the dialog modally, and
 * activating a day or pressing OK accepts it. The constructor also sets a Japanese locale and
 * moves the year before the month in the navigation bar.
 */
#include "calendarpicker.h"

#include "dialogbuttons.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QToolButton>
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

    // Japanese whatever the system's locale: "2026年10月" above weeks from Sunday.
    m_calendar->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    // These are the names of Qt's own calendar child widgets; when any of them is not found, the
    // bar keeps Qt's layout.
    auto *year = m_calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
    auto *month = m_calendar->findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
    auto *yearEdit = m_calendar->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
    auto *bar = year ? qobject_cast<QBoxLayout *>(year->parentWidget()->layout()) : nullptr;
    if (bar && month && yearEdit) {
        bar->removeWidget(year);
        bar->removeWidget(yearEdit);
        // The year spin box and then the year button go just before the month button, giving
        // year-then-month order.
        bar->insertWidget(bar->indexOf(month), yearEdit);
        bar->insertWidget(bar->indexOf(yearEdit), year);
        yearEdit->setSuffix(QStringLiteral("年"));
        // The year button shows the year number followed by 年 and is rewritten whenever the shown
        // page changes.
        const auto showYear = [this, year](int y) {
            year->setText(QString::number(y) + QStringLiteral("年"));
        };
        connect(m_calendar, &QCalendarWidget::currentPageChanged, year, showYear);
        showYear(m_calendar->yearShown());
    }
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
