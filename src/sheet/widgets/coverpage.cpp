#include "coverpage.h"
#include "sheetpage.h"

#include "sheet/workingsheets.h"

#include "masters/lookups.h"
#include "masters/widgets/branchregistration.h"
#include "masters/widgets/calendarpicker.h"
#include "masters/widgets/customerpicker.h"
#include "masters/widgets/memolist.h"
#include "masters/widgets/referencelist.h"
#include "masters/widgets/staffpicker.h"

#include "tools/dates.h"
#include "tools/numberformat.h"
#include "tools/widgets/fieldwidths.h"
#include "tools/widgets/rowstrip.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vela::sheet {

namespace {

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString codeText(qint64 code)
{
    return code == 0 ? QString() : QString::number(code);
}

// The 工事概要 (overview) lines 1–10 and その他 (other notes) lines 1–12 in line order.
const QList<int> overviewMemos = {5, 6, 7, 8, 17, 18, 19, 20, 21, 22};
const QList<int> otherMemos = {9, 10, 11, 12, 13, 14, 15, 16, 23, 24, 25, 26};

} // namespace

CoverPage::CoverPage(WorkingSheets &sheets, QWidget *parent)
    : QWidget(parent)
    , m_sheets(sheets)
    , m_book(sheets)
{
    setObjectName(QStringLiteral("CoverPage"));
    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(16);

    // Texts of up to 80 characters take this width; the 1920-pixel screen holds three columns.
    const auto textWidth = [](const QFontMetrics &m) {
        return m.horizontalAdvance(QString(38, QChar(0x3042)));
    };
    const auto codeWidth = [](const QFontMetrics &m) {
        return tools::fieldWidth(m, QStringLiteral("999999"));
    };
    const auto halfText = [textWidth](const QFontMetrics &m) {
        return textWidth(m) / 2;
    };
    const auto caption = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };

    // Left column: number, dates, customer, job, staff and branch.
    auto *info = new QGridLayout;
    info->setVerticalSpacing(4);
    int row = 0;
    const auto infoRow = [&](const QString &text, QWidget *w) {
        info->addWidget(caption(text), row, 0);
        info->addWidget(w, row++, 1);
    };
    const auto strip = [this](std::initializer_list<QWidget *> widgets) {
        return tools::rowStrip(this, widgets);
    };
    QLineEdit *number = addLine(QStringLiteral("E_MITU_NO"), 10);
    number->setReadOnly(true);
    number->setFocusPolicy(Qt::NoFocus);
    m_widths.fix(number, [](const QFontMetrics &m) {
        return tools::fieldWidth(m, QStringLiteral("99999999"));
    });
    connect(number, &QLineEdit::textChanged, this, [this](const QString &text) {
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        if (!ok || n <= 0) {
            m_lock->setCurrentIndex(0); // an estimate without a number has nothing to lock
            emit estimateNumberChanged(std::nullopt);
        } else {
            emit estimateNumberChanged(n);
        }
    });
    QLineEdit *job = addLine(QStringLiteral("E_JU_BAN"), 20);
    m_widths.fix(job, [](const QFontMetrics &m) {
        return m.horizontalAdvance(QString(20, u'W')) / 2 + 16;
    });
    infoRow(QStringLiteral("見積番号"), strip({number, caption(QStringLiteral("工事番号")), job}));
    for (int which = 1; which <= 2; ++which) {
        const QString n = twoDigits(which);
        QLineEdit *y = addLine(QStringLiteral("E_NEN") + n, 4);
        QLineEdit *m = addLine(QStringLiteral("E_TUKI") + n, 2);
        QLineEdit *d = addLine(QStringLiteral("E_HI") + n, 2);
        for (QLineEdit *f : {y, m, d}) {
            m_widths.fix(f, [digits = f->maxLength()](const QFontMetrics &metrics) {
                return tools::fieldWidth(metrics, QStringLiteral("9999").left(digits));
            });
            f->setAlignment(Qt::AlignRight);
            f->setToolTip(QStringLiteral("ダブルクリックでカレンダーから選択します。"));
            m_dateFields.insert(f, which);
        }
        infoRow(which == 1 ? QStringLiteral("見積日付") : QStringLiteral("発 行 日"),
                strip({y,
                       new QLabel(QStringLiteral("年"), this),
                       m,
                       new QLabel(QStringLiteral("月"), this),
                       d,
                       new QLabel(QStringLiteral("日"), this)}));
    }
    QLineEdit *customer = addLine(QStringLiteral("E_NAME01"), 80);
    QLineEdit *customerCode = addLine(QStringLiteral("E_T_CD"), 9);
    m_widths.fix(customerCode, codeWidth);
    customerCode->setAlignment(Qt::AlignRight);
    m_widths.fix(customer, [=](const QFontMetrics &m) { return textWidth(m) - codeWidth(m) - 8; });
    infoRow(QStringLiteral("得意先名"), strip({customer, customerCode}));
    const auto textRow = [&](const QString &text, const QString &name, int group) {
        QLineEdit *f = addLine(name, 80);
        m_widths.fix(f, textWidth);
        if (group > 0)
            m_memoGroups.insert(f, group);
        infoRow(text, f);
        return f;
    };
    textRow(QStringLiteral("工事名称"), QStringLiteral("E_NAME02"), 101);
    textRow(QStringLiteral("工事場所"), QStringLiteral("E_NAME03"), 201);
    textRow(QStringLiteral("有効期限"), QStringLiteral("E_NAME04"), 203);
    textRow(QStringLiteral("工　　期"), QStringLiteral("E_MEMO03"), 207);
    textRow(QStringLiteral("支払条件"), QStringLiteral("E_MEMO04"), 204);
    textRow(QStringLiteral("備　　考"), QStringLiteral("E_NAME05"), 202);
    textRow(QString(), QStringLiteral("E_NAME06"), 202);
    const QStringList staffCaptions
            = {QStringLiteral("営業担当"), QStringLiteral("見積担当"), QStringLiteral("入力確認")};
    for (int i = 0; i < 3; ++i) {
        QLineEdit *name = addLine(QStringLiteral("E_NAME") + twoDigits(7 + i), 80);
        QLineEdit *code = addLine(QStringLiteral("E_TANTOU_CD%1").arg(i + 1), 4);
        m_widths.fix(code, codeWidth);
        code->setAlignment(Qt::AlignRight);
        m_widths.fix(name, halfText);
        infoRow(staffCaptions[i], strip({name, code}));
    }
    QLineEdit *branch = addLine(QStringLiteral("E_CD_SITEN"), 4);
    m_widths.fix(branch, codeWidth);
    branch->setAlignment(Qt::AlignRight);
    m_branchName = new QLabel(this);
    m_branchName->setObjectName(QStringLiteral("L_SITEN_NAME"));
    m_widths.atLeast(m_branchName, halfText);
    infoRow(QStringLiteral("支店ＣＤ"), strip({branch, m_branchName}));
    // A double-click on the caption opens the branch registration.
    m_branchCaption = info->itemAtPosition(row - 1, 0)->widget();
    m_branchCaption->setObjectName(QStringLiteral("L_CD_SITEN"));
    m_branchCaption->setToolTip(QStringLiteral("ダブルクリックで本支店マスター登録を開きます。"));
    m_branchCaption->installEventFilter(this);
    connect(branch, &QLineEdit::textChanged, this, &CoverPage::showBranchName);

    auto *left = new QVBoxLayout;
    auto *infoBox = new QGroupBox(QStringLiteral("表　題"), this);
    infoBox->setLayout(info);
    left->addWidget(infoBox);
    left->addStretch();

    // Middle column: 工事概要, then the money block.
    auto *middle = new QVBoxLayout;
    const auto memoBox = [&](const QString &title, const QList<int> &memos, int group) {
        auto *box = new QGroupBox(title, this);
        auto *grid = new QGridLayout(box);
        grid->setVerticalSpacing(3);
        for (int i = 0; i < memos.size(); ++i) {
            QLineEdit *f = addLine(QStringLiteral("E_MEMO") + twoDigits(memos[i]), 80);
            m_widths.fix(f, textWidth);
            m_memoGroups.insert(f, group);
            grid->addWidget(new QLabel(QString::number(i + 1), box), i, 0, Qt::AlignRight);
            grid->addWidget(f, i, 1);
        }
        return box;
    };
    middle->addWidget(memoBox(QStringLiteral("工事概要"), overviewMemos, 205));

    auto *money = new QGroupBox(QStringLiteral("金　額"), this);
    auto *moneyGrid = new QGridLayout(money);
    moneyGrid->setVerticalSpacing(3);
    int moneyRow = 0;
    const auto moneyRowOf = [&](const QString &text, QWidget *w) {
        QLabel *label = caption(text);
        moneyGrid->addWidget(label, moneyRow, 0);
        moneyGrid->addWidget(w, moneyRow++, 1, Qt::AlignLeft);
        return label;
    };
    const auto costRowOf = [&](const QString &text, QWidget *w) {
        m_costWidgets.push_back(moneyRowOf(text, w));
        m_costWidgets.push_back(w);
    };
    moneyRowOf(QStringLiteral("見積金額"), addAmount(QStringLiteral("E_KIN_01"), false));
    costRowOf(QStringLiteral("実行予算"), addAmount(QStringLiteral("E_KIN_05"), false));
    QLineEdit *discount = addAmount(QStringLiteral("E_KIN_02"), true);
    discount->setToolTip(QStringLiteral("値引き金額は、－（マイナス）を付けないで入力します。"));
    moneyRowOf(QStringLiteral("値引金額"), discount);
    moneyRowOf(QStringLiteral("改 め 計"), addAmount(QStringLiteral("E_KIN_00"), false));
    costRowOf(QStringLiteral("粗 利 益"), addAmount(QStringLiteral("E_ARARI"), false));
    costRowOf(QStringLiteral("利 益 率 (％)"), addAmount(QStringLiteral("E_RIEKIRITU"), false));
    moneyRowOf(QStringLiteral("課税対象"), addAmount(QStringLiteral("E_KAZEI_KIN"), false));
    QLineEdit *rate = addAmount(QStringLiteral("E_ZEI_RITU"), true);
    rate->setMaxLength(8);
    moneyRowOf(QStringLiteral("消費税率 (％)"), rate);
    m_rounding = new QComboBox(this);
    m_rounding->setObjectName(QStringLiteral("ComboBox3"));
    m_rounding->addItems(taxRoundingCaptions());
    m_rounding->setToolTip(
            QStringLiteral("消費税額を切り捨て･切り上げ･四捨五入の切り替えで調整します。"));
    moneyRowOf(QStringLiteral("税 計 算"), m_rounding);
    moneyRowOf(QStringLiteral("消費税額"), addAmount(QStringLiteral("E_KIN_03"), false));
    QLineEdit *total = addAmount(QStringLiteral("E_KIN_04"), true);
    total->setToolTip(QStringLiteral(
            "合計金額を入力しEnterキーを押すと値引き金額を逆算で計算します。端数の丸めは税計算で"
            "切り捨て･切り上げ･四捨五入の切り替えで調整します。"));
    moneyRowOf(QStringLiteral("合計金額"), total);
    middle->addWidget(money);
    middle->addStretch();

    // Right column: その他, the status and lock boxes and the page's own buttons.
    auto *right = new QVBoxLayout;
    right->addWidget(memoBox(QStringLiteral("その他"), otherMemos, 206));
    auto *boxes = new QGridLayout;
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("ComboBox1"));
    m_status->addItems(statusCaptions());
    m_lock = new QComboBox(this);
    m_lock->setObjectName(QStringLiteral("ComboBox2"));
    m_lock->addItems(lockCaptions());
    // ロック is written by the next registering; 編集中 unlocks the registered estimate at once.
    connect(m_lock, &QComboBox::activated, this, [this](int index) {
        if (index == 0 && m_estimateNo && *m_estimateNo > 0)
            emit unlockRequested(*m_estimateNo);
    });
    boxes->addWidget(caption(QStringLiteral("状　態")), 0, 0);
    boxes->addWidget(m_status, 0, 1);
    boxes->addWidget(caption(QStringLiteral("ロック")), 1, 0);
    boxes->addWidget(m_lock, 1, 1);
    boxes->setColumnStretch(2, 1);
    right->addLayout(boxes);
    m_confirm = new QPushButton(QStringLiteral("表紙確定"), this);
    m_confirm->setObjectName(QStringLiteral("SB_HYOUSI"));
    m_confirm->setToolTip(QStringLiteral("表題の内容と金額を確定します。"));
    m_down = new QPushButton(QStringLiteral("集計表↓"), this);
    m_down->setObjectName(QStringLiteral("SB_DOWN0"));
    m_down->setShortcut(pageDownKey());
    m_down->setToolTip(QStringLiteral("見積集計表へページを切り替えます。（Ctrl+↓）"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_confirm);
    buttons->addWidget(m_down);
    buttons->addStretch();
    right->addLayout(buttons);
    right->addStretch();
    // The reference the window's first fit measures the layout by; it does nothing itself.
    auto *workClose = new QPushButton(this);
    workClose->setObjectName(QStringLiteral("WorkClose"));
    workClose->setFlat(true);
    workClose->setFocusPolicy(Qt::NoFocus);
    workClose->setFixedSize(24, 24);
    right->addWidget(workClose);

    columns->addLayout(left);
    columns->addLayout(middle);
    columns->addLayout(right);
    columns->addStretch();

    for (const QString &name : {QStringLiteral("E_KIN_01"),
                                QStringLiteral("E_KIN_05"),
                                QStringLiteral("E_KIN_02"),
                                QStringLiteral("E_KIN_00"),
                                QStringLiteral("E_KAZEI_KIN"),
                                QStringLiteral("E_KIN_03"),
                                QStringLiteral("E_ZEI_RITU"),
                                QStringLiteral("E_KIN_04")})
        connect(m_fields.value(name), &QLineEdit::textChanged, this, &CoverPage::forward);
    connect(m_rounding, &QComboBox::currentIndexChanged, this, &CoverPage::forward);
    for (QLineEdit *f : std::as_const(m_fields))
        connect(f, &QLineEdit::textEdited, this, &CoverPage::edited);
    for (QComboBox *box : {m_rounding, m_status, m_lock})
        connect(box, &QComboBox::activated, this, &CoverPage::edited);
    for (QComboBox *box : {m_rounding, m_status, m_lock})
        box->installEventFilter(this);
    connect(m_confirm, &QPushButton::clicked, this, &CoverPage::confirm);
    connect(m_down, &QPushButton::clicked, &sheets, [this] { m_sheets.showSummary(); });

    if (masters::Lookups *lookups = sheets.lookups())
        m_memoList = new masters::MemoList(lookups->connection(), sheets.messages(), this);
    m_calendar = new masters::CalendarPicker(this);
}

