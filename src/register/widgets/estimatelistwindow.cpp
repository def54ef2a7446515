#include "estimatelistwindow.h"

#include "estimatestatusdialog.h"

#include "base/operation.h"
#include "db/dberror.h"
#include "masters/widgets/calendarpicker.h"
#include "sheet/cover.h"
#include "tools/dates.h"
#include "tools/numberformat.h"
#include "tools/widgets/rowstrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vela::reg {

namespace {

// The 見積書 tab's columns: field, title, and the sample text its width is fitted to.
struct ListColumn
{
    const char *field;
    QString title;
    QString sample;
    bool number;
};

const QString nameSample = QStringLiteral("あいうえおあいうえおあいうえおあ");
const QString amountSample = QStringLiteral("-999,999,999");
// Amount columns keep at least this width whatever the font.
constexpr int minimumAmountWidth = 124;
constexpr int cellPadding = 12;

const std::vector<ListColumn> &listColumns()
{
    static const std::vector<ListColumn> columns = {
            {"M_NO", QStringLiteral("見積番号"), QStringLiteral(" 見積番号 "), true},
            {"E_DATE03", QStringLiteral("見積日付"), QStringLiteral("見積日付 "), false},
            {"NAME01", QStringLiteral("得意先名"), nameSample, false},
            {"NAME02", QStringLiteral("工事名称"), nameSample, false},
            {"KIN_04", QStringLiteral("税込見積金額"), amountSample, true},
            {"KIN_MITU", QStringLiteral("見積金額"), amountSample, true},
            {"KIN_05", QStringLiteral("実行予算"), amountSample, true},
            {"KIN_ARARI", QStringLiteral("粗利益"), amountSample, true},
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

// The line tabs' columns: title and width sample.
const std::vector<ListColumn> &lineColumns()
{
    static const QString name = QStringLiteral("あいうえおあいうえおaa");
    static const QString quantity = QStringLiteral("実行数量9");
    static const QString amount = QStringLiteral("9,999,99,999");
    static const std::vector<ListColumn> columns = {
            {"NAME01", QStringLiteral("名称"), name, false},
            {"NAME02", QStringLiteral("摘要"), name, false},
            {"M_KAZU", QStringLiteral("数量"), quantity, true},
            {"TAN", QStringLiteral("単位"), QStringLiteral("あい"), false},
            {"KIN_02", QStringLiteral("単価"), amount, true},
            {"KIN_04", QStringLiteral("金額"), amount, true},
            {"J_KAZU", QStringLiteral("実行数量"), quantity, true},
            {"KIN_01", QStringLiteral("原価"), amount, true},
            {"KIN_03", QStringLiteral("実行予算"), amount, true},
            {"NAME03", QStringLiteral("備考"), QStringLiteral("あいうえおあ"), false},
    };
    return columns;
}

QString headerAmount(qint64 value)
{
    return tools::formatNumber(double(value), u"#,###");
}

QString lineAmount(std::optional<qint64> value)
{
    return value ? tools::formatNumber(double(*value), u"#,###;▲#,###") : QString();
}

QString lineQuantity(std::optional<qint64> units)
{
    return units ? tools::formatNumber(double(*units) / double(sheet::quantityScale),
                                       u"#,##0.00;-#,##0.00;#")
                 : QString();
}

QString listDate(const QDate &date)
{
    return date.isValid() ? tools::formatDateTime(QDateTime(date, QTime(0, 0)), u"yy/mm/dd")
                          : QString();
}

QTableWidget *newGrid(const std::vector<ListColumn> &columns, QWidget *parent)
{
    auto *grid = new QTableWidget(0, int(columns.size()), parent);
    QStringList titles;
    for (const ListColumn &c : columns)
        titles.append(c.title);
    grid->setHorizontalHeaderLabels(titles);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setTabKeyNavigation(false);
    return grid;
}

void fillGrid(QTableWidget *grid,
              const std::vector<ListColumn> &columns,
              const std::vector<QStringList> &rows,
              int current)
{
    grid->clearContents();
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(columns.size()); ++c) {
            auto *item = new QTableWidgetItem(rows[size_t(r)].value(c));
            if (columns[size_t(c)].number)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r, c, item);
        }
    if (!rows.empty())
        grid->setCurrentCell(std::clamp(current, 0, int(rows.size()) - 1), 0);
}

} // namespace

