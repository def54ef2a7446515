/*
 * Builds the search fields of 見積検索 and turns them into an EstimateSearch on request. Every field
 * is made by addField, which sizes it, records it by object name for field() and appends it to
 * m_order, the order in which Up, Down and Enter move the focus. The panel filters its own fields'
 * events: a double-click on a date field opens the calendar for that side of the range, and Enter
 * never reaches a button. The branch-code field looks up its name through the function the owner
 * passes in, once editing finishes.
 */
#include "estimatesearchpanel.h"

#include "masters/widgets/calendarpicker.h"
#include "tools/dates.h"
#include "tools/widgets/rowstrip.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace vela::reg {

namespace {
// Extra pixels added to each field's computed width.
constexpr int cellPadding = 12;
}

EstimateSearchPanel::EstimateSearchPanel(std::function<QString(qint64)> branchName, QWidget *parent)
    : QWidget(parent)
    , m_branchNameOf(std::move(branchName))
{
    const auto label = [this](const QString &text) {
        return new QLabel(text, this);
    };
    const auto strip = [this](std::initializer_list<QWidget *> widgets) {
        return tools::rowStrip(this, widgets);
    };

    // Up and Down move through the fields in this order.
    QLineEdit *fromYear = addField(QStringLiteral("NEN01"), 4, 4);
    QLineEdit *fromMonth = addField(QStringLiteral("TUKI01"), 2, 2);
    QLineEdit *fromDay = addField(QStringLiteral("HI01"), 2, 2);
    QLineEdit *toYear = addField(QStringLiteral("NEN02"), 4, 4);
    QLineEdit *toMonth = addField(QStringLiteral("TUKI02"), 2, 2);
    QLineEdit *toDay = addField(QStringLiteral("HI02"), 2, 2);
    // The six date fields, the only ones that open the calendar on double-click.
    m_dateFields = {fromYear, fromMonth, fromDay, toYear, toMonth, toDay};
    for (QLineEdit *f : std::as_const(m_dateFields)) {
        f->setAlignment(Qt::AlignRight);
        f->setToolTip(QStringLiteral("ダブルクリックでカレンダーから選択します。"));
    }
    // Maximum length, then shown width in characters: the text fields take up to 80 characters but
    // show 16 or 8.
    QLineEdit *jobName = addField(QStringLiteral("E_KOUJI_NAME"), 80, 16);
    QLineEdit *customer = addField(QStringLiteral("E_TOKUISAKI"), 80, 16);
    QLineEdit *estimator = addField(QStringLiteral("E_SEKISAN"), 80, 8);
    QLineEdit *salesStaff = addField(QStringLiteral("E_EIGYOU"), 80, 8);
    QLineEdit *jobNumber = addField(QStringLiteral("E_JU_BAN"), 20, 8);
    QLineEdit *numberFrom = addField(QStringLiteral("MITU_NO1"), 9, 5);
    QLineEdit *numberTo = addField(QStringLiteral("MITU_NO2"), 9, 5);
    QLineEdit *branch = addField(QStringLiteral("E_KUBUN11"), 4, 3);
    QLineEdit *place = addField(QStringLiteral("E_BASYO"), 80, 16);
    for (QLineEdit *f : {numberFrom, numberTo, branch})
        f->setAlignment(Qt::AlignRight);
    m_branchName = new QLabel(this);
    // Wide enough for eight of the wide sample character, so a branch name fits once it is looked
    // up.
    m_branchName->setMinimumWidth(fontMetrics().horizontalAdvance(QString(8, QChar(0x3042))));
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("ComboBox1"));
    m_status->addItems(statusFilters());
    // Print preview for the list's print buttons.
    m_preview = new QCheckBox(QStringLiteral("プレビュー"), this);
    m_calendar = new masters::CalendarPicker(this);

    auto *panel = new QGridLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(label(QStringLiteral("見積日付")), 0, 0);
    panel->addWidget(strip({fromYear,
                            label(QStringLiteral("年")),
                            fromMonth,
                            label(QStringLiteral("月")),
                            fromDay,
                            label(QStringLiteral("日～")),
                            toYear,
                            label(QStringLiteral("年")),
                            toMonth,
                            label(QStringLiteral("月")),
                            toDay,
                            label(QStringLiteral("日迄"))}),
                     0,
                     1);
    panel->addWidget(label(QStringLiteral("工事名称")), 0, 2);
    panel->addWidget(jobName, 0, 3);
    panel->addWidget(label(QStringLiteral("得意先名")), 0, 4);
    panel->addWidget(customer, 0, 5);
    panel->addWidget(label(QStringLiteral("見積担当")), 1, 0);
    panel->addWidget(strip({estimator,
                            label(QStringLiteral("営業担当")),
                            salesStaff,
                            label(QStringLiteral("工事番号")),
                            jobNumber}),
                     1,
                     1);
    panel->addWidget(label(QStringLiteral("№")), 1, 2);
    panel->addWidget(strip({numberFrom, label(QStringLiteral("～")), numberTo}), 1, 3);
    panel->addWidget(label(QStringLiteral("工事場所")), 1, 4);
    panel->addWidget(place, 1, 5);
    panel->addWidget(label(QStringLiteral("支店ＣＤ")), 2, 0);
    panel->addWidget(strip({branch, m_branchName}), 2, 1);
    panel->addWidget(label(QStringLiteral("区分")), 2, 2);
    panel->addWidget(strip({m_status, m_preview}), 2, 3);
    // Column 6 is empty and takes all spare width, which keeps the fields packed to the left.
    panel->setColumnStretch(6, 1);

    // The name is looked up when editing finishes (Enter or leaving the field), not on every
    // keystroke.
    connect(branch, &QLineEdit::editingFinished, this, &EstimateSearchPanel::showBranchName);
}

