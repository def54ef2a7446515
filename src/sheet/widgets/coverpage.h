#pragma once

#include <vector>

#include "sheet/cover.h"
#include "sheet/coverbook.h"
#include "tools/widgets/fieldwidths.h"

#include <QHash>
#include <QWidget>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vela::masters {
class BranchRegistration;
class CalendarPicker;
class CustomerPicker;
class Masters;
class MemoList;
class StaffPicker;
} // namespace vela::masters

namespace vela::sheet {

class WorkingSheets;

// The cover page (表題, TabSheet1): the texts, codes and dates of the working header and the
// money block. The money block is worked out again on every change while the cover page is the
// page shown, each figure read back from the text its field displays; a total typed into
// 合計金額 works the discount out backwards when the field is left.
class CoverPage : public QWidget
{
    Q_OBJECT
public:
    // The memo phrases, branches and tax rates come from the sheets' lookups; without them
    // the page leaves them out.
    explicit CoverPage(WorkingSheets &sheets, QWidget *parent = nullptr);

    // The fields from the working header, or a new estimate: today's date and the rate in force.
    void load();
    // A, B and N from the lines, then the money block.
    void refreshTotals();
    // 表紙確定: the fields into M_1 with A and B from the summary sheet; false when a date is
    // not a date or the database refused.
    bool confirm();
    // The header as the fields show it; none when a date names no day (after the notice).
    std::optional<CoverHeader> header();
    // The fields set from a header (after a load, a registering or 新規作成).
    void showHeader(const CoverHeader &h);
    // The issue date (発行日) as printing stamped it on the registered and the working header.
    void showIssueDate(const QDate &date);
    // The lock box without asking (back to ロック when the unlocking was declined).
    void setLocked(bool locked);
    void setWorkstationName(const QString &name) { m_workstation = name; }
    // The masters the customer, staff and branch fields pick from; without them those fields
    // open nothing.
    void setMasters(masters::Masters *masters);

    QPushButton *downButton() const { return m_down; }
    QPushButton *confirmButton() const { return m_confirm; }
    QLineEdit *field(const QString &objectName) const;
    // The face-to-face view hides the budget, the gross profit and the profit rate.
    void setCostsShown(bool shown);

signals:
    // The user changed a field or a choice of the cover page.
    void edited();
    // A and B as last shown, for the strips of the sheet pages.
    void estimateTotalsChanged(qint64 estimate, qint64 budget);
    // Whenever the number shown changes, whoever changes it: other workstations learn from the
    // editing mark who has which estimate open. Empty for an estimate without a number.
    void estimateNumberChanged(std::optional<qint64> number);
    // 編集中 chosen in the lock box of a registered estimate.
    void unlockRequested(qint64 number);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The page's parts, made in the order the Tab key visits them.
    QGroupBox *infoBox();
    QGroupBox *memoBox(const QString &title, const QList<int> &memos, int group);
    QGroupBox *moneyBox();
    void addChoicesAndButtons(QVBoxLayout *column);
    QLineEdit *addLine(const QString &objectName, int maxLength);
    // The number field's text changed, whoever changed it.
    void numberShown(const QString &text);
    bool calculating() const;
    void forward();
    void backward();
    void setFigures(const CoverFigures &f, bool includingTotal);
    void showDate(int which, const QDate &date);
    void pickMemo(QLineEdit *field);
    void pickDate(QLineEdit *field);
    void showBranchName();
    // Enter on an empty 得意先名, staff or 支店ＣＤ field, or a double-click there, opens its
    // picker; false for the other fields.
    bool openPicker(QLineEdit *field);
    void pickCustomer();
    void pickStaff(QLineEdit *name);
    void pickBranch();
    void registerBranches();
    std::optional<QDate> dateOf(int which, bool emptyIsNoDate);

    WorkingSheets &m_sheets;
    CoverBook m_book;
    // N of the lines as last read; the money block works from it on every keystroke.
    qint64 m_nonTaxable = 0;
    std::vector<QWidget *> m_costWidgets;
    // The amount a money field held when it took the focus.
    qint64 m_amountOnEntry = 0;
    QHash<QString, QLineEdit *> m_fields;
    tools::FieldWidths m_widths;
    QHash<QLineEdit *, int> m_memoGroups;
    QHash<QLineEdit *, int> m_dateFields; // 1 estimate date, 2 issue date
    QComboBox *m_status = nullptr;
    QComboBox *m_lock = nullptr;
    QComboBox *m_rounding = nullptr;
    QLabel *m_branchName = nullptr;
    QPushButton *m_down = nullptr;
    QPushButton *m_confirm = nullptr;
    masters::MemoList *m_memoList = nullptr;
    masters::CalendarPicker *m_calendar = nullptr;
    masters::Masters *m_masters = nullptr;
    masters::CustomerPicker *m_customers = nullptr;
    masters::StaffPicker *m_staff = nullptr;
    masters::BranchRegistration *m_branches = nullptr;
    QWidget *m_branchCaption = nullptr;
    QString m_workstation;
    std::optional<qint64> m_estimateNo;
    QDate m_changedDate;
    bool m_bulk = false;
};

} // namespace vela::sheet