QLineEdit *CoverPage::addLine(const QString &objectName, int maxLength)
{
    auto *f = new QLineEdit(this);
    f->setObjectName(objectName);
    f->setMaxLength(maxLength);
    f->installEventFilter(this);
    m_fields.insert(objectName, f);
    return f;
}

QLineEdit *CoverPage::addAmount(const QString &objectName, bool editable)
{
    QLineEdit *f = addLine(objectName, 18);
    f->setAlignment(Qt::AlignRight);
    m_widths.fix(f, [](const QFontMetrics &m) {
        return tools::fieldWidth(m, QStringLiteral("999,999,999,999"));
    });
    if (!editable) {
        f->setReadOnly(true);
        f->setFocusPolicy(Qt::NoFocus);
    }
    return f;
}

QLineEdit *CoverPage::field(const QString &objectName) const
{
    return m_fields.value(objectName);
}

void CoverPage::load()
{
    const std::optional<CoverHeader> h = m_book.open();
    if (!h)
        return;
    showHeader(*h);
    refreshTotals();
}

void CoverPage::showHeader(const CoverHeader &h)
{
    m_bulk = true;
    m_estimateNo = h.estimateNo;
    m_changedDate = h.changedDate;
    field(QStringLiteral("E_MITU_NO"))
            ->setText(h.estimateNo ? QString::number(*h.estimateNo) : QString());
    field(QStringLiteral("E_T_CD"))->setText(codeText(h.customerCode));
    field(QStringLiteral("E_CD_SITEN"))->setText(codeText(h.branchCode));
    for (int i = 0; i < 9; ++i)
        field(QStringLiteral("E_NAME") + twoDigits(i + 1))->setText(h.names[size_t(i)]);
    for (int n = 3; n <= 26; ++n)
        field(QStringLiteral("E_MEMO") + twoDigits(n))->setText(h.memo(n));
    field(QStringLiteral("E_TANTOU_CD1"))->setText(codeText(h.staff1));
    field(QStringLiteral("E_TANTOU_CD2"))->setText(codeText(h.staff2));
    field(QStringLiteral("E_TANTOU_CD3"))->setText(codeText(h.staff3));
    field(QStringLiteral("E_JU_BAN"))->setText(h.jobNumber);
    field(QStringLiteral("E_KIN_01"))->setText(amountText(h.estimate));
    field(QStringLiteral("E_KIN_05"))->setText(amountText(h.budget));
    field(QStringLiteral("E_KIN_02"))->setText(amountText(h.discount));
    field(QStringLiteral("E_KIN_00"))->setText(amountText(h.estimate - h.discount));
    field(QStringLiteral("E_KIN_03"))->setText(amountText(h.tax));
    field(QStringLiteral("E_KIN_04"))->setText(amountText(h.total));
    field(QStringLiteral("E_ZEI_RITU"))->setText(rateText(h.rate));
    m_rounding->setCurrentText(taxRoundingCaption(h.rounding));
    if (!h.status.isEmpty())
        m_status->setCurrentText(h.status);
    m_lock->setCurrentIndex(h.locked ? 1 : 0);
    showDate(1, h.estimateDate);
    showDate(2, h.issueDate);
    m_bulk = false;
}

