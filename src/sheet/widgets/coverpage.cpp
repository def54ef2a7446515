/*
 * Builds and runs the cover page of an estimate. It lays out three columns from the tables below:
 * the title fields, the overview and other-notes memo lines, the money block, and the status, lock
 * and page buttons. `load` shows a stored header through the book, and `header` reads the fields
 * back for `confirm`. Edits to the money fields run `forward`, which works out the dependent
 * figures, and leaving the total field runs `backward`, which derives the discount from a typed
 * total. `m_bulk` is set around every programmatic fill, so these recalculations do not re-enter,
 * and they never run while another page is up.
 */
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
    // Pads to two digits: 3 gives "03" and 12 stays "12". Field names such as E_MEMO03 or E_NEN01
    // are built this way.
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString codeText(qint64 code)
{
    // A code of 0 means none, so it shows as an empty field rather than "0".
    return code == 0 ? QString() : QString::number(code);
}

// How wide a field is drawn, measured in the text it is made for.
enum class Width {
    // The comments on these values are the intent of each measure; `measureOf` is what turns each
    // one into a pixel width.
    Text,         // texts of up to 80 characters; the 1920-pixel screen holds three columns
    HalfText,     // staff names, the branch name
    CustomerName, // the customer's name beside its code, as wide as a text together
    Code,         // codes, right-aligned
    Number,       // the estimate number
    JobNumber,    // 工事番号
    DatePart,     // year, month and day, right-aligned, as many digits as they take
    Amount,       // the money block, right-aligned
};

// A field of the 表題 box, in the order the Tab key visits them. A field starts a row under its
// caption unless it stands beside the previous one, with a word before or after it; a field of
// no length is a label that shows a name.
struct InfoField
{
    QString caption = {};
    QString objectName = {};
    // A length of 0 makes `infoBox` create the branch-name label instead of a line edit.
    int maxLength = 0;
    Width width = Width::Text;
    int memoGroup = 0; // the memo phrases a double-click offers
    int date = 0;      // 1 the estimate date, 2 the issue date
    // When false, the field starts a new grid row under `caption`; when true, it joins the
    // previous field's row strip.
    bool beside = false;
    bool readOnly = false;
    QString before = {};
    QString after = {};
    // An object name for the caption label; `infoBox` keeps the captioned label as the branch
    // caption and watches it for double-clicks.
    QString captionName = {};
};