EstimateListWindow::EstimateListWindow(db::Connection &estimate,
                                       db::Connection &work,
                                       base::Messages &messages,
                                       const tools::Clock &clock,
                                       QWidget *parent)
    : QDialog(parent)
    , m_estimate(estimate)
    , m_work(work)
    , m_messages(messages)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("TFORM_MITU_SEL"));
    setWindowTitle(QStringLiteral("見積検索"));
    setWindowState(Qt::WindowMaximized);

    const auto label = [this](const QString &text) {
        return new QLabel(text, this);
    };
    const auto strip = [this](std::initializer_list<QWidget *> widgets) {
        return tools::rowStrip(this, widgets);
    };

    // The search panel; Up and Down move through its fields in this order.
    QLineEdit *fromYear = addField(QStringLiteral("NEN01"), 4, 4);
    QLineEdit *fromMonth = addField(QStringLiteral("TUKI01"), 2, 2);
    QLineEdit *fromDay = addField(QStringLiteral("HI01"), 2, 2);
    QLineEdit *toYear = addField(QStringLiteral("NEN02"), 4, 4);
    QLineEdit *toMonth = addField(QStringLiteral("TUKI02"), 2, 2);
    QLineEdit *toDay = addField(QStringLiteral("HI02"), 2, 2);
    m_dateFields = {fromYear, fromMonth, fromDay, toYear, toMonth, toDay};
    for (QLineEdit *f : std::as_const(m_dateFields)) {
        f->setAlignment(Qt::AlignRight);
        f->setToolTip(QStringLiteral("ダブルクリックでカレンダーから選択します。"));
    }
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
    m_branchName->setMinimumWidth(fontMetrics().horizontalAdvance(QString(8, QChar(0x3042))));
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("ComboBox1"));
    m_status->addItems(statusFilters());
    // Print preview for the list's print buttons.
    auto *preview = new QCheckBox(QStringLiteral("プレビュー"), this);

    auto *panel = new QGridLayout;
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
    panel->addWidget(label(QStringLiteral("請負先名")), 0, 4);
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
    panel->addWidget(strip({m_status, preview}), 2, 3);
    panel->setColumnStretch(6, 1);

    // The estimates and the three line tabs.
    m_tabs = new QTabWidget(this);
    m_estimates = newGrid(listColumns(), this);
    m_estimates->setSelectionMode(QAbstractItemView::SingleSelection);
    m_estimates->horizontalHeader()->setSectionsClickable(true);
    m_tabs->addTab(m_estimates, QStringLiteral("見積書"));
    const QStringList lineTabs
            = {QStringLiteral("集計表"), QStringLiteral("内訳書"), QStringLiteral("明細書")};
    for (int i = 0; i < 3; ++i) {
        auto *page = new QWidget(this);
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(2, 2, 2, 2);
        m_lineCaptions[i] = new QLabel(page);
        m_lineTables[i] = newGrid(lineColumns(), page);
        m_lineTables[i]->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->addWidget(m_lineCaptions[i]);
        l->addWidget(m_lineTables[i]);
        m_tabs->addTab(page, lineTabs[i]);
    }

    // The buttons. 読　込 gives way to 見積削除 while Shift is held on the 見積書 tab.
    const auto button = [this](const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *searchButton = button(QStringLiteral("検索絞込"));
    m_load = button(QStringLiteral("読　込"));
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
    for (const QString &caption : {QStringLiteral("見積印刷"),
                                   QStringLiteral("一覧表印刷"),
                                   QStringLiteral("ファイル出力")}) {
        QPushButton *later = button(caption);
        later->setEnabled(false);
        later->setToolTip(QStringLiteral("印刷とファイル出力は後の版で使えるようになります。"));
        buttons->addWidget(later);
    }
    buttons->addStretch();
    buttons->addWidget(resetButton);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panel);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);

    m_calendar = new masters::CalendarPicker(this);
    m_statusDialog = new EstimateStatusDialog(this);

    connect(searchButton, &QPushButton::clicked, this, &EstimateListWindow::search);
    connect(m_load, &QPushButton::clicked, this, [this] { take(LoadMode::Normal); });
    connect(m_template, &QPushButton::clicked, this, [this] { take(LoadMode::Template); });
    connect(m_takeAll, &QPushButton::clicked, this, &EstimateListWindow::takeAll);
    connect(m_delete, &QPushButton::clicked, this, &EstimateListWindow::deleteEstimate);
    connect(status, &QPushButton::clicked, this, &EstimateListWindow::changeStatus);
    connect(resetButton, &QPushButton::clicked, this, &EstimateListWindow::reset);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(branch, &QLineEdit::editingFinished, this, &EstimateListWindow::showBranchName);
    connect(m_tabs, &QTabWidget::currentChanged, this, &EstimateListWindow::tabShown);
    connect(m_estimates->horizontalHeader(),
            &QHeaderView::sectionClicked,
            this,
            &EstimateListWindow::sortBy);
    for (QTableWidget *grid : {m_estimates, m_lineTables[0], m_lineTables[1], m_lineTables[2]})
        connect(grid, &QTableWidget::cellDoubleClicked, this, [this, grid] { rowChosen(grid); });

    fitColumns();
}