void CoverPage::showDate(int which, const QDate &date)
{
    const tools::DateFields f = tools::fieldsFromDate(date);
    const QString n = twoDigits(which);
    field(QStringLiteral("E_NEN") + n)->setText(f.year);
    field(QStringLiteral("E_TUKI") + n)->setText(f.month);
    field(QStringLiteral("E_HI") + n)->setText(f.day);
}

void CoverPage::showIssueDate(const QDate &date)
{
    const bool wasBulk = m_bulk;
    m_bulk = true;
    showDate(2, date);
    m_bulk = wasBulk;
}

void CoverPage::setCostsShown(bool shown)
{
    for (QWidget *w : m_costWidgets)
        w->setVisible(shown);
}

bool CoverPage::calculating() const
{
    return m_bulk || m_sheets.page() != Page::Cover;
}

void CoverPage::refreshTotals()
{
    const std::optional<CoverLines> lines = m_book.readLines();
    if (!lines)
        return;
    m_nonTaxable = lines->nonTaxable;
    m_bulk = true;
    field(QStringLiteral("E_KIN_01"))->setText(amountText(lines->estimate));
    field(QStringLiteral("E_KIN_05"))->setText(amountText(lines->budget));
    m_bulk = false;
    forward();
    emit estimateTotalsChanged(lines->estimate, lines->budget);
}