// Order matters: `infoBox` walks this array top to bottom to form the rows, and widget creation
// order is the Tab order.
const InfoField infoFields[] = {
        {.caption = QStringLiteral("見積番号"),
         .objectName = QStringLiteral("E_MITU_NO"),
         .maxLength = 10,
         .width = Width::Number,
         .readOnly = true},
        {.objectName = QStringLiteral("E_JU_BAN"),
         .maxLength = 20,
         .width = Width::JobNumber,
         .beside = true,
         .before = QStringLiteral("工事番号")},
        {.caption = QStringLiteral("見積日付"),
         .objectName = QStringLiteral("E_NEN01"),
         .maxLength = 4,
         .width = Width::DatePart,
         .date = 1,
         .after = QStringLiteral("年")},
        {.objectName = QStringLiteral("E_TUKI01"),
         .maxLength = 2,
         .width = Width::DatePart,
         .date = 1,
         .beside = true,
         .after = QStringLiteral("月")},
        {.objectName = QStringLiteral("E_HI01"),
         .maxLength = 2,
         .width = Width::DatePart,
         .date = 1,
         .beside = true,
         .after = QStringLiteral("日")},
        {.caption = QStringLiteral("発 行 日"),
         .objectName = QStringLiteral("E_NEN02"),
         .maxLength = 4,
         .width = Width::DatePart,
         .date = 2,
         .after = QStringLiteral("年")},
        {.objectName = QStringLiteral("E_TUKI02"),
         .maxLength = 2,
         .width = Width::DatePart,
         .date = 2,
         .beside = true,
         .after = QStringLiteral("月")},
        {.objectName = QStringLiteral("E_HI02"),
         .maxLength = 2,
         .width = Width::DatePart,
         .date = 2,
         .beside = true,
         .after = QStringLiteral("日")},
        {.caption = QStringLiteral("得意先名"),
         .objectName = QStringLiteral("E_NAME01"),
         .maxLength = 80,
         .width = Width::CustomerName},
        {.objectName = QStringLiteral("E_T_CD"),
         .maxLength = 9,
         .width = Width::Code,
         .beside = true},
        {.caption = QStringLiteral("工事名称"),
         .objectName = QStringLiteral("E_NAME02"),
         .maxLength = 80,
         .memoGroup = 101},
        {.caption = QStringLiteral("工事場所"),
         .objectName = QStringLiteral("E_NAME03"),
         .maxLength = 80,
         .memoGroup = 201},
        {.caption = QStringLiteral("有効期限"),
         .objectName = QStringLiteral("E_NAME04"),
         .maxLength = 80,
         .memoGroup = 203},
        {.caption = QStringLiteral("工　　期"),
         .objectName = QStringLiteral("E_MEMO03"),
         .maxLength = 80,
         .memoGroup = 207},
        {.caption = QStringLiteral("支払条件"),
         .objectName = QStringLiteral("E_MEMO04"),
         .maxLength = 80,
         .memoGroup = 204},
        {.caption = QStringLiteral("備　　考"),
         .objectName = QStringLiteral("E_NAME05"),
         .maxLength = 80,
         .memoGroup = 202},
        {.objectName = QStringLiteral("E_NAME06"), .maxLength = 80, .memoGroup = 202},
        {.caption = QStringLiteral("営業担当"),
         .objectName = QStringLiteral("E_NAME07"),
         .maxLength = 80,
         .width = Width::HalfText},
        {.objectName = QStringLiteral("E_TANTOU_CD1"),
         .maxLength = 4,
         .width = Width::Code,
         .beside = true},
        {.caption = QStringLiteral("見積担当"),
         .objectName = QStringLiteral("E_NAME08"),
         .maxLength = 80,
         .width = Width::HalfText},
        {.objectName = QStringLiteral("E_TANTOU_CD2"),
         .maxLength = 4,
         .width = Width::Code,
         .beside = true},
        {.caption = QStringLiteral("入力確認"),
         .objectName = QStringLiteral("E_NAME09"),
         .maxLength = 80,
         .width = Width::HalfText},
        {.objectName = QStringLiteral("E_TANTOU_CD3"),
         .maxLength = 4,
         .width = Width::Code,
         .beside = true},
        // A double-click on the caption opens the branch registration.
        {.caption = QStringLiteral("支店ＣＤ"),
         .objectName = QStringLiteral("E_CD_SITEN"),
         .maxLength = 4,
         .width = Width::Code,
         .captionName = QStringLiteral("L_CD_SITEN")},
        {.objectName = QStringLiteral("L_SITEN_NAME"), .width = Width::HalfText, .beside = true},
};

// The 工事概要 (overview) lines 1–10 and その他 (other notes) lines 1–12 in line order.
const QList<int> overviewMemos = {5, 6, 7, 8, 17, 18, 19, 20, 21, 22};
// Together with E_MEMO03 and E_MEMO04 from the title table, these lists create every memo field
// from 03 to 26, which `showHeader` and `header` loop over.
const QList<int> otherMemos = {9, 10, 11, 12, 13, 14, 15, 16, 23, 24, 25, 26};

// A row of the money block: a figure worked out, an amount typed, or the tax rounding choice.
enum class Money { Figure, Typed, Rounding };
struct MoneyRow
{
    QString caption;
    QString objectName;
    Money kind;
    QString hint = {};
    // Passed to `setMaxLength`; the drawn width does not depend on it, because `measureOf` ignores
    // the length for `Width::Amount`.
    int maxLength = 18;
    bool cost = false; // hidden in the face-to-face view
};