QLineEdit *EstimateListWindow::addField(const QString &objectName, int maxLength, int widthChars)
{
    auto *f = new QLineEdit(this);
    f->setObjectName(objectName);
    f->setMaxLength(maxLength);
    f->setFixedWidth(fontMetrics().horizontalAdvance(QString(widthChars, QChar(0x3042))) / 2
                     + fontMetrics().horizontalAdvance(QString(widthChars, u'9')) / 2
                     + cellPadding);
    m_fields.insert(objectName, f);
    m_panelOrder.append(f);
    return f;
}

void EstimateListWindow::setReferenceMode(bool on)
{
    m_reference = on;
    m_takeAll->setVisible(m_reference && m_tabs->currentIndex() != Estimates);
}

QTableWidget *EstimateListWindow::lineTable(Tab tab) const
{
    return tab == Estimates ? nullptr : m_lineTables[tab - 1];
}

void EstimateListWindow::setGridFont(const QFont &font)
{
    for (QTableWidget *grid : {m_estimates, m_lineTables[0], m_lineTables[1], m_lineTables[2]})
        grid->setFont(font);
    fitColumns();
}

void EstimateListWindow::fitColumns()
{
    const auto fit = [](QTableWidget *grid, const std::vector<ListColumn> &columns) {
        const QFontMetrics metrics(grid->font());
        for (int c = 0; c < int(columns.size()); ++c) {
            const ListColumn &column = columns[size_t(c)];
            int width = metrics.horizontalAdvance(column.sample) + cellPadding;
            if (column.sample == amountSample)
                width = std::max(width, minimumAmountWidth);
            grid->setColumnWidth(c, width);
        }
    };
    fit(m_estimates, listColumns());
    for (QTableWidget *grid : m_lineTables)
        fit(grid, lineColumns());
}

void EstimateListWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Every showing starts afresh: nothing taken, the estimates tab, a year back from the
    // first of the month.
    m_choice = {};
    m_copiedLines = 0;
    m_tabs->setCurrentIndex(Estimates);
    tabShown(Estimates);
    const QDate yearAgo = m_clock.today().addDays(-365);
    const tools::DateFields from = tools::fieldsFromDate(QDate(yearAgo.year(), yearAgo.month(), 1));
    field(QStringLiteral("NEN01"))->setText(from.year);
    field(QStringLiteral("TUKI01"))->setText(from.month);
    field(QStringLiteral("HI01"))->setText(from.day);
    field(QStringLiteral("TUKI01"))->setFocus();
    field(QStringLiteral("NEN01"))->setFocus();
    // Shift is watched wherever the focus is in the window.
    qApp->installEventFilter(this);
    search();
}

void EstimateListWindow::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    setDeleteShown(false);
    QDialog::hideEvent(event);
}

