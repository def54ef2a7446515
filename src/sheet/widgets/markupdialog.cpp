/*
 * Builds the markup-rate dialog: six rows of source total, rate, optional preview and action
 * button, laid out from a fixed text table, plus radio groups for the rounding unit and mode.
 * openWith stores the two totals and fills the sources and previews, and each change of a rate
 * redraws that row's preview. An action button turns its row's rate and the checked radios into a
 * Request and hands it to the runner. The dialog accepts only when the runner reports that the
 * lines changed. Hovering a button tints its row's fields.
 */
#include "markupdialog.h"

#include "tools/numberformat.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vela::sheet {

namespace {

// Whole amounts with thousands grouping, as the source and preview fields show them.
QString totalText(qint64 amount)
{
    return tools::formatNumber(double(amount), u"#,###");
}

// One action row's texts and field names. Entry i of rowTexts describes m_rows[i] and MarkupAction
// i + 1, so the table must follow the action numbers. A null previewField leaves that row without
// a preview field.
struct RowText
{
    const char *sourceField;
    const char *sourceLabel;
    const char *targetLabel;
    const char *previewField; // none for the profit-rate rows
    const char *caption;
};

// Rows 1 to 6 in the order of the actions.
constexpr std::array<RowText, 6> rowTexts = {{
        {"KIN_MITU_1", "見積金額 ×", "％で見積金額を計算", "E_KIN_01", "見積　→　見積"},
        {"KIN_MITU_2", "見積金額 ×", "％で実行予算を計算", "E_KIN_05", "見積　→　原価"},
        {"KIN_JITU_1", "実行予算 ×", "％で実行予算を計算", "E_KIN_06", "原価　→　原価"},
        {"KIN_JITU_2", "実行予算 ×", "％で見積金額を計算", "E_KIN_02", "原価　→　見積"},
        {"KIN_JITU_3", "実行予算 から利益率", "％で単価計算", nullptr, "原価　→　見積"},
        {"KIN_MITU_3", "見積金額 から利益率", "％で原価設定", nullptr, "見積　→　原価"},
}};

// Shown figures only: read-only and out of the focus chain, so Tab moves only between the rate
// fields and the buttons.
QLineEdit *readOnlyAmount(const QString &name, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setAlignment(Qt::AlignRight);
    return field;
}

} // namespace

MarkupDialog::MarkupDialog(QWidget *parent)
    : QDialog(parent)
    , m_unit(new QButtonGroup(this))
    , m_mode(new QButtonGroup(this))
    , m_scope(new QLabel(this))
{
    setObjectName(QStringLiteral("Form_kakeritu"));
    setWindowTitle(QStringLiteral("掛率計算"));
    auto *layout = new QVBoxLayout(this);
    m_scope->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(m_scope);

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("元見積・元実行"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("掛率"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("後見積・後実行"), this), 0, 4);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const RowText &text = rowTexts[i];
        Row &row = m_rows[i];
        // Grid row 0 holds the headings, so row i sits on grid row i + 1. That number is also its
        // action number and the suffix of E_RITU_n and SB_n.
        const int r = int(i) + 1;
        row.source = readOnlyAmount(QString::fromLatin1(text.sourceField), this);
        grid->addWidget(row.source, r, 0);
        grid->addWidget(new QLabel(QString::fromUtf8(text.sourceLabel), this), r, 1);
        row.rate = new QLineEdit(this);
        row.rate->setObjectName(QStringLiteral("E_RITU_%1").arg(r));
        row.rate->setAlignment(Qt::AlignRight);
        row.rate->setMaximumWidth(80);
        grid->addWidget(row.rate, r, 2);
        grid->addWidget(new QLabel(QString::fromUtf8(text.targetLabel), this), r, 3);
        if (text.previewField) {
            row.preview = readOnlyAmount(QString::fromLatin1(text.previewField), this);
            grid->addWidget(row.preview, r, 4);
        }
        auto *button = new QPushButton(QString::fromUtf8(text.caption), this);
        button->setObjectName(QStringLiteral("SB_%1").arg(r));
        // Without auto-default, Enter in a rate field does not press an action button.
        button->setAutoDefault(false);
        // The dialog watches hover on the button so eventFilter can tint the row.
        button->installEventFilter(this);
        row.button = button;
        grid->addWidget(button, r, 5);
        const auto action = MarkupAction(r);
        connect(row.rate, &QLineEdit::textChanged, this, [this, action] { showPreview(action); });
        connect(button, &QPushButton::clicked, this, [this, action] { run(action); });
    }
    // The two profit-rate rows start at 25, and the others start empty. The dialog is kept between
    // uses, so whatever the user types stays for the next opening.
    m_rows[4].rate->setText(QStringLiteral("25"));
    m_rows[5].rate->setText(QStringLiteral("25"));
    layout->addLayout(grid);

    // Radio ids are the caption positions counted from 0, and the first button starts checked.
    // request reads these ids.
    const auto radioGroup = [this](const QString &name,
                                   const QString &title,
                                   const QStringList &captions,
                                   QButtonGroup *group) {
        auto *box = new QGroupBox(title, this);
        box->setObjectName(name);
        auto *row = new QHBoxLayout(box);
        for (int i = 0; i < captions.size(); ++i) {
            auto *radio = new QRadioButton(captions[i], box);
            group->addButton(radio, i);
            row->addWidget(radio);
        }
        group->button(0)->setChecked(true);
        return box;
    };
    auto *choices = new QHBoxLayout;
    choices->addWidget(radioGroup(QStringLiteral("RadioGroup1"),
                                  QStringLiteral("丸メ桁"),
                                  {QStringLiteral("壱円単位"),
                                   QStringLiteral("拾円単位"),
                                   QStringLiteral("百円単位"),
                                   QStringLiteral("千円単位")},
                                  m_unit));
    choices->addWidget(radioGroup(
            QStringLiteral("RadioGroup2"),
            QStringLiteral("丸メ処理"),
            {QStringLiteral("切り捨て"), QStringLiteral("切り上げ"), QStringLiteral("四捨五入")},
            m_mode));
    layout->addLayout(choices);
    layout->addWidget(new QLabel(
            QStringLiteral("（注意）変更行・確認チェックの行は計算から除外します。"), this));
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("BitBtn1"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    layout->addLayout(bottom);
}

