/*
 * Collects one material's fields into a MaterialForm and hands it to Masters for registration.
 * Every input is a QLineEdit made by addField, which stores it in m_fields under its object name,
 * and all later reads and writes go through field(name). edit() runs prefill(), which fills the
 * fields and recomputes the work type and account name labels, then shows the dialog modally. The
 * register button calls registerMaterial(), which builds form() and accepts only when Masters
 * stores it. eventFilter dispatches by object name: double-clicks open the pickers, Enter moves
 * focus on, and the amount fields switch between plain digits and formatted amounts as focus
 * enters and leaves.
 */
#include "materialregistrationdialog.h"

#include "accountlist.h"
#include "dialogbuttons.h"
#include "supplierpicker.h"
#include "unitlist.h"
#include "worktypelist.h"

#include "tools/numberformat.h"

#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace vela::masters {

namespace {

// The constructor gives these three fields the money validator and right alignment, and
// eventFilter reformats them on focus changes, so a name added here gets both.
const QStringList moneyFields
        = {QStringLiteral("E_KIN_01"), QStringLiteral("E_KIN_02"), QStringLiteral("E_KIN_06")};

// An unset optional gives empty text, so an unknown code shows as a blank field rather than 0; a
// value of 3 gives "3".
QString codeText(const std::optional<qint64> &code)
{
    return code ? QString::number(*code) : QString();
}

} // namespace

MaterialRegistrationDialog::MaterialRegistrationDialog(Masters &masters,
                                                       Lookups &lookups,
                                                       QWidget *parent)
    : QDialog(parent)
    , m_masters(masters)
    , m_lookups(lookups)
    , m_largeName(new QLabel(this))
    , m_middleName(new QLabel(this))
    , m_accountName(new QLabel(this))
    , m_register(new QPushButton(QStringLiteral("登録(&w)"), this))
    , m_chooser(new WorkTypeList(WorkTypeList::Columns::CodeAndName, this))
    , m_units(new UnitList(lookups, this))
    , m_accounts(new AccountList(lookups, this))
    , m_suppliers(new SupplierPicker(masters, this))
{
    setObjectName(QStringLiteral("TForm_bu_tou"));
    setWindowTitle(QStringLiteral("部材簡単登録"));
    auto *grid = new QGridLayout;
    int row = 0;
    // Captures row by reference. Each call puts a right-aligned caption in column 0, the widget in
    // column 1 and an optional name label in column 2, then moves to the next row. The hint label
    // below advances the same counter directly.
    const auto addRow = [&](const QString &caption, QWidget *w, QWidget *after = nullptr) {
        grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignRight);
        grid->addWidget(w, row, 1);
        if (after)
            grid->addWidget(after, row, 2);
        ++row;
    };
    // digits accepts up to nine digits or nothing and is shared by the account, number and
    // supplier fields. money accepts an optional minus and up to 15 digits or commas, so both
    // "1234567" and "1,234,567" can be typed.
    const QRegularExpression digits(QStringLiteral("[0-9]{0,9}"));
    const QRegularExpression money(QStringLiteral("-?[0-9,]{0,15}"));
    QLineEdit *large = addField(QStringLiteral("E_BL"), 4);
    QLineEdit *middle = addField(QStringLiteral("E_BM"), 4);
    // The work type codes cannot be typed; they change only through chooseLarge() and
    // chooseMiddle() on a double-click, which also keep the name labels in step.
    for (QLineEdit *code : {large, middle}) {
        code->setReadOnly(true);
        code->setToolTip(QStringLiteral("登録先工種はダブルクリックで変更"));
        code->setMaximumWidth(64);
    }
    addRow(QStringLiteral("大項目名"), large, m_largeName);
    addRow(QStringLiteral("中項目名"), middle, m_middleName);
    grid->addWidget(
            new QLabel(QStringLiteral("登録先工種はダブルクリックで変更"), this), row++, 1, 1, 2);
    addRow(QStringLiteral("名　　称"), addField(QStringLiteral("E_NAME01"), 40));
    addRow(QStringLiteral("摘　　要"), addField(QStringLiteral("E_NAME02"), 40));
    QLineEdit *unit = addField(QStringLiteral("E_TANI"), 12);
    unit->setToolTip(QStringLiteral("ダブルクリックで単位を選びます。"));
    addRow(QStringLiteral("単　　位"), unit);
    QLineEdit *keta = addField(QStringLiteral("E_KETA"), 1);
    // One character from 0 to 4, or empty.
    keta->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-4]")), keta));
    addRow(QStringLiteral("桁"), keta);
    QLineEdit *account = addField(QStringLiteral("E_KAMOKU"), 4);
    account->setValidator(new QRegularExpressionValidator(digits, account));
    account->setToolTip(QStringLiteral("コードを入力しEnter、又はダブルクリックで選びます。"));
    addRow(QStringLiteral("科　　目"), account, m_accountName);
    addRow(QStringLiteral("原　　価"), addField(QStringLiteral("E_KIN_01"), 15));
    addRow(QStringLiteral("単　　価"), addField(QStringLiteral("E_KIN_02"), 15));
    addRow(QStringLiteral("定　　価"), addField(QStringLiteral("E_KIN_06"), 15));
    // Must come after the three amount fields are added, since field() returns null for a name not
    // yet in m_fields.
    for (const QString &name : moneyFields) {
        field(name)->setValidator(new QRegularExpressionValidator(money, field(name)));
        field(name)->setAlignment(Qt::AlignRight);
    }
    addRow(QStringLiteral("備　　考"), addField(QStringLiteral("E_NAME03"), 60));
    addRow(QStringLiteral("部材CD"), addField(QStringLiteral("E_B_CD"), 20));
    QLineEdit *number = addField(QStringLiteral("E_BS"), 9);
    number->setValidator(new QRegularExpressionValidator(digits, number));
    number->setPlaceholderText(QStringLiteral("空白で自動採番"));
    addRow(QStringLiteral("番　　号"), number);
    QLineEdit *supplier = addField(QStringLiteral("E_S_CD"), 9);
    supplier->setValidator(new QRegularExpressionValidator(digits, supplier));
    supplier->setToolTip(QStringLiteral("ダブルクリックで業者を選びます。"));
    addRow(QStringLiteral("業者CD"), supplier);
    grid->setColumnStretch(1, 1);

    m_register->setObjectName(QStringLiteral("BitBtn1"));
    connect(m_register, &QPushButton::clicked, this, &MaterialRegistrationDialog::registerMaterial);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(registerCancelRow(this, m_register));
    resize(560, sizeHint().height());
}

