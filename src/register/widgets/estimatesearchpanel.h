#pragma once

#include "register/estimatelist.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vela::masters {
class CalendarPicker;
}

namespace vela::reg {

// The search panel of the estimate list: the date range, the texts, the number range, the
// branch with its name and the status filter. Up, Down and Enter move through the fields in
// their order (Enter never presses a button from here); a double click on a date field opens
// the calendar.
class EstimateSearchPanel : public QWidget
{
    Q_OBJECT
public:
    // `branchName` names the branch of a code typed into 支店ＣＤ.
    EstimateSearchPanel(std::function<QString(qint64)> branchName, QWidget *parent = nullptr);

    EstimateSearch search() const;
    // Every showing of the list starts from the first of the month a year back.
    void startFrom(const QDate &from);
    // リセット: every field emptied.
    void clear();
    // The calendar opens on today when a date field holds no date.
    void setToday(const QDate &today) { m_today = today; }

    QCheckBox *preview() const { return m_preview; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *addField(const QString &objectName, int maxLength, int widthChars);
    QLineEdit *field(const QString &objectName) const { return m_fields.value(objectName); }
    void showBranchName();
    void pickDate(QLineEdit *f);

    std::function<QString(qint64)> m_branchNameOf;
    QHash<QString, QLineEdit *> m_fields;
    QList<QLineEdit *> m_order;
    QList<QLineEdit *> m_dateFields;
    QLabel *m_branchName;
    QComboBox *m_status;
    QCheckBox *m_preview;
    masters::CalendarPicker *m_calendar;
    QDate m_today;
};

} // namespace vela::reg