void CoverPage::setFigures(const CoverFigures &f, bool includingTotal)
{
    field(QStringLiteral("E_KIN_00"))->setText(amountText(f.revised));
    QLineEdit *profit = field(QStringLiteral("E_ARARI"));
    profit->setText(amountText(f.profit));
    profit->setStyleSheet(f.profit < 0 ? QStringLiteral("color: red;") : QString());
    // Without an estimate there is no rate: the previous estimate's does not stay.
    field(QStringLiteral("E_RIEKIRITU"))
            ->setText(f.profitRate ? tools::formatNumber(*f.profitRate, u"#,##0.00") : QString());
    field(QStringLiteral("E_KAZEI_KIN"))->setText(amountText(f.taxable));
    const bool included = m_rounding->currentIndex() == int(TaxRounding::IncludedInPrices);
    field(QStringLiteral("E_KIN_03"))->setText(included ? QStringLiteral("0") : amountText(f.tax));
    if (includingTotal)
        field(QStringLiteral("E_KIN_04"))->setText(amountText(f.total));
}

void CoverPage::forward()
{
    if (calculating())
        return;
    m_bulk = true;
    CoverInputs in;
    in.estimate = amountFromText(field(QStringLiteral("E_KIN_01"))->text());
    in.budget = amountFromText(field(QStringLiteral("E_KIN_05"))->text());
    in.discount = amountFromText(field(QStringLiteral("E_KIN_02"))->text());
    in.rate = parseRate(field(QStringLiteral("E_ZEI_RITU"))->text());
    in.rounding = TaxRounding(std::max(m_rounding->currentIndex(), 0));
    in.nonTaxable = m_nonTaxable;
    setFigures(forwardFigures(in), !field(QStringLiteral("E_KIN_04"))->hasFocus());
    m_bulk = false;
    emit estimateTotalsChanged(in.estimate, in.budget);
}