// A second field with the same object name would replace the first in m_fields, leaving the first
// unreachable through field().
QLineEdit *MaterialRegistrationDialog::addField(const QString &objectName, int maxLength)
{
    QLineEdit *f = registrationField(this, objectName, maxLength);
    m_fields.insert(objectName, f);
    return f;
}

// Zero or negative work type codes and unset optional codes show as blanks, and amounts go through
// yenText. The name labels are recomputed afterwards because only showNames() and
// showAccountName() set them.
void MaterialRegistrationDialog::prefill(const MaterialForm &p, const QString &pcName)
{
    m_pcName = pcName;
    field(QStringLiteral("E_BL"))->setText(p.bl > 0 ? QString::number(p.bl) : QString());
    field(QStringLiteral("E_BM"))->setText(p.bm > 0 ? QString::number(p.bm) : QString());
    field(QStringLiteral("E_NAME01"))->setText(p.name01);
    field(QStringLiteral("E_NAME02"))->setText(p.name02);
    field(QStringLiteral("E_TANI"))->setText(p.tani);
    field(QStringLiteral("E_KETA"))->setText(codeText(p.keta));
    field(QStringLiteral("E_KAMOKU"))->setText(codeText(p.kamoku));
    field(QStringLiteral("E_KIN_01"))->setText(tools::yenText(p.kin01));
    field(QStringLiteral("E_KIN_02"))->setText(tools::yenText(p.kin02));
    field(QStringLiteral("E_KIN_06"))->setText(tools::yenText(p.kin06));
    field(QStringLiteral("E_NAME03"))->setText(p.name03);
    field(QStringLiteral("E_B_CD"))->setText(p.bCd);
    field(QStringLiteral("E_BS"))->setText(codeText(p.number));
    field(QStringLiteral("E_S_CD"))->setText(codeText(p.sCd));
    showNames();
    showAccountName();
    field(QStringLiteral("E_NAME01"))->setFocus();
}

bool MaterialRegistrationDialog::edit(const MaterialForm &prefill, const QString &pcName)
{
    this->prefill(prefill, pcName);
    return exec() == QDialog::Accepted;
}

// Work type codes use toLongLong, so blank text gives 0; the other numeric fields go through
// parseWholeNumber into optionals, and text fields are taken as typed.
MaterialForm MaterialRegistrationDialog::form() const
{
    const auto text = [this](const char *name) {
        return field(QLatin1String(name))->text();
    };
    MaterialForm f;
    f.bl = text("E_BL").toLongLong();
    f.bm = text("E_BM").toLongLong();
    f.name01 = text("E_NAME01");
    f.name02 = text("E_NAME02");
    f.tani = text("E_TANI");
    f.keta = tools::parseWholeNumber(text("E_KETA"));
    f.kamoku = tools::parseWholeNumber(text("E_KAMOKU"));
    f.kin01 = tools::parseWholeNumber(text("E_KIN_01"));
    f.kin02 = tools::parseWholeNumber(text("E_KIN_02"));
    f.kin06 = tools::parseWholeNumber(text("E_KIN_06"));
    f.name03 = text("E_NAME03");
    f.bCd = text("E_B_CD");
    f.number = tools::parseWholeNumber(text("E_BS"));
    f.sCd = tools::parseWholeNumber(text("E_S_CD"));
    return f;
}