// Rows are laid out in this order, one per grid row. Figure rows become read-only, and cost rows
// are collected so `setCostsShown` can hide them.
const MoneyRow moneyRows[] = {
        {QStringLiteral("見積金額"), QStringLiteral("E_KIN_01"), Money::Figure},
        {QStringLiteral("実行予算"), QStringLiteral("E_KIN_05"), Money::Figure, {}, 18, true},
        {QStringLiteral("値引金額"),
         QStringLiteral("E_KIN_02"),
         Money::Typed,
         QStringLiteral("値引き金額は、－（マイナス）を付けないで入力します。")},
        {QStringLiteral("改 め 計"), QStringLiteral("E_KIN_00"), Money::Figure},
        {QStringLiteral("粗 利 益"), QStringLiteral("E_ARARI"), Money::Figure, {}, 18, true},
        {QStringLiteral("利 益 率 (％)"),
         QStringLiteral("E_RIEKIRITU"),
         Money::Figure,
         {},
         18,
         true},
        {QStringLiteral("課税対象"), QStringLiteral("E_KAZEI_KIN"), Money::Figure},
        {QStringLiteral("消費税率 (％)"), QStringLiteral("E_ZEI_RITU"), Money::Typed, {}, 8},
        {QStringLiteral("税 計 算"),
         QStringLiteral("ComboBox3"),
         Money::Rounding,
         QStringLiteral("消費税額を切り捨て･切り上げ･四捨五入の切り替えで調整します。")},
        {QStringLiteral("消費税額"), QStringLiteral("E_KIN_03"), Money::Figure},
        {QStringLiteral("合計金額"),
         QStringLiteral("E_KIN_04"),
         Money::Typed,
         QStringLiteral(
                 "合計金額を入力しEnterキーを押すと値引き金額を逆算で計算します。端数の丸めは"
                 "税計算で切り捨て･切り上げ･四捨五入の切り替えで調整します。")},
};

// The fields whose change works the money block out again.
const QString moneyInputs[] = {QStringLiteral("E_KIN_01"),
                               QStringLiteral("E_KIN_05"),
                               QStringLiteral("E_KIN_02"),
                               QStringLiteral("E_KIN_00"),
                               QStringLiteral("E_KAZEI_KIN"),
                               QStringLiteral("E_KIN_03"),
                               QStringLiteral("E_ZEI_RITU"),
                               QStringLiteral("E_KIN_04")};

// The width of 38 repetitions of a single character in the current font. It is recomputed whenever
// `FieldWidths` applies the measure.
int textWidth(const QFontMetrics &m)
{
    return m.horizontalAdvance(QString(38, QChar(0x3042)));
}

int codeWidth(const QFontMetrics &m)
{
    // Six digits, wide enough for every code field, whose maximum length is 9 or 4.
    return tools::fieldWidth(m, QStringLiteral("999999"));
}

// Returns a function of the font metrics, not a number, so `m_widths` can apply it again after a
// font change.
tools::FieldWidths::Measure measureOf(Width width, int maxLength)
{
    switch (width) {
    case Width::Text:
        return textWidth;
    case Width::HalfText:
        return [](const QFontMetrics &m) {
            return textWidth(m) / 2;
        };
    case Width::CustomerName:
        return [](const QFontMetrics &m) {
            // Leaves room for the code field and an 8-pixel gap beside the name, so name and code
            // together span one text width.
            return textWidth(m) - codeWidth(m) - 8;
        };
    case Width::Code:
        return codeWidth;
    case Width::Number:
        return [](const QFontMetrics &m) {
            return tools::fieldWidth(m, QStringLiteral("99999999"));
        };
    case Width::JobNumber:
        return [](const QFontMetrics &m) {
            // Half the advance of twenty 'W' characters, plus 16 pixels.
            return m.horizontalAdvance(QString(20, u'W')) / 2 + 16;
        };
    case Width::DatePart:
        return [maxLength](const QFontMetrics &m) {
            // Takes as many digits as the part allows: a length of 4 measures "9999" and a length
            // of 2 measures "99".
            return tools::fieldWidth(m, QStringLiteral("9999").left(maxLength));
        };
    case Width::Amount:
        // Amount falls through to the shared return below, which is also the result for any value
        // not handled above.
        break;
    }
    return [](const QFontMetrics &m) {
        return tools::fieldWidth(m, QStringLiteral("999,999,999,999"));
    };
}

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

