/*
 * Builds the 見積検索 dialog: a search panel above four tabs, the registered estimates and three
 * levels of their lines, all read through an EstimateRegister built on the connection. A search or
 * a sort fills m_rows and the 見積書 grid. Moving to a line tab reads that level for the current
 * estimate, each lower level keyed by the current line of the tab above it. Taking a row sets
 * m_choice, and in reference mode m_chosenLines, then accepts the dialog, and the caller reads
 * them back. An application-wide event filter, installed only while the dialog is shown, swaps 読込
 * for 見積削除 while Shift is held and turns Enter in a grid into choosing its row.
 */
#include "estimatelistwindow.h"

#include "estimatesearchpanel.h"
#include "estimatestatusdialog.h"
#include "listgrid.h"
#include "registeredlinestab.h"

#include "tools/dates.h"
#include "tools/numberformat.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vela::reg {

namespace {

// Shared sample text of the long name columns (customer, job name, place).
const QString nameSample = QStringLiteral("あいうえおあいうえおあいうえおあ");

// The 見積書 tab's columns.
const std::vector<ListColumn> &listColumns()
{
    // Each entry gives the database field, the heading, a sample text and a flag that is true only
    // for the number, amount and branch-code columns. The order must match the texts reread builds
    // for each row, and sortBy uses a clicked section number directly as an index into this list.
    static const std::vector<ListColumn> columns = {
            {"M_NO", QStringLiteral("見積番号"), QStringLiteral(" 見積番号 "), true},
            {"E_DATE03", QStringLiteral("見積日付"), QStringLiteral("見積日付 "), false},
            {"NAME01", QStringLiteral("得意先名"), nameSample, false},
            {"NAME02", QStringLiteral("工事名称"), nameSample, false},
            {"KIN_04", QStringLiteral("税込見積金額"), amountSample(), true},
            {"KIN_MITU", QStringLiteral("見積金額"), amountSample(), true},
            {"KIN_05", QStringLiteral("実行予算"), amountSample(), true},
            {"KIN_ARARI", QStringLiteral("粗利益"), amountSample(), true},
            {"NAME08", QStringLiteral("見積担当"), QStringLiteral(" 見積担 当"), false},
            {"NAME07", QStringLiteral("営業担当"), QStringLiteral(" 見積担 当"), false},
            {"JU_BAN", QStringLiteral("工事番号"), QStringLiteral(" 工事番号 "), false},
            {"KU_NAME", QStringLiteral("区分"), QStringLiteral("営業中"), false},
            {"CD_SITEN", QStringLiteral("店CD"), QStringLiteral("営99"), true},
            {"NAME03", QStringLiteral("工事場所"), nameSample, false},
            {"E_DATE01", QStringLiteral("発行日"), QStringLiteral("見積日付 "), false},
            {"E_DATE02", QStringLiteral("修正日"), QStringLiteral("見積日付 "), false},
    };
    return columns;
}

// Whole-number pattern for the amount columns; the profit column uses its own pattern with
// decimals in reread.
QString headerAmount(qint64 value)
{
    return tools::formatNumber(double(value), u"#,###");
}

// A null or invalid date shows as an empty cell.
QString listDate(const QDate &date)
{
    return date.isValid() ? tools::formatDateTime(QDateTime(date, QTime(0, 0)), u"yy/mm/dd")
                          : QString();
}

} // namespace