EstimateSearch EstimateListWindow::panelSearch() const
{
    const auto number = [this](const char *name) {
        return field(QLatin1String(name))->text().trimmed().toInt();
    };
    const auto text = [this](const char *name) {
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
    s.status = m_status->currentText();
    return s;
}

void EstimateListWindow::search()
{
    m_search = panelSearch();
    m_sorting.reset();
    reread();
}

void EstimateListWindow::sortBy(int column)
{
    m_descending = !m_descending;
    m_search = panelSearch();
    m_sorting = Sorting{QLatin1String(listColumns()[size_t(column)].field), m_descending};
    reread();
}

bool EstimateListWindow::readList(const std::function<void(db::Transaction &)> &read)
{
    try {
        db::Transaction tx(m_estimate);
        read(tx);
        tx.commit();
        return true;
    } catch (const db::DbError &) {
        // The shared server may have dropped the connection since the list was last used: the
        // list tries once more on a fresh one, and only that failure reaches the user.
        try {
            m_estimate.disconnect();
        } catch (const db::DbError &) {
            // the old connection is gone either way
        }
        return base::perform(m_estimate, m_messages, read);
    }
}

bool EstimateListWindow::reread(int row)
{
    std::vector<EstimateListRow> rows;
    if (!readList([&](db::Transaction &tx) { rows = searchEstimates(tx, m_search, m_sorting); }))
        return false;
    m_rows = std::move(rows);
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
    fillGrid(m_estimates, listColumns(), texts, row);
    if (m_tabs->currentIndex() != Estimates)
        tabShown(m_tabs->currentIndex());
    return true;
}

const EstimateListRow *EstimateListWindow::currentRow() const
{
    const int row = m_estimates->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return nullptr;
    return &m_rows[size_t(row)];
}

void EstimateListWindow::tabShown(int index)
{
    m_takeAll->setVisible(m_reference && index != Estimates);
    if (index != Estimates)
        setDeleteShown(false);
    if (index == Estimates) {
        for (int i = 0; i < 3; ++i) {
            m_lines[i].clear();
            m_lineTables[i]->setRowCount(0);
        }
        return;
    }
    readLines(Tab(index));
}

void EstimateListWindow::readLines(Tab tab)
{
    const int i = tab - 1;
    // A lower tab shown first still needs the row above it.
    if (tab != Summary && m_lines[i - 1].empty())
        readLines(Tab(tab - 1));
    const EstimateListRow *estimate = currentRow();
    const sheet::Line *parent = tab == Summary ? nullptr : currentLine(Tab(tab - 1));
    // Coming back to the lines of the same parent keeps the row the user was on.
    const QString shownFor = estimate ? QStringLiteral("%1/%2/%3")
                                                .arg(estimate->number)
                                                .arg(parent ? parent->key.l : 0)
                                                .arg(parent ? parent->key.m : 0)
                                      : QString();
    const int keep = m_lineTables[i]->property("shownFor").toString() == shownFor
                             ? m_lineTables[i]->currentRow()
                             : 0;
    std::vector<sheet::Line> lines;
    if (estimate && (tab == Summary || parent)) {
        base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
            lines = registeredLines(tx,
                                    estimate->number,
                                    sheet::Level(tab),
                                    parent ? parent->key.l : 0,
                                    parent ? parent->key.m : 0);
        });
    }
    m_lines[i] = std::move(lines);
    std::vector<QStringList> texts;
    for (const sheet::Line &l : m_lines[i])
        texts.push_back({l.name01.value_or(QString()),
                         l.name02.value_or(QString()),
                         lineQuantity(l.mKazu),
                         l.tan.value_or(QString()),
                         lineAmount(l.kin02),
                         lineAmount(l.kin04),
                         lineQuantity(l.jKazu),
                         lineAmount(l.kin01),
                         lineAmount(l.kin03),
                         l.name03.value_or(QString())});
    fillGrid(m_lineTables[i], lineColumns(), texts, keep);
    m_lineTables[i]->setProperty("shownFor", shownFor);
    showLineCaption(tab);
}

const sheet::Line *EstimateListWindow::currentLine(Tab tab) const
{
    const int i = tab - 1;
    const int row = m_lineTables[i]->currentRow();
    if (row < 0 || row >= int(m_lines[i].size()))
        return nullptr;
    return &m_lines[i][size_t(row)];
}

void EstimateListWindow::showLineCaption(Tab tab)
{
    const EstimateListRow *estimate = currentRow();
    QString caption;
    if (estimate)
        caption = QStringLiteral("請負先名：") + estimate->customer
                  + QStringLiteral("　　工事名称：") + estimate->jobName;
    const auto name = [this](Tab upper) {
        const sheet::Line *line = currentLine(upper);
        return line ? line->name01.value_or(QString()) : QString();
    };
    if (tab != Summary)
        caption += QStringLiteral("　　集計表：") + name(Summary);
    if (tab == Detail)
        caption += QStringLiteral("　　内訳書：") + name(Breakdown);
    m_lineCaptions[tab - 1]->setText(caption);
}

void EstimateListWindow::take(LoadMode mode)
{
    const EstimateListRow *row = currentRow();
    if (!row)
        return;
    if (m_reference) {
        const int tab = m_tabs->currentIndex();
        if (tab == Estimates)
            m_tabs->setCurrentIndex(Summary);
        else
            takeLines(Tab(tab));
        return;
    }
    m_choice = estimateChoice(*row, mode);
    accept();
}

void EstimateListWindow::takeAll()
{
    const int tab = m_tabs->currentIndex();
    if (tab == Estimates)
        return;
    m_lineTables[tab - 1]->selectAll();
    takeLines(Tab(tab));
}