void CoverPage::backward()
{
    if (calculating())
        return;
    QLineEdit *totalField = field(QStringLiteral("E_KIN_04"));
    const qint64 total = amountFromText(totalField->text());
    const qint64 revised = amountFromText(field(QStringLiteral("E_KIN_00"))->text());
    const qint64 tax = amountFromText(field(QStringLiteral("E_KIN_03"))->text());
    m_bulk = true;
    if (total == revised + tax) {
        totalField->setText(amountText(total));
        m_bulk = false;
        return;
    }
    CoverInputs in;
    in.estimate = amountFromText(field(QStringLiteral("E_KIN_01"))->text());
    in.budget = amountFromText(field(QStringLiteral("E_KIN_05"))->text());
    in.rate = parseRate(field(QStringLiteral("E_ZEI_RITU"))->text());
    in.rounding = TaxRounding(std::max(m_rounding->currentIndex(), 0));
    in.nonTaxable = m_nonTaxable;
    const CoverFigures f = figuresFromTotal(in, total);
    field(QStringLiteral("E_KIN_02"))->setText(amountText(f.discount));
    setFigures(f, true);
    m_bulk = false;
    if (f.total != total)
        m_sheets.messages().notice(unreachableTotalMessage(total, f.total));
    if (f.discount < 0)
        m_sheets.messages().notice(negativeDiscountMessage());
}