// m_panel is built in the initializer list with a lambda that calls m_register. m_register is
// declared before m_panel, so it is already constructed, and the lambda runs only later, when the
// panel asks for a branch name.
EstimateListWindow::EstimateListWindow(db::Connection &estimate,
                                       base::Messages &messages,
                                       const tools::Clock &clock,
                                       QWidget *parent)
    : QDialog(parent)
    , m_register(estimate, messages, clock)
    , m_messages(messages)
    , m_clock(clock)
    , m_panel(new EstimateSearchPanel([this](qint64 code) { return m_register.branchName(code); },
                                      this))
{
    setObjectName(QStringLiteral("TFORM_MITU_SEL"));
    setWindowTitle(QStringLiteral("見積検索"));
    setWindowState(Qt::WindowMaximized);

    // The estimates and the three line tabs.
    m_tabs = new QTabWidget(this);
    m_estimates = newListGrid(listColumns(), this);
    // One estimate at a time, because currentRow reads the single current row.
    m_estimates->setSelectionMode(QAbstractItemView::SingleSelection);
    // Clickable sections feed sortBy with the index of the clicked column.
    m_estimates->horizontalHeader()->setSectionsClickable(true);
    m_tabs->addTab(m_estimates, QStringLiteral("見積書"));
    const QStringList lineTabs
            = {QStringLiteral("集計表"), QStringLiteral("内訳書"), QStringLiteral("明細書")};
    // m_lineTabs[i] holds the tab for Tab value i + 1; linesTab subtracts one to match.
    for (int i = 0; i < 3; ++i) {
        m_lineTabs[size_t(i)] = new RegisteredLinesTab(this);
        m_tabs->addTab(m_lineTabs[size_t(i)], lineTabs[i]);
    }

    // The buttons. 読　込 gives way to 見積削除 while Shift is held on the 見積書 tab.
    const auto button = [this](const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *searchButton = button(QStringLiteral("検索絞込"));
    m_load = button(QStringLiteral("読　込"));
    // 見積削除 and 全選択取込 start hidden; setDeleteShown, setReferenceMode and tabShown show them.
    m_delete = button(QStringLiteral("見積削除"));
    m_delete->hide();
    m_template = button(QStringLiteral("テンプレート読込"));
    m_takeAll = button(QStringLiteral("全選択取込"));
    m_takeAll->hide();
    QPushButton *status = button(QStringLiteral("区分変更"));
    QPushButton *resetButton = button(QStringLiteral("リセット"));
    QPushButton *cancel = button(QStringLiteral("キャンセル"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {searchButton, m_load, m_delete, m_template, m_takeAll, status})
        buttons->addWidget(b);
    QPushButton *printEstimate = button(QStringLiteral("見積印刷"));
    printEstimate->setObjectName(QStringLiteral("BT_MITU_PRINT"));
    printEstimate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    printEstimate->setToolTip(
            QStringLiteral("選択中の見積の見積書・実行予算書を印刷します。（Ctrl+P）"));
    QPushButton *printList = button(QStringLiteral("一覧表印刷"));
    printList->setObjectName(QStringLiteral("BT_LIST_PRINT"));
    printList->setToolTip(QStringLiteral("表示中の見積の一覧表を印刷します。"));
    QPushButton *fileOutput = button(QStringLiteral("ファイル出力"));
    fileOutput->setObjectName(QStringLiteral("SB_FILE_OUT"));
    fileOutput->setToolTip(QStringLiteral("表示中の一覧をＣＳＶファイルに出力します。"));
    for (QPushButton *b : {printEstimate, printList, fileOutput})
        buttons->addWidget(b);
    buttons->addStretch();
    QPushButton *help = button(QStringLiteral("ヘルプ"));
    help->setObjectName(QStringLiteral("SB_HELP"));
    help->setToolTip(QStringLiteral("操作マニュアルを開きます。"));
    buttons->addWidget(help);
    buttons->addWidget(resetButton);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    m_statusDialog = new EstimateStatusDialog(this);

    connect(searchButton, &QPushButton::clicked, this, &EstimateListWindow::search);
    // 読込 and テンプレート読込 differ only in the LoadMode given to take; in reference mode the mode is not
    // used, since takeLines always records a normal load.
    connect(m_load, &QPushButton::clicked, this, [this] { take(LoadMode::Normal); });
    connect(m_template, &QPushButton::clicked, this, [this] { take(LoadMode::Template); });
    connect(m_takeAll, &QPushButton::clicked, this, &EstimateListWindow::takeAll);
    connect(m_delete, &QPushButton::clicked, this, &EstimateListWindow::deleteEstimate);
    connect(status, &QPushButton::clicked, this, &EstimateListWindow::changeStatus);
    connect(resetButton, &QPushButton::clicked, this, &EstimateListWindow::reset);
    // Nothing is emitted when no estimate is current.
    connect(printEstimate, &QPushButton::clicked, this, [this] {
        if (const EstimateListRow *shown = currentRow())
            emit estimatePrintRequested(shown->number);
    });
    connect(printList, &QPushButton::clicked, this, &EstimateListWindow::listPrintRequested);
    connect(fileOutput, &QPushButton::clicked, this, &EstimateListWindow::requestFileOutput);
    connect(help, &QPushButton::clicked, this, &EstimateListWindow::helpRequested);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_tabs, &QTabWidget::currentChanged, this, &EstimateListWindow::tabShown);
    connect(m_estimates->horizontalHeader(),
            &QHeaderView::sectionClicked,
            this,
            &EstimateListWindow::sortBy);
    // Double-click here and Enter in eventFilter both go through rowChosen.
    connect(m_estimates, &QTableWidget::cellDoubleClicked, this, [this] {
        rowChosen(m_estimates);
    });
    for (RegisteredLinesTab *tab : m_lineTabs)
        connect(tab->table(), &QTableWidget::cellDoubleClicked, this, [this, tab] {
            rowChosen(tab->table());
        });

    // Fitted once here; setGridFont fits the columns again after a font change.
    fitColumns();
}

void EstimateListWindow::setReferenceMode(bool on)
{
    // May be called between showings, so the take-all button is recomputed from the tab currently
    // shown.
    m_reference = on;
    m_takeAll->setVisible(m_reference && m_tabs->currentIndex() != Estimates);
}

QTableWidget *EstimateListWindow::lineTable(Tab tab) const
{
    // The 見積書 tab has no line table, so it yields null.
    return tab == Estimates ? nullptr : linesTab(tab)->table();
}

void EstimateListWindow::setGridFont(const QFont &font)
{
    m_estimates->setFont(font);
    for (RegisteredLinesTab *tab : m_lineTabs)
        tab->table()->setFont(font);
    // Column widths depend on the font, so they are refitted after it changes.
    fitColumns();
}

void EstimateListWindow::fitColumns()
{
    fitListGrid(m_estimates, listColumns());
    for (RegisteredLinesTab *tab : m_lineTabs)
        tab->fitColumns();
}

void EstimateListWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window;
    // only a show requested by the program resets the dialog and searches.
    if (event->spontaneous())
        return;
    // Every showing starts afresh: nothing taken, the estimates tab, a year back from the
    // first of the month.
    m_choice = {};
    m_chosenLines.clear();
    m_tabs->setCurrentIndex(Estimates);
    tabShown(Estimates);
    // 365 days back and then the 1st of that month lands on the first day of about the same month
    // a year earlier, so the range covers that whole month plus the year since.
    const QDate yearAgo = m_clock.today().addDays(-365);
    m_panel->setToday(m_clock.today());
    m_panel->startFrom(QDate(yearAgo.year(), yearAgo.month(), 1));
    // Shift is watched wherever the focus is in the window.
    qApp->installEventFilter(this);
    search();
}