QLineEdit *EstimateSearchPanel::addField(const QString &objectName, int maxLength, int widthChars)
{
    auto *f = new QLineEdit(this);
    f->setObjectName(objectName);
    f->setMaxLength(maxLength);
    // Half the width of widthChars wide characters plus half of widthChars digits plus padding,
    // the average of a wide and a narrow glyph for each character. For widthChars 4 that is half
    // of four wide characters, half of "9999" and 12 pixels.
    f->setFixedWidth(fontMetrics().horizontalAdvance(QString(widthChars, QChar(0x3042))) / 2
                     + fontMetrics().horizontalAdvance(QString(widthChars, u'9')) / 2
                     + cellPadding);
    // Installed so eventFilter sees double-clicks and keys; the order of addField calls is the
    // navigation order.
    f->installEventFilter(this);
    m_fields.insert(objectName, f);
    m_order.append(f);
    return f;
}

EstimateSearch EstimateSearchPanel::search() const
{
    const auto number = [this](const char *name) {
        // Trimmed and converted with toInt, so an empty or non-numeric date field gives 0.
        return field(QLatin1String(name))->text().trimmed().toInt();
    };
    const auto text = [this](const char *name) {
        // Text fields are passed untrimmed, and the number range and branch code stay text.
        return field(QLatin1String(name))->text();
    };
    EstimateSearch s;
    s.fromYear = number("NEN01");
    s.fromMonth = number("TUKI01");
    s.fromDay = number("HI01");
    s.toYear = number("NEN02");
    s.toMonth = number("TUKI02");
    s.toDay = number("HI02");
    s.jobName = text("E_KOUJI_NAME");
    s.customer = text("E_TOKUISAKI");
    s.salesStaff = text("E_EIGYOU");
    s.estimator = text("E_SEKISAN");
    s.numberFrom = text("MITU_NO1");
    s.numberTo = text("MITU_NO2");
    s.jobNumber = text("E_JU_BAN");
    s.branch = text("E_KUBUN11");
    s.place = text("E_BASYO");
    // The status filter is passed as the combo box's visible text.
    s.status = m_status->currentText();
    return s;
}

void EstimateSearchPanel::startFrom(const QDate &from)
{
    // Only the start date is set; the end fields keep whatever they held.
    const tools::DateFields f = tools::fieldsFromDate(from);
    field(QStringLiteral("NEN01"))->setText(f.year);
    field(QStringLiteral("TUKI01"))->setText(f.month);
    field(QStringLiteral("HI01"))->setText(f.day);
    field(QStringLiteral("TUKI01"))->setFocus();
    // The focus ends on the start year field.
    field(QStringLiteral("NEN01"))->setFocus();
}

void EstimateSearchPanel::clear()
{
    // The status combo box and the preview check box keep their state.
    for (QLineEdit *f : std::as_const(m_order))
        f->clear();
    m_branchName->clear();
}

void EstimateSearchPanel::showBranchName()
{
    const qint64 code = field(QStringLiteral("E_KUBUN11"))->text().trimmed().toLongLong();
    // A code of 0, or text that is not a number, clears the name instead of looking it up.
    m_branchName->setText(code > 0 ? m_branchNameOf(code) : QString());
}

void EstimateSearchPanel::pickDate(QLineEdit *f)
{
    // The last two characters of the object name, "01" or "02", select the start or end triple of
    // fields, so either date can be picked from any of its three fields.
    const QString n = f->objectName().right(2);
    QLineEdit *y = field(QStringLiteral("NEN") + n);
    QLineEdit *m = field(QStringLiteral("TUKI") + n);
    QLineEdit *d = field(QStringLiteral("HI") + n);
    QDate start(y->text().toInt(), m->text().toInt(), d->text().toInt());
    // Empty or impossible fields, such as month 13, make an invalid date, and the calendar then
    // opens on the day given to setToday.
    if (!start.isValid())
        start = m_today;
    const auto chosen = m_calendar->pick(start);
    // Cancelling the calendar leaves the fields unchanged.
    if (!chosen)
        return;
    const tools::DateFields picked = tools::fieldsFromDate(*chosen);
    y->setText(picked.year);
    m->setText(picked.month);
    d->setText(picked.day);
}

bool EstimateSearchPanel::eventFilter(QObject *watched, QEvent *event)
{
    auto *f = qobject_cast<QLineEdit *>(watched);
    // Events for anything but the panel's own fields go to the base filter.
    if (!f || !m_order.contains(f))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonDblClick && m_dateFields.contains(f)) {
        pickDate(f);
        // The double-click is consumed, so the edit itself never handles it.
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const qsizetype at = m_order.indexOf(f);
    // At the first field Up is left to the edit; at the last field Down passes through and Enter
    // is consumed without moving.
    if (key == Qt::Key_Up && at > 0) {
        m_order[at - 1]->setFocus();
        return true;
    }
    if ((key == Qt::Key_Down || enter) && at + 1 < m_order.size()) {
        m_order[at + 1]->setFocus();
        return true;
    }
    return enter; // Enter never presses a button from the panel
}

} // namespace vela::reg