std::optional<QDate> CoverPage::dateOf(int which, bool emptyIsNoDate)
{
    const QString n = twoDigits(which);
    QLineEdit *y = field(QStringLiteral("E_NEN") + n);
    QLineEdit *m = field(QStringLiteral("E_TUKI") + n);
    QLineEdit *d = field(QStringLiteral("E_HI") + n);
    tools::DateFields f{y->text().trimmed(), m->text().trimmed(), d->text().trimmed()};
    if (emptyIsNoDate && f.year.isEmpty() && f.month.isEmpty() && f.day.isEmpty())
        return QDate();
    const tools::FieldsDate read = tools::dateFromFields(f, m_sheets.clock());
    y->setText(f.year);
    m->setText(f.month);
    d->setText(f.day);
    if (read.invalid) {
        m_sheets.messages().notice(tools::invalidDateMessage());
        y->setFocus();
        return std::nullopt;
    }
    return read.date;
}

std::optional<CoverHeader> CoverPage::header()
{
    CoverHeader h;
    const auto estimateDate = dateOf(1, false);
    if (!estimateDate)
        return std::nullopt;
    const auto issueDate = dateOf(2, true);
    if (!issueDate)
        return std::nullopt;
    h.estimateDate = *estimateDate;
    h.issueDate = *issueDate;
    h.changedDate = m_changedDate;
    h.estimateNo = m_estimateNo;
    h.customerCode = amountFromText(field(QStringLiteral("E_T_CD"))->text());
    h.branchCode = amountFromText(field(QStringLiteral("E_CD_SITEN"))->text());
    for (int i = 0; i < 9; ++i)
        h.names[size_t(i)] = field(QStringLiteral("E_NAME") + twoDigits(i + 1))->text();
    for (int n = 3; n <= 26; ++n)
        h.memo(n) = field(QStringLiteral("E_MEMO") + twoDigits(n))->text();
    h.staff1 = amountFromText(field(QStringLiteral("E_TANTOU_CD1"))->text());
    h.staff2 = amountFromText(field(QStringLiteral("E_TANTOU_CD2"))->text());
    h.staff3 = amountFromText(field(QStringLiteral("E_TANTOU_CD3"))->text());
    h.jobNumber = field(QStringLiteral("E_JU_BAN"))->text();
    h.discount = amountFromText(field(QStringLiteral("E_KIN_02"))->text());
    h.rate = parseRate(field(QStringLiteral("E_ZEI_RITU"))->text());
    h.rounding = TaxRounding(std::max(m_rounding->currentIndex(), 0));
    h.status = m_status->currentText();
    h.locked = m_lock->currentIndex() == 1;
    h.pcName = m_workstation;
    return h;
}