void EstimateListWindow::takeLines(Tab tab)
{
    const int i = tab - 1;
    QList<int> rows;
    for (const QModelIndex &index : m_lineTables[i]->selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty() && m_lineTables[i]->currentRow() >= 0)
        rows.append(m_lineTables[i]->currentRow());
    std::sort(rows.begin(), rows.end());
    std::vector<sheet::Line> chosen;
    for (int row : std::as_const(rows))
        if (row < int(m_lines[i].size()))
            chosen.push_back(m_lines[i][size_t(row)]);
    if (chosen.empty())
        return;
    if (!base::perform(
                m_work, m_messages, [&](db::Transaction &tx) { copyLinesToScratch(tx, chosen); }))
        return;
    m_copiedLines = int(chosen.size());
    if (const EstimateListRow *estimate = currentRow())
        m_choice = estimateChoice(*estimate, LoadMode::Normal);
    accept();
}

void EstimateListWindow::rowChosen(QTableWidget *grid)
{
    if (!m_reference) {
        take(LoadMode::Normal);
        return;
    }
    if (grid == m_estimates) {
        m_tabs->setCurrentIndex(Summary);
        return;
    }
    const Tab tab = grid == m_lineTables[0]   ? Summary
                    : grid == m_lineTables[1] ? Breakdown
                                              : Detail;
    // A summary or breakdown row with lines under it (account above 900) opens them; any other
    // row is taken.
    const sheet::Line *line = currentLine(tab);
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
    const int position = m_estimates->currentRow();
    const qint64 number = row->number;
    if (!m_messages.ask(QString::number(number) + QStringLiteral(" 指定の見積書を削除しますか？")))
        return;
    if (!base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
            markEstimateDeleted(tx, number, m_clock.today());
        }))
        return;
    reread(position);
}

void EstimateListWindow::changeStatus()
{
    const EstimateListRow *row = currentRow();
    if (!row)
        return;
    const int position = m_estimates->currentRow();
    const qint64 number = row->number;
    const auto status = m_statusDialog->choose(*row, pos());
    if (!status)
        return;
    if (!base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
            changeEstimateStatus(tx, number, *status);
        }))
        return;
    reread(position);
}

void EstimateListWindow::reset()
{
    for (QLineEdit *f : std::as_const(m_panelOrder))
        f->clear();
    m_branchName->clear();
    search();
}

void EstimateListWindow::showBranchName()
{
    const qint64 code = field(QStringLiteral("E_KUBUN11"))->text().trimmed().toLongLong();
    m_branchName->clear();
    if (code <= 0)
        return;
    base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        m_branchName->setText(sheet::branchName(tx, code).value_or(QString()));
    });
}

void EstimateListWindow::pickDate(QLineEdit *f)
{
    const QString n = f->objectName().right(2);
    QLineEdit *y = field(QStringLiteral("NEN") + n);
    QLineEdit *m = field(QStringLiteral("TUKI") + n);
    QLineEdit *d = field(QStringLiteral("HI") + n);
    QDate start(y->text().toInt(), m->text().toInt(), d->text().toInt());
    if (!start.isValid())
        start = m_clock.today();
    const auto chosen = m_calendar->pick(start);
    if (!chosen)
        return;
    const tools::DateFields picked = tools::fieldsFromDate(*chosen);
    y->setText(picked.year);
    m->setText(picked.month);
    d->setText(picked.day);
}

void EstimateListWindow::setDeleteShown(bool shown)
{
    shown = shown && m_tabs->currentIndex() == Estimates;
    m_delete->setVisible(shown);
    m_load->setVisible(!shown);
}

bool EstimateListWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || (w != this && !isAncestorOf(w)))
        return QDialog::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Shift) {
            setDeleteShown(type == QEvent::KeyPress);
            return false;
        }
        if (type != QEvent::KeyPress)
            return false;
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (auto *f = qobject_cast<QLineEdit *>(w); f && m_panelOrder.contains(f)) {
            const qsizetype at = m_panelOrder.indexOf(f);
            if (key == Qt::Key_Up && at > 0) {
                m_panelOrder[at - 1]->setFocus();
                return true;
            }
            if ((key == Qt::Key_Down || enter) && at + 1 < m_panelOrder.size()) {
                m_panelOrder[at + 1]->setFocus();
                return true;
            }
            return enter; // Enter never presses a button from the panel
        }
        if (auto *grid = qobject_cast<QTableWidget *>(w); grid && enter) {
            rowChosen(grid);
            return true;
        }
        return false;
    }
    if (type == QEvent::MouseButtonDblClick) {
        if (auto *f = qobject_cast<QLineEdit *>(w); f && m_dateFields.contains(f)) {
            pickDate(f);
            return true;
        }
    }
    return false;
}

} // namespace vela::reg