// A refusal from Masters leaves the dialog open with the entries intact for correction. On success
// the notice is shown and accept() makes edit() return true. The PC name is the one passed to
// prefill().
void MaterialRegistrationDialog::registerMaterial()
{
    if (!m_masters.registerMaterial(form(), m_pcName, QDateTime::currentDateTime()))
        return;
    m_masters.messages().notice(registeredMessage());
    accept();
}

void MaterialRegistrationDialog::showNames()
{
    const auto [large, middle]
            = m_masters.workTypeNames(field(QStringLiteral("E_BL"))->text().toLongLong(),
                                      field(QStringLiteral("E_BM"))->text().toLongLong());
    m_largeName->setText(large);
    m_middleName->setText(middle);
}

void MaterialRegistrationDialog::showAccountName()
{
    // An empty or unparsable code clears the label without a lookup.
    const auto code = tools::parseWholeNumber(field(QStringLiteral("E_KAMOKU"))->text());
    m_accountName->setText(code ? m_lookups.accountNames().value(*code) : QString());
}

void MaterialRegistrationDialog::chooseLarge()
{
    // With no list nothing changes. The current large code preselects its entry through
    // kousyuCode(bl, 0).
    const auto entries = m_masters.kousyuList(KousyuList::Large);
    if (!entries)
        return;
    const qint64 bl = field(QStringLiteral("E_BL"))->text().toLongLong();
    const auto chosen = m_chooser->pick(*entries, kousyuCode(bl, 0));
    if (!chosen)
        return;
    // A middle code belongs to its large code, so picking a different large clears it. With 3
    // shown and 5 chosen, E_BM becomes blank; picking 3 again keeps it.
    if (chosen->lKubun != bl)
        field(QStringLiteral("E_BM"))->clear();
    field(QStringLiteral("E_BL"))->setText(QString::number(chosen->lKubun));
    showNames();
}

void MaterialRegistrationDialog::chooseMiddle()
{
    const qint64 bl = field(QStringLiteral("E_BL"))->text().toLongLong();
    // Middles are listed per large code, so without one the user picks the large first and needs a
    // second double-click for the middle.
    if (bl <= 0) {
        chooseLarge();
        return;
    }
    const auto entries = m_masters.kousyuList(KousyuList::MiddleOfLargeByCode, bl);
    if (!entries)
        return;
    const qint64 bm = field(QStringLiteral("E_BM"))->text().toLongLong();
    const auto chosen = m_chooser->pick(*entries, kousyuCode(bl, bm));
    if (!chosen)
        return;
    field(QStringLiteral("E_BM"))->setText(QString::number(chosen->mKubun));
    showNames();
}

bool MaterialRegistrationDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *f = qobject_cast<QLineEdit *>(watched);
    // Only line edits are handled; anything else goes straight to the base filter.
    if (!f)
        return QDialog::eventFilter(watched, event);
    const QString name = f->objectName();
    switch (event->type()) {
    // Each handled double-click returns true, so the field's own double-click word selection does
    // not run, even when the picker is cancelled.
    case QEvent::MouseButtonDblClick:
        if (name == QLatin1String("E_BL")) {
            chooseLarge();
            return true;
        }
        if (name == QLatin1String("E_BM")) {
            chooseMiddle();
            return true;
        }
        if (name == QLatin1String("E_TANI")) {
            if (const auto unit = m_units->pick())
                f->setText(unit->name);
            return true;
        }
        if (name == QLatin1String("E_KAMOKU")) {
            if (const auto account = m_accounts->pick()) {
                f->setText(codeText(account->code));
                showAccountName();
            }
            return true;
        }
        if (name == QLatin1String("E_S_CD")) {
            const qint64 bl = field(QStringLiteral("E_BL"))->text().toLongLong();
            const qint64 bm = field(QStringLiteral("E_BM"))->text().toLongLong();
            // The supplier list is narrowed to the work type only when both codes are set.
            // Otherwise 0 is passed, so large 2 with a blank middle gives 0.
            const qint64 kousyu = bl > 0 && bm > 0 ? kousyuCode(bl, bm) : 0;
            if (const auto code = m_suppliers->pick(kousyu))
                f->setText(QString::number(*code));
            return true;
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter is consumed in every field, so it moves focus instead of going on to the dialog.
        // In the account field the name label is refreshed first, since typing alone does not
        // update it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (name == QLatin1String("E_KAMOKU"))
                showAccountName();
            focusNextChild();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        // Money is edited as plain digits and shown with separators when left.
        if (moneyFields.contains(name))
            f->setText(codeText(tools::parseWholeNumber(f->text())));
        break;
    case QEvent::FocusOut:
        // On leaving, the typed digits are reparsed and shown as a formatted amount.
        if (moneyFields.contains(name))
            f->setText(tools::yenText(tools::parseWholeNumber(f->text())));
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vela::masters
