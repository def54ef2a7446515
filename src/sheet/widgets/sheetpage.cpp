/*
 * Builds one sheet page: a strip of page buttons, parent-row fields and estimate totals, the grid
 * below it, and the sheet's own totals under the grid. The level decides which buttons and parent
 * fields exist. WorkingSheets drives the page: its sheetReloaded signal refreshes the totals of
 * the matching level, and the page buttons and the parent-field chooser call back into it to move
 * between sheets. Writing the estimate and budget copies recomputes profit and rate through
 * textChanged. setCostsShown hides the budget-side widgets and rebuilds the totals text.
 */
#include "sheetpage.h"

#include "masters/widgets/worktypelist.h"

#include "sheet/cover.h"
#include "sheet/lineediting.h"

#include "tools/numberformat.h"
#include "tools/widgets/fieldwidths.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vela::sheet {

// Set below as the shortcut of the down button, which only the summary and breakdown pages have.
QKeySequence pageDownKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Down);
}

// Set below as the shortcut of every page's up button.
QKeySequence pageUpKey()
{
    return QKeySequence(Qt::CTRL | Qt::Key_Up);
}

namespace {
// Whole yen grouped by thousands, e.g. 1234567 shows as 1,234,567.
QString yen(qint64 value)
{
    return tools::formatNumber(double(value), u"#,###");
}

// With costs hidden only the estimate is shown. Otherwise profit is estimate minus budget, and
// rate is profit over estimate in percent to two decimals, e.g. 1,000,000 and 850,000 give 150,000
// and 15.00%. A zero estimate leaves the rate blank rather than dividing by zero.
QString totalsText(qint64 estimate, qint64 budget, bool costsShown)
{
    if (!costsShown)
        return QStringLiteral("見積金額 %1").arg(amountText(estimate));
    const qint64 profit = estimate - budget;
    const QString rate
            = estimate != 0
                      ? tools::formatNumber(double(profit) / double(estimate) * 100, u"#,##0.00")
                                + u'%'
                      : QString();
    return QStringLiteral("見積金額 %1　実行予算 %2　粗利 %3　利益率 %4")
            .arg(yen(estimate), yen(budget), yen(profit), rate);
}
} // namespace

SheetPage::SheetPage(WorkingSheets &sheets,
                     Level level,
                     tools::CalculatorWindow &calculator,
                     QWidget *parent)
    : QWidget(parent)
    , m_sheets(sheets)
    , m_level(level)
    , m_view(new SheetView(sheets, level, calculator, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *strip = new QWidget(this);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);

    // The buttons never take focus, so clicking one leaves the keyboard focus where it was.
    const auto button = [&](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, strip);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus);
        stripLayout->addWidget(b);
        return b;
    };
    // The detail page gets no down button, so m_down stays null there; the summary page gets no
    // parent fields.
    switch (level) {
    case Level::Summary:
        m_up = button(QStringLiteral("SB_UP1"), QStringLiteral("↑表　題"));
        m_down = button(QStringLiteral("SB_DOWN1"), QStringLiteral("内訳書↓"));
        break;
    case Level::Breakdown:
        m_up = button(QStringLiteral("SB_UP2"), QStringLiteral("↑集計表"));
        m_down = button(QStringLiteral("SB_DOWN2"), QStringLiteral("明細書↓"));
        m_workType = addField(QStringLiteral("E_KOUSYU2"), QStringLiteral("工種"), strip);
        break;
    case Level::Detail:
        m_up = button(QStringLiteral("SB_UP3"), QStringLiteral("↑内訳書"));
        m_workType = addField(QStringLiteral("E_KOUSYU3"), QStringLiteral("工種"), strip);
        m_breakdown = addField(QStringLiteral("E_UCHIWAKE3"), QStringLiteral("内訳"), strip);
        break;
    }
    // Every level sets m_up above, so it needs no null check, unlike m_down.
    m_up->setShortcut(pageUpKey());
    m_up->setToolTip(level == Level::Summary ? QStringLiteral("表題へ戻ります。（Ctrl+↑）")
                                             : QStringLiteral("上の表へ戻ります。（Ctrl+↑）"));
    if (m_down) {
        m_down->setShortcut(pageDownKey());
        m_down->setToolTip(QStringLiteral("選択行の下の表へ移ります。（Ctrl+↓）"));
    }
    // The select-all button's name carries the level number, as the other strip names do.
    QPushButton *all = button(QStringLiteral("SB_ALL%1").arg(int(level)), QStringLiteral("全選択"));
    stripLayout->addStretch();
    // Each label and field made here goes into m_costWidgets, and the field is fixed to the width
    // of 9,999,999,999 in the current font.
    const auto amount = [&](const QString &name, const QString &caption) {
        auto *label = new QLabel(caption, strip);
        m_costWidgets.push_back(label);
        stripLayout->addWidget(label);
        auto *field = new QLineEdit(strip);
        field->setObjectName(name);
        field->setReadOnly(true);
        field->setFocusPolicy(Qt::NoFocus);
        field->setAlignment(Qt::AlignRight);
        m_widths.fix(field, [](const QFontMetrics &m) {
            return tools::fieldWidth(m, QStringLiteral("9,999,999,999"));
        });
        stripLayout->addWidget(field);
        m_costWidgets.push_back(field);
        return field;
    };
    // The estimate and budget names use the level value plus one, while profit and rate use it as
    // is: a level whose value is 1 gives E_KIN_01_2 and E_KIN_ARARI1.
    const int n = int(level);
    m_estimate = amount(QStringLiteral("E_KIN_01_%1").arg(n + 1), QStringLiteral("見積金額"));
    // The estimate total and its caption stay in every view.
    m_costWidgets.clear();
    // Only widgets pushed from here on stay in m_costWidgets, so setCostsShown hides budget,
    // profit and rate with their captions.
    m_budget = amount(QStringLiteral("E_KIN_05_%1").arg(n + 1), QStringLiteral("実行予算"));
    m_profit = amount(QStringLiteral("E_KIN_ARARI%1").arg(n), QStringLiteral("粗利益"));
    m_rate = amount(QStringLiteral("E_KIN_RITU%1").arg(n), QStringLiteral("利益率"));
    // A change to either copy recomputes its profit and rate at once.
    for (QLineEdit *copy : {m_estimate, m_budget})
        connect(copy, &QLineEdit::textChanged, this, [this] {
            // Both amounts are read back from the shown text, so showEstimateTotals only has to
            // set the texts. For example, 2,000,000 and 1,500,000 give 500,000 and 25.00%, and a
            // zero estimate blanks the rate.
            const qint64 a = amountFromText(m_estimate->text());
            const qint64 b = amountFromText(m_budget->text());
            m_profit->setText(amountText(a - b));
            m_rate->setText(
                    a != 0 ? tools::formatNumber(double(a - b) / double(a) * 100, u"#,##0.00")
                                     + u'%'
                           : QString());
        });
    layout->addWidget(strip);
    layout->addWidget(m_view, 1);
    // The sheet's own totals under its grid, with the room they need: they follow every edit,
    // where the parent row above takes them only when the sheet is confirmed.
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("L_TOTAL%1").arg(int(level)));
    m_totals->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_totals);

    // Tied to the WorkingSheets object as context, so the connection ends if that object goes
    // first.
    connect(m_up, &QPushButton::clicked, &sheets, [this] { m_sheets.goUp(); });
    if (m_down)
        connect(m_down, &QPushButton::clicked, &sheets, [this] { m_sheets.goDown(); });
    connect(all, &QPushButton::clicked, m_view, &SheetView::markAllRows);
    // Every reload is signalled, for any level; only this page's own level rebuilds its totals.
    connect(&sheets, &WorkingSheets::sheetReloaded, this, [this](Level reloaded) {
        if (reloaded == m_level)
            showTotals();
    });
}