QString MarkupDialog::everyLineText()
{
    return QStringLiteral("全工種を再計算します。");
}

QString MarkupDialog::lineText(const QString &name)
{
    return name + QStringLiteral("を再計算します。");
}

int MarkupDialog::openWith(qint64 estimateTotal, qint64 budgetTotal, const QString &scopeText)
{
    m_estimate = estimateTotal;
    m_budget = budgetTotal;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const auto action = MarkupAction(i + 1);
        // The source shows the estimate total when readsPrice holds for the action, and the budget
        // total otherwise. Previews are redrawn because the totals just changed.
        m_rows[i].source->setText(totalText(readsPrice(action) ? m_estimate : m_budget));
        showPreview(action);
    }
    m_scope->setText(scopeText);
    return exec();
}

QLineEdit *MarkupDialog::field(const QString &objectName) const
{
    return findChild<QLineEdit *>(objectName);
}

QAbstractButton *MarkupDialog::actionButton(MarkupAction action) const
{
    return m_rows[index(action)].button;
}

MarkupDialog::Request MarkupDialog::request(MarkupAction action) const
{
    Request r;
    r.action = action;
    r.rate = parseMarkupRate(m_rows[index(action)].rate->text());
    // The unit id is cast straight to PriceRoundingUnit, so the caption order must match that
    // enum. An id of -1, meaning nothing is checked, becomes 0.
    r.rounding.unit = tools::PriceRoundingUnit(std::max(m_unit->checkedId(), 0));
    static constexpr std::array<tools::RoundingMode, 3> modes
            = {tools::RoundingMode::Truncate, tools::RoundingMode::Up, tools::RoundingMode::HalfUp};
    // Mode ids follow the captions 切り捨て, 切り上げ, 四捨五入 in order. Clamping keeps a missing or stray id
    // inside the table.
    r.rounding.mode = modes[size_t(std::clamp(m_mode->checkedId(), 0, 2))];
    return r;
}

void MarkupDialog::showPreview(MarkupAction action)
{
    const Row &row = m_rows[index(action)];
    if (!row.preview)
        return;
    // The source is chosen the same way as in openWith, so the preview starts from the figure
    // shown to its left.
    const qint64 source = readsPrice(action) ? m_estimate : m_budget;
    row.preview->setText(
            totalText(markupPreview(action, source, parseMarkupRate(row.rate->text()))));
}

void MarkupDialog::highlight(MarkupAction action, bool on)
{
    const Row &row = m_rows[index(action)];
    // An empty style sheet clears the tint when off. The null preview of rows 5 and 6 is skipped.
    const QString style = on ? QStringLiteral("background-color: #ffff99;") : QString();
    for (QLineEdit *field : {row.source, row.rate, row.preview})
        if (field)
            field->setStyleSheet(style);
}

bool MarkupDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter and Leave on an action button tint or clear its row. Every event still goes on to
    // QDialog.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].button == watched)
                highlight(MarkupAction(i + 1), event->type() == QEvent::Enter);
    }
    return QDialog::eventFilter(watched, event);
}

void MarkupDialog::run(MarkupAction action)
{
    // With no runner set, or with a request that is refused or declined, the dialog stays open
    // with its rates.
    if (m_runner && m_runner(request(action)))
        accept();
}

} // namespace vela::sheet