void CoverPage::setLocked(bool locked)
{
    m_lock->setCurrentIndex(locked ? 1 : 0);
}

bool CoverPage::confirm()
{
    const auto shown = header();
    if (!shown)
        return false;
    if (!m_book.confirm(*shown))
        return false;
    refreshTotals();
    return true;
}

void CoverPage::pickMemo(QLineEdit *f)
{
    if (!m_memoList)
        return;
    const int group = m_memoGroups.value(f);
    const auto phrase = m_memoList->pick(group);
    if (!phrase)
        return;
    if (group == 101)
        f->setText(jobNameWithHonorific(
                field(QStringLiteral("E_NAME01"))->text(), *phrase, f->text()));
    else
        f->setText(*phrase);
}

void CoverPage::pickDate(QLineEdit *f)
{
    const QString n = twoDigits(m_dateFields.value(f));
    const tools::DateFields fields{field(QStringLiteral("E_NEN") + n)->text(),
                                   field(QStringLiteral("E_TUKI") + n)->text(),
                                   field(QStringLiteral("E_HI") + n)->text()};
    QDate start = QDate(fields.year.toInt(), fields.month.toInt(), fields.day.toInt());
    if (!start.isValid())
        start = m_sheets.clock().now().date();
    const auto chosen = m_calendar->pick(start);
    if (!chosen)
        return;
    const tools::DateFields picked = tools::fieldsFromDate(*chosen);
    field(QStringLiteral("E_NEN") + n)->setText(picked.year);
    field(QStringLiteral("E_TUKI") + n)->setText(picked.month);
    field(QStringLiteral("E_HI") + n)->setText(picked.day);
}

void CoverPage::setMasters(masters::Masters *masters)
{
    if (!masters)
        return;
    m_customers = new masters::CustomerPicker(*masters, this);
    m_staff = new masters::StaffPicker(*masters, this);
    m_branches = new masters::BranchRegistration(*masters, this);
    m_masters = masters;
}

void CoverPage::pickCustomer()
{
    if (!m_customers)
        return;
    const auto customer = m_customers->pick();
    if (!customer)
        return;
    field(QStringLiteral("E_NAME01"))->setText(customer->coverName());
    field(QStringLiteral("E_T_CD"))->setText(codeText(customer->code));
}