// Every field, combo and button is created by the builders first. The connections that follow look
// the fields up by name, and `m_fields.value` would yield null for a field not yet made.
CoverPage::CoverPage(WorkingSheets &sheets, QWidget *parent)
    : QWidget(parent)
    , m_sheets(sheets)
    , m_book(sheets)
{
    setObjectName(QStringLiteral("CoverPage"));
    auto *columns = new QHBoxLayout(this);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(16);

    // Left column: number, dates, customer, job, staff and branch.
    auto *left = new QVBoxLayout;
    left->addWidget(infoBox());
    left->addStretch();
    // Middle column: 工事概要, then the money block.
    auto *middle = new QVBoxLayout;
    middle->addWidget(memoBox(QStringLiteral("工事概要"), overviewMemos, 205));
    middle->addWidget(moneyBox());
    middle->addStretch();
    // Right column: その他, the status and lock boxes and the page's own buttons.
    auto *right = new QVBoxLayout;
    right->addWidget(memoBox(QStringLiteral("その他"), otherMemos, 206));
    addChoicesAndButtons(right);
    columns->addLayout(left);
    columns->addLayout(middle);
    columns->addLayout(right);
    columns->addStretch();

    for (const QString &name : moneyInputs)
        connect(m_fields.value(name), &QLineEdit::textChanged, this, &CoverPage::forward);
    connect(m_rounding, &QComboBox::currentIndexChanged, this, &CoverPage::forward);
    // `textEdited` and `activated` fire only on user input, so `edited` is not raised by `load` or
    // by recalculation.
    for (QLineEdit *f : std::as_const(m_fields))
        connect(f, &QLineEdit::textEdited, this, &CoverPage::edited);
    for (QComboBox *box : {m_rounding, m_status, m_lock}) {
        connect(box, &QComboBox::activated, this, &CoverPage::edited);
        // The filter lets Enter in a combo move focus on, like in the fields.
        box->installEventFilter(this);
    }
    connect(field(QStringLiteral("E_MITU_NO")),
            &QLineEdit::textChanged,
            this,
            &CoverPage::numberShown);
    connect(field(QStringLiteral("E_CD_SITEN")),
            &QLineEdit::textChanged,
            this,
            &CoverPage::showBranchName);
    connect(m_confirm, &QPushButton::clicked, this, &CoverPage::confirm);
    // The move goes through `WorkingSheets::showSummary`, which may refuse it; the page changes
    // only if the move is accepted.
    connect(m_down, &QPushButton::clicked, &sheets, [this] { m_sheets.showSummary(); });

    // Without lookups there is no memo list, and `pickMemo` then does nothing.
    if (masters::Lookups *lookups = sheets.lookups())
        m_memoList = new masters::MemoList(lookups->connection(), sheets.messages(), this);
    m_calendar = new masters::CalendarPicker(this);
}