// The caption is a plain label, not in m_costWidgets, so it stays visible. The field is at least
// as wide as 18 of the character 0x3042. The page filters its events so that a double-click opens
// the jump chooser.
QLineEdit *SheetPage::addField(const QString &objectName, const QString &caption, QWidget *strip)
{
    auto *label = new QLabel(caption, strip);
    strip->layout()->addWidget(label);
    auto *field = new QLineEdit(strip);
    field->setObjectName(objectName);
    field->setReadOnly(true);
    m_widths.atLeast(field, [](const QFontMetrics &m) {
        return m.horizontalAdvance(QString(18, QChar(0x3042)));
    });
    field->setToolTip(QStringLiteral("ダブルクリックで一覧から選択して移動します。"));
    field->installEventFilter(this);
    strip->layout()->addWidget(field);
    return field;
}

// The stored widths come from font metrics, so a new font must work them out again.
void SheetPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_widths.apply();
    QWidget::changeEvent(event);
}

// Only a double-click on one of the two parent fields is taken and consumed; every other event
// goes on to the base handler.
bool SheetPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == m_workType || watched == m_breakdown)) {
        jump(watched == m_workType);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// No entries from WorkingSheets means there is nothing to jump to. A cancelled chooser changes
// nothing.
void SheetPage::jump(bool workType)
{
    const std::optional<std::vector<JumpEntry>> entries
            = workType ? m_sheets.workTypeJumps() : m_sheets.breakdownJumps();
    if (!entries)
        return;
    // The work-type chooser lists this estimate's own work types or breakdown lines here, by
    // their numbers.
    std::vector<masters::KousyuEntry> list;
    for (const JumpEntry &e : *entries)
        list.push_back({e.code, e.name});
    masters::WorkTypeList chooser(masters::WorkTypeList::Columns::NameOnly, this);
    const auto chosen = chooser.pick(list);
    if (!chosen)
        return;
    // The chosen entry's kousyu holds the code copied from the JumpEntry above.
    if (workType)
        m_sheets.jumpToWorkType(chosen->kousyu);
    else
        m_sheets.jumpToBreakdown(chosen->kousyu);
}

// The caption before the totals is fixed on the summary page; on the detail page it is the
// breakdown caption, and on the breakdown page the work-type caption.
void SheetPage::showTotals()
{
    if (m_workType)
        m_workType->setText(m_sheets.workTypeCaption());
    if (m_breakdown)
        m_breakdown->setText(m_sheets.breakdownCaption());
    const QString sheet = m_level == Level::Summary  ? QStringLiteral("集計表")
                          : m_level == Level::Detail ? m_sheets.breakdownCaption()
                                                     : m_sheets.workTypeCaption();
    const Totals &totals = m_sheets.sheet(m_level).totals;
    m_totals->setText(sheet + QStringLiteral(" 計　")
                      + totalsText(totals.estimate, totals.budget, m_costsShown));
}

// Rebuilds the totals text, since totalsText drops budget, profit and rate when costs are hidden.
void SheetPage::setCostsShown(bool shown)
{
    m_costsShown = shown;
    for (QWidget *w : m_costWidgets)
        w->setVisible(shown);
    showTotals();
}

// Each setText fires the textChanged handler from the constructor, which fills in profit and rate.
void SheetPage::showEstimateTotals(qint64 estimate, qint64 budget)
{
    m_estimate->setText(amountText(estimate));
    m_budget->setText(amountText(budget));
}

} // namespace vela::sheet