void EstimateListWindow::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    // Shift may still be held when the dialog closes, so 見積削除 is put away here rather than waiting
    // for a release the filter will no longer see.
    setDeleteShown(false);
    QDialog::hideEvent(event);
}

void EstimateListWindow::search()
{
    m_search = m_panel->search();
    // A new search drops any column sort, so results come back in the register's default order;
    // m_descending is kept, so the next header click still flips it.
    m_sorting.reset();
    reread();
}

bool EstimateListWindow::previewWanted() const
{
    return m_panel->preview()->isChecked();
}

void EstimateListWindow::sortBy(int column)
{
    // The direction flag handed to Sorting flips on every click, whichever column was clicked
    // before.
    m_descending = !m_descending;
    // The panel is read again, so a sort also applies any edits made to the fields since the last
    // search.
    m_search = m_panel->search();
    m_sorting = Sorting{QLatin1String(listColumns()[size_t(column)].field), m_descending};
    reread();
}

bool EstimateListWindow::reread(int row)
{
    // When the register returns an empty optional, m_rows and the grid keep the previous list and
    // false is returned.
    std::optional<std::vector<EstimateListRow>> rows = m_register.search(m_search, m_sorting);
    if (!rows)
        return false;
    m_rows = std::move(*rows);
    std::vector<QStringList> texts;
    for (const EstimateListRow &r : m_rows)
        texts.push_back({QString::number(r.number),
                         listDate(r.estimateDate),
                         r.customer,
                         r.jobName,
                         headerAmount(r.totalWithTax),
                         headerAmount(r.estimate),
                         headerAmount(r.budget),
                         tools::formatNumber(double(r.profit), u"#,###.##"),
                         r.estimator,
                         r.salesStaff,
                         r.jobNumber,
                         r.status,
                         r.branch ? QString::number(*r.branch) : QString(),
                         r.place,
                         listDate(r.issueDate),
                         listDate(r.changedDate)});
    // Delete and status change pass their old position as `row`, so the selection stays where the
    // edited estimate was.
    fillListGrid(m_estimates, listColumns(), texts, row);
    // A line tab in view is refreshed for whatever row is now current.
    if (m_tabs->currentIndex() != Estimates)
        tabShown(m_tabs->currentIndex());
    return true;
}