QGroupBox *CoverPage::infoBox()
{
    auto *box = new QGroupBox(QStringLiteral("表　題"), this);
    auto *grid = new QGridLayout(box);
    grid->setVerticalSpacing(4);
    // Starts at -1 because every field that opens a row increments it before use, so the first row
    // is 0.
    int row = -1;
    std::vector<QWidget *> parts; // of the row being laid out
    // Places the collected widgets of the row in column 1. A single widget goes in directly;
    // several are wrapped in one strip, for example the estimate number, the "工事番号" label and the
    // job number edit on row 0.
    const auto layOut = [&] {
        if (!parts.empty())
            grid->addWidget(
                    parts.size() == 1 ? parts.front() : tools::rowStrip(this, parts), row, 1);
        parts.clear();
    };
    for (const InfoField &f : infoFields) {
        if (!f.beside) {
            // The previous row is flushed before the caption of the new row is added.
            layOut();
            QLabel *caption = captionLabel(f.caption, this);
            caption->setObjectName(f.captionName);
            grid->addWidget(caption, ++row, 0);
            // Only the 支店ＣＤ entry has a caption name, so that caption is the one kept.
            if (!f.captionName.isEmpty())
                m_branchCaption = caption;
        }
        if (!f.before.isEmpty())
            parts.push_back(captionLabel(f.before, this));
        if (f.maxLength == 0) {
            m_branchName = new QLabel(this);
            m_branchName->setObjectName(f.objectName);
            // The branch name gets a minimum width rather than a fixed one, so a long name can
            // still widen it.
            m_widths.atLeast(m_branchName, measureOf(f.width, 0));
            parts.push_back(m_branchName);
            continue;
        }
        QLineEdit *edit = addLine(f.objectName, f.maxLength);
        m_widths.fix(edit, measureOf(f.width, f.maxLength));
        if (f.width == Width::Code || f.width == Width::DatePart)
            edit->setAlignment(Qt::AlignRight);
        if (f.readOnly) {
            edit->setReadOnly(true);
            edit->setFocusPolicy(Qt::NoFocus);
        }
        if (f.memoGroup > 0)
            m_memoGroups.insert(edit, f.memoGroup);
        if (f.date > 0) {
            edit->setToolTip(QStringLiteral("ダブルクリックでカレンダーから選択します。"));
            m_dateFields.insert(edit, f.date);
        }
        parts.push_back(edit);
        if (!f.after.isEmpty())
            parts.push_back(new QLabel(f.after, this));
    }
    // Flushes the last row, which has no following field to trigger it.
    layOut();
    // Relies on one table entry having a caption name; the branch caption is dereferenced here
    // without a check.
    m_branchCaption->setToolTip(QStringLiteral("ダブルクリックで本支店マスター登録を開きます。"));
    m_branchCaption->installEventFilter(this);
    return box;
}

QGroupBox *CoverPage::memoBox(const QString &title, const QList<int> &memos, int group)
{
    auto *box = new QGroupBox(title, this);
    auto *grid = new QGridLayout(box);
    grid->setVerticalSpacing(3);
    for (int i = 0; i < memos.size(); ++i) {
        // Lines are named from the memo numbers, so index 0 of `overviewMemos` becomes E_MEMO05
        // under the label "1".
        QLineEdit *f = addLine(QStringLiteral("E_MEMO") + twoDigits(memos[i]), 80);
        m_widths.fix(f, textWidth);
        // All lines of a box share one memo group, passed in by the caller.
        m_memoGroups.insert(f, group);
        grid->addWidget(new QLabel(QString::number(i + 1), box), i, 0, Qt::AlignRight);
        grid->addWidget(f, i, 1);
    }
    return box;
}

QGroupBox *CoverPage::moneyBox()
{
    auto *box = new QGroupBox(QStringLiteral("金　額"), this);
    auto *grid = new QGridLayout(box);
    grid->setVerticalSpacing(3);
    int row = 0;
    for (const MoneyRow &r : moneyRows) {
        QWidget *w = nullptr;
        if (r.kind == Money::Rounding) {
            m_rounding = new QComboBox(this);
            m_rounding->setObjectName(r.objectName);
            // Item order must match the `TaxRounding` values, since the index is cast to and from
            // that enum.
            m_rounding->addItems(taxRoundingCaptions());
            w = m_rounding;
        } else {
            QLineEdit *f = addLine(r.objectName, r.maxLength);
            f->setAlignment(Qt::AlignRight);
            m_widths.fix(f, measureOf(Width::Amount, r.maxLength));
            if (r.kind == Money::Figure) {
                f->setReadOnly(true);
                f->setFocusPolicy(Qt::NoFocus);
            }
            w = f;
        }
        w->setToolTip(r.hint);
        QLabel *caption = captionLabel(r.caption, this);
        grid->addWidget(caption, row, 0);
        grid->addWidget(w, row++, 1, Qt::AlignLeft);
        if (r.cost)
            m_costWidgets.insert(m_costWidgets.end(), {caption, w});
    }
    return box;
}