void CoverPage::pickStaff(QLineEdit *name)
{
    if (!m_staff)
        return;
    const auto member = m_staff->pick();
    if (!member)
        return;
    name->setText(member->name);
    const int which = name->objectName().right(2).toInt() - 6; // E_NAME07 → staff 1
    field(QStringLiteral("E_TANTOU_CD%1").arg(which))->setText(codeText(member->code));
}

void CoverPage::pickBranch()
{
    if (!m_masters)
        return;
    const auto branches = m_masters->branches();
    if (!branches)
        return;
    std::vector<masters::ReferenceList::Entry> entries;
    for (const masters::Branch &b : *branches)
        entries.push_back({b.code, b.name});
    masters::ReferenceList list(this);
    if (const auto chosen = list.pick(entries, this))
        field(QStringLiteral("E_CD_SITEN"))->setText(codeText(chosen->code));
}

void CoverPage::registerBranches()
{
    if (!m_branches)
        return;
    m_branches->load();
    m_branches->exec();
    showBranchName();
}

void CoverPage::showBranchName()
{
    const qint64 code = amountFromText(field(QStringLiteral("E_CD_SITEN"))->text());
    m_branchName->setText(m_book.branchName(code));
}

bool CoverPage::openPicker(QLineEdit *f)
{
    const QString name = f->objectName();
    if (name == QLatin1String("E_NAME01"))
        pickCustomer();
    else if (name == QLatin1String("E_NAME07") || name == QLatin1String("E_NAME08")
             || name == QLatin1String("E_NAME09"))
        pickStaff(f);
    else if (name == QLatin1String("E_CD_SITEN"))
        pickBranch();
    else
        return false;
    return true;
}

void CoverPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_widths.apply();
    QWidget::changeEvent(event);
}

bool CoverPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_branchCaption && event->type() == QEvent::MouseButtonDblClick) {
        registerBranches();
        return true;
    }
    auto *f = qobject_cast<QLineEdit *>(watched);
    if (!f) {
        // The choice boxes move on with Enter like the fields.
        if (event->type() == QEvent::KeyPress && qobject_cast<QComboBox *>(watched)) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                focusNextChild();
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    const QString name = f->objectName();
    const bool typedAmount = name == QLatin1String("E_KIN_02") || name == QLatin1String("E_KIN_04");
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        if (openPicker(f))
            return true;
        if (m_memoGroups.contains(f)) {
            pickMemo(f);
            return true;
        }
        if (m_dateFields.contains(f)) {
            pickDate(f);
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            break;
        if (m_memoGroups.contains(f) && f->text().isEmpty()) {
            pickMemo(f);
            return true;
        }
        if (f->text().isEmpty() && openPicker(f))
            return true;
        if (name == QLatin1String("E_NAME02")) {
            // A job name typed for a private client is addressed to them, once.
            const QString customer = field(QStringLiteral("E_NAME01"))->text();
            if (!customer.isEmpty() && !f->text().startsWith(customer))
                f->setText(jobNameWithHonorific(customer, f->text(), f->text()));
        }
        focusNextChild();
        return true;
    }
    case QEvent::FocusIn:
        if (typedAmount) {
            const qint64 value = amountFromText(f->text());
            const bool wasBulk = m_bulk;
            m_bulk = true; // the same number, only shown as digits
            f->setText(value == 0 ? QString() : QString::number(value));
            m_bulk = wasBulk;
            m_amountOnEntry = value;
            QTimer::singleShot(0, f, &QLineEdit::selectAll);
        }
        break;
    case QEvent::FocusOut:
        if (name == QLatin1String("E_KIN_02")) {
            const qint64 discount = amountFromText(f->text());
            const bool wasBulk = m_bulk;
            m_bulk = true;
            f->setText(amountText(discount));
            m_bulk = wasBulk;
            // Said once, when the value is entered, not on every recalculation after it.
            if (discount < 0 && discount != m_amountOnEntry && !calculating())
                m_sheets.messages().notice(negativeDiscountMessage());
        } else if (name == QLatin1String("E_KIN_04")) {
            backward();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vela::sheet