const EstimateListRow *EstimateListWindow::currentRow() const
{
    const int row = m_estimates->currentRow();
    // An empty list or no selection gives null, and every caller checks for it.
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    // Points into m_rows, so it dangles once reread replaces the list; deleteEstimate and
    // changeStatus copy the number first.
    return &m_rows[size_t(row)];
}

void EstimateListWindow::tabShown(int index)
{
    m_takeAll->setVisible(m_reference && index != Estimates);
    // Leaving the 見積書 tab hides 見積削除 even while Shift is held, since deleting applies only there.
    if (index != Estimates)
        setDeleteShown(false);
    if (index == Estimates) {
        // Going back to the estimates empties all line tabs, so readLines refills the upper levels
        // for whichever estimate is chosen next.
        for (RegisteredLinesTab *tab : m_lineTabs)
            tab->clear();
        return;
    }
    readLines(Tab(index));
}

void EstimateListWindow::readLines(Tab tab)
{
    // A lower tab shown first still needs the row above it.
    if (tab != Summary && linesTab(Tab(tab - 1))->isEmpty())
        readLines(Tab(tab - 1));
    const EstimateListRow *estimate = currentRow();
    const sheet::Line *parent = tab == Summary ? nullptr : linesTab(Tab(tab - 1))->currentLine();
    // Key of what is shown, for example estimate 1234 under a line with l = 3 and m = 0 gives
    // "1234/3/0"; it is empty when no estimate is current.
    const QString shownFor = estimate ? QStringLiteral("%1/%2/%3")
                                                .arg(estimate->number)
                                                .arg(parent ? parent->key.l : 0)
                                                .arg(parent ? parent->key.m : 0)
                                      : QString();
    std::vector<sheet::Line> lines;
    // Below the summary nothing is read until a parent line is current, and a failed read shows an
    // empty tab.
    if (estimate && (tab == Summary || parent))
        lines = m_register
                        .lines(estimate->number,
                               sheet::Level(tab),
                               parent ? parent->key.l : 0,
                               parent ? parent->key.m : 0)
                        .value_or(std::vector<sheet::Line>{});
    linesTab(tab)->showLines(std::move(lines), shownFor);
    showLineCaption(tab);
}

void EstimateListWindow::showLineCaption(Tab tab)
{
    const EstimateListRow *estimate = currentRow();
    QString caption;
    if (estimate)
        caption = QStringLiteral("得意先名：") + estimate->customer
                  + QStringLiteral("　　工事名称：") + estimate->jobName;
    const auto name = [this](Tab upper) {
        const sheet::Line *line = linesTab(upper)->currentLine();
        return line ? line->name01.value_or(QString()) : QString();
    };
    // Each lower tab adds the name of the current line of every tab above it.
    if (tab != Summary)
        caption += QStringLiteral("　　集計表：") + name(Summary);
    if (tab == Detail)
        caption += QStringLiteral("　　内訳書：") + name(Breakdown);
    linesTab(tab)->setCaption(caption);
}

void EstimateListWindow::take(LoadMode mode)
{
    const EstimateListRow *row = currentRow();
    if (!row)
        return;
    if (m_reference) {
        const int tab = m_tabs->currentIndex();
        // In reference mode 読込 on the estimate list only opens 集計表; the dialog is accepted only
        // when lines are taken.
        if (tab == Estimates)
            m_tabs->setCurrentIndex(Summary);
        else
            takeLines(Tab(tab));
        return;
    }
    // The dialog closes with the choice, and the caller reads it through choice().
    m_choice = estimateChoice(*row, mode);
    accept();
}

void EstimateListWindow::takeAll()
{
    const int tab = m_tabs->currentIndex();
    if (tab == Estimates)
        return;
    // Selecting every row first makes chosenLines return the whole tab.
    linesTab(Tab(tab))->table()->selectAll();
    takeLines(Tab(tab));
}