void CoverPage::addChoicesAndButtons(QVBoxLayout *column)
{
    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("ComboBox1"));
    m_status->addItems(statusCaptions());
    m_lock = new QComboBox(this);
    m_lock->setObjectName(QStringLiteral("ComboBox2"));
    m_lock->addItems(lockCaptions());
    // ロック is written by the next registering; 編集中 unlocks the registered estimate at once.
    connect(m_lock, &QComboBox::activated, this, [this](int index) {
        // Only a user choice of item 0 on an estimate with a positive number asks for an unlock;
        // choosing the lock item waits for the next registering.
        if (index == 0 && m_estimateNo && *m_estimateNo > 0)
            emit unlockRequested(*m_estimateNo);
    });
    auto *boxes = new QGridLayout;
    boxes->addWidget(captionLabel(QStringLiteral("状　態"), this), 0, 0);
    boxes->addWidget(m_status, 0, 1);
    boxes->addWidget(captionLabel(QStringLiteral("ロック"), this), 1, 0);
    boxes->addWidget(m_lock, 1, 1);
    boxes->setColumnStretch(2, 1);
    column->addLayout(boxes);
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
    column->addLayout(buttons);
    column->addStretch();
    // The reference the window's first fit measures the layout by; it does nothing itself.
    auto *workClose = new QPushButton(this);
    workClose->setObjectName(QStringLiteral("WorkClose"));
    workClose->setFlat(true);
    workClose->setFocusPolicy(Qt::NoFocus);
    workClose->setFixedSize(24, 24);
    column->addWidget(workClose);
}

void CoverPage::numberShown(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // Text that does not parse, or is 0 or negative, counts as no estimate. `setCurrentIndex` does
    // not emit `activated`, so resetting the lock here sends no unlock request.
    if (!ok || n <= 0) {
        m_lock->setCurrentIndex(0); // an estimate without a number has nothing to lock
        emit estimateNumberChanged(std::nullopt);
    } else {
        emit estimateNumberChanged(n);
    }
}

QLineEdit *CoverPage::addLine(const QString &objectName, int maxLength)
{
    auto *f = new QLineEdit(this);
    f->setObjectName(objectName);
    f->setMaxLength(maxLength);
    f->installEventFilter(this);
    // Keyed by object name; `field` and the money and date code depend on every name being unique.
    m_fields.insert(objectName, f);
    return f;
}

QLineEdit *CoverPage::field(const QString &objectName) const
{
    return m_fields.value(objectName);
}

void CoverPage::load()
{
    // When the book yields no header, the fields keep whatever they showed.
    const std::optional<CoverHeader> h = m_book.open();
    if (!h)
        return;
    showHeader(*h);
    refreshTotals();
}

void CoverPage::showHeader(const CoverHeader &h)
{
    // Held for the whole fill, so each `setText` on a money input leaves `forward` idle until
    // `refreshTotals` runs it once.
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
    // The revised total is filled directly as estimate minus discount, since `forward` is
    // suppressed; for example 500,000 − 20,000 gives 480,000.
    field(QStringLiteral("E_KIN_00"))->setText(amountText(h.estimate - h.discount));
    field(QStringLiteral("E_KIN_03"))->setText(amountText(h.tax));
    field(QStringLiteral("E_KIN_04"))->setText(amountText(h.total));
    field(QStringLiteral("E_ZEI_RITU"))->setText(rateText(h.rate));
    m_rounding->setCurrentText(taxRoundingCaption(h.rounding));
    // An empty status leaves the current choice instead of clearing the combo.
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
    // Restores the earlier state rather than clearing it, so a call made during a bulk fill does
    // not end that fill early.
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
    // Outside the cover page the money block is not recalculated at all, not even on textChanged.
    return m_bulk || m_sheets.page() != Page::Cover;
}

void CoverPage::refreshTotals()
{
    const std::optional<CoverLines> lines = m_book.readLines();
    if (!lines)
        return;
    // Kept for later `forward` and `backward` runs, which take the non-taxable part from here
    // rather than from a field.
    m_nonTaxable = lines->nonTaxable;
    m_bulk = true;
    field(QStringLiteral("E_KIN_01"))->setText(amountText(lines->estimate));
    field(QStringLiteral("E_KIN_05"))->setText(amountText(lines->budget));
    m_bulk = false;
    // Runs after `m_bulk` is cleared, so the whole block is worked out from the new estimate and
    // budget. It still does nothing when another page is up.
    forward();
    // Emitted even when `forward` returned early because the cover page is not shown.
    emit estimateTotalsChanged(lines->estimate, lines->budget);
}

void CoverPage::setFigures(const CoverFigures &f, bool includingTotal)
{
    field(QStringLiteral("E_KIN_00"))->setText(amountText(f.revised));
    QLineEdit *profit = field(QStringLiteral("E_ARARI"));
    profit->setText(amountText(f.profit));
    // A negative profit is drawn in red; otherwise the style is reset so an earlier red does not
    // stay.
    profit->setStyleSheet(f.profit < 0 ? QStringLiteral("color: red;") : QString());
    // Without an estimate there is no rate: the previous estimate's does not stay.
    field(QStringLiteral("E_RIEKIRITU"))
            ->setText(f.profitRate ? tools::formatNumber(*f.profitRate, u"#,##0.00") : QString());
    field(QStringLiteral("E_KAZEI_KIN"))->setText(amountText(f.taxable));
    const bool included = m_rounding->currentIndex() == int(TaxRounding::IncludedInPrices);
    // When taxes are included in prices, the tax field shows 0 whatever the figures say.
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
    // An empty combo reports -1, which is clamped to the first rounding choice.
    in.rounding = TaxRounding(std::max(m_rounding->currentIndex(), 0));
    in.nonTaxable = m_nonTaxable;
    // While the user is typing in the total field, its text is not overwritten by the
    // recalculation that each keystroke triggers.
    setFigures(forwardFigures(in), !field(QStringLiteral("E_KIN_04"))->hasFocus());
    m_bulk = false;
    emit estimateTotalsChanged(in.estimate, in.budget);
}

void CoverPage::backward()
{
    // Runs when focus leaves the total field, including after Enter moves focus on.
    if (calculating())
        return;
    QLineEdit *totalField = field(QStringLiteral("E_KIN_04"));
    const qint64 total = amountFromText(totalField->text());
    const qint64 revised = amountFromText(field(QStringLiteral("E_KIN_00"))->text());
    const qint64 tax = amountFromText(field(QStringLiteral("E_KIN_03"))->text());
    m_bulk = true;
    // A total that already matches needs no discount change and is only reformatted: revised
    // 100,000 plus tax 10,000 with 110,000 typed stays as it is.
    if (total == revised + tax) {
        totalField->setText(amountText(total));
        m_bulk = false;
        return;
    }
    // The discount is not read from its field; it is the unknown that `figuresFromTotal` solves
    // for.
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
    // When rounding cannot reach the typed total exactly, the user is told which total was reached
    // instead.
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
    // Only the issue date may be left wholly blank; it then yields a null QDate, which is distinct
    // from the failure result nullopt.
    if (emptyIsNoDate && f.year.isEmpty() && f.month.isEmpty() && f.day.isEmpty())
        return QDate();
    const tools::FieldsDate read = tools::dateFromFields(f, m_sheets.clock());
    // Writes the parts back from `f`, so the fields show at least the trimmed text, even when the
    // date is then refused.
    y->setText(f.year);
    m->setText(f.month);
    d->setText(f.day);
    if (read.invalid) {
        m_sheets.messages().notice(tools::invalidDateMessage());
        // Focus goes to the year of the refused date, so the user can correct it.
        y->setFocus();
        return std::nullopt;
    }
    return read.date;
}

std::optional<CoverHeader> CoverPage::header()
{
    CoverHeader h;
    // The estimate date is required and checked first; a bad date stops the read before the issue
    // date is looked at.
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
    // Codes are parsed with the amount parser, so empty text is read like an absent code.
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
    // A refused date has already shown its notice and moved focus in `dateOf`.
    const auto shown = header();
    if (!shown)
        return false;
    if (!m_book.confirm(*shown))
        return false;
    // Reads the totals again after a successful confirm, so the money block matches what was
    // stored.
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
    // Group 101 is the one given to E_NAME02 in the title table; its phrase is combined with the
    // customer name and the current text rather than replacing the text.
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
    // Empty or non-numeric parts read as 0 and give an invalid date, so the calendar then opens on
    // today from the sheets' clock.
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

// With no masters, no pickers are made, and the customer, staff and branch pickers later return
// without acting.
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
    // The number at the end of the name field selects the code field: E_NAME08 gives 8 − 6 = 2, so
    // the picked code goes to E_TANTOU_CD2.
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
    // Each branch becomes a code and name entry, in the order the masters return them.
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
    // Modal; afterwards the name is read again, since the registration may have renamed the branch
    // whose code is shown.
    m_branches->exec();
    showBranchName();
}