void EstimateListWindow::takeLines(Tab tab)
{
    std::vector<sheet::Line> chosen = linesTab(tab)->chosenLines();
    // With nothing selected the dialog stays open and the previous choice is kept.
    if (chosen.empty())
        return;
    // The lines pass through referenceLines before they are stored for the paste; the estimate is
    // recorded too, always as a normal load.
    m_chosenLines = referenceLines(std::move(chosen));
    if (const EstimateListRow *estimate = currentRow())
        m_choice = estimateChoice(*estimate, LoadMode::Normal);
    accept();
}

void EstimateListWindow::rowChosen(QTableWidget *grid)
{
    if (!m_reference) {
        // Outside reference mode a double-click or Enter on any grid loads the current estimate.
        take(LoadMode::Normal);
        return;
    }
    if (grid == m_estimates) {
        m_tabs->setCurrentIndex(Summary);
        return;
    }
    // Any grid other than the two upper line tables counts as 明細書.
    const Tab tab = grid == lineTable(Summary)     ? Summary
                    : grid == lineTable(Breakdown) ? Breakdown
                                                   : Detail;
    // A summary or breakdown row with lines under it (account above 900) opens them; any other
    // row is taken.
    const sheet::Line *line = linesTab(tab)->currentLine();
    // Setting tab + 1 runs tabShown, which reads the level below under this line.
    if (tab != Detail && line && line->kamoku.value_or(0) > 900)
        m_tabs->setCurrentIndex(tab + 1);
    else
        takeLines(tab);
}

void EstimateListWindow::deleteEstimate()
{
    if (m_tabs->currentIndex() != Estimates)
        return;
    const EstimateListRow *row = currentRow();
    if (!row)
        return;
    // Position and number are copied before the question because reread replaces m_rows and would
    // leave `row` dangling.
    const int position = m_estimates->currentRow();
    const qint64 number = row->number;
    if (!m_messages.ask(QString::number(number) + QStringLiteral(" 指定の見積書を削除しますか？")))
        return;
    // The list is reread only when markDeleted succeeds, and the selection returns to the same
    // position.
    if (m_register.markDeleted(number))
        reread(position);
}

void EstimateListWindow::changeStatus()
{
    const EstimateListRow *row = currentRow();
    if (!row)
        return;
    const int position = m_estimates->currentRow();
    const qint64 number = row->number;
    // The dialog gets the row and this window's position; when it returns nothing, nothing
    // changes.
    const auto status = m_statusDialog->choose(*row, pos());
    if (status && m_register.changeStatus(number, *status))
        reread(position);
}

void EstimateListWindow::reset()
{
    // Every field is emptied, including the dates, which become 0 in the search that follows.
    m_panel->clear();
    search();
}

void EstimateListWindow::setDeleteShown(bool shown)
{
    // Shift on a line tab never shows 見積削除, and 読込 is shown whenever 見積削除 is not, so one of the
    // two is visible at a time.
    shown = shown && m_tabs->currentIndex() == Estimates;
    m_delete->setVisible(shown);
    m_load->setVisible(!shown);
}

bool EstimateListWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    // Events of other windows pass through untouched, since the filter is installed on the whole
    // application.
    if (!w || (w != this && !isAncestorOf(w)))
        return QDialog::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // Only key events matter; returning false lets every other event reach its widget.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Shift) {
        // A press shows 見積削除 and a release restores 読込; the key is not consumed.
        setDeleteShown(type == QEvent::KeyPress);
        return false;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter in any grid of this window chooses its row and is consumed there.
    if (auto *grid = qobject_cast<QTableWidget *>(w); grid && enter && type == QEvent::KeyPress) {
        rowChosen(grid);
        return true;
    }
    return false;
}

void EstimateListWindow::requestFileOutput()
{
    const int tab = m_tabs->currentIndex();
    if (tab == Estimates) {
        // The estimate list is proposed as 見積一覧, and a line tab as 見積 followed by the estimate
        // number and the tab title, with the number left empty when no estimate is current.
        emit fileOutputRequested(*m_estimates, QStringLiteral("見積一覧"));
        return;
    }
    const EstimateListRow *row = currentRow();
    emit fileOutputRequested(
            *linesTab(Tab(tab))->table(),
            QStringLiteral("見積 %1 %2")
                    .arg(row ? QString::number(row->number) : QString(), m_tabs->tabText(tab)));
}

} // namespace vela::reg