void CoverPage::showBranchName()
{
    // A code that does not parse reads as 0; whatever the book returns for it becomes the label
    // text.
    const qint64 code = amountFromText(field(QStringLiteral("E_CD_SITEN"))->text());
    m_branchName->setText(m_book.branchName(code));
}

bool CoverPage::openPicker(QLineEdit *f)
{
    // Returns true when the field has a picker, even if the user then cancels it; callers then
    // treat the event as handled.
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
    // The width measures depend on the font metrics, so a font change reapplies all of them.
    if (event->type() == QEvent::FontChange)
        m_widths.apply();
    QWidget::changeEvent(event);
}

bool CoverPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only the branch caption label is watched for double-clicks; the event is consumed so the
    // label does nothing else with it.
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
    // The discount and the total are the two typed amounts that switch between plain digits while
    // edited and formatted text otherwise.
    const bool typedAmount = name == QLatin1String("E_KIN_02") || name == QLatin1String("E_KIN_04");
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // A double-click tries the picker first, then the memo phrases, then the calendar; a field
        // listed for none of them passes the event on.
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
        // Enter on an empty memo field offers the phrases; a field that already has text just
        // moves on.
        if (m_memoGroups.contains(f) && f->text().isEmpty()) {
            pickMemo(f);
            return true;
        }
        // Enter on an empty customer, staff or branch field opens its picker instead of moving on.
        if (f->text().isEmpty() && openPicker(f))
            return true;
        if (name == QLatin1String("E_NAME02")) {
            // A job name typed for a private client is addressed to them, once.
            const QString customer = field(QStringLiteral("E_NAME01"))->text();
            // Text that already starts with the customer name is left alone, so pressing Enter
            // again does not add the name a second time.
            if (!customer.isEmpty() && !f->text().startsWith(customer))
                f->setText(jobNameWithHonorific(customer, f->text(), f->text()));
        }
        // Enter always moves to the next field and is consumed. For the total field this raises
        // FocusOut, which runs `backward`.
        focusNextChild();
        return true;
    }
    case QEvent::FocusIn:
        if (typedAmount) {
            const qint64 value = amountFromText(f->text());
            const bool wasBulk = m_bulk;
            m_bulk = true; // the same number, only shown as digits
            // For example "1,234,000" becomes "1234000", and zero becomes an empty field. `m_bulk`
            // keeps this redisplay from running `forward`.
            f->setText(value == 0 ? QString() : QString::number(value));
            m_bulk = wasBulk;
            // The amount on entry is remembered so leaving the field can tell whether the user
            // changed it.
            m_amountOnEntry = value;
            // Deferred to the event loop, so the select-all runs after the line edit has finished
            // taking focus.
            QTimer::singleShot(0, f, &QLineEdit::selectAll);
        }
        break;
    case QEvent::FocusOut:
        if (name == QLatin1String("E_KIN_02")) {
            const qint64 discount = amountFromText(f->text());
            const bool wasBulk = m_bulk;
            m_bulk = true;
            // Shown formatted again on leaving. Recalculation already happened while typing, so it
            // is suppressed here.
            f->setText(amountText(discount));
            m_bulk = wasBulk;
            // Said once, when the value is entered, not on every recalculation after it.
            if (discount < 0 && discount != m_amountOnEntry && !calculating())
                m_sheets.messages().notice(negativeDiscountMessage());
        } else if (name == QLatin1String("E_KIN_04")) {
            // Only the total field derives other figures when left; a changed discount was already
            // worked forward on each keystroke.
            backward();
        }
        break;
    default:
        break;
    }
    // Focus and key events not consumed above also reach the line edit, so its normal focus
    // handling still runs.
    return QWidget::eventFilter(watched, event);
}

} // namespace vela::sheet
