/*
 * A dialog over the branch master: the table lists the branches read from Masters, a double-click
 * copies one into the form fields, and F3, F4 or the buttons store or delete the branch whose code
 * the fields show. Each successful store or delete reads the list again. The fields are kept in a
 * hash by object name, which field() looks up. m_branches mirrors the table row for row so that
 * loadRow() can index it. A double-click on the 〒 field is caught by the dialog's event filter and
 * fills the zip and first address from the postal-code dictionary.
 */
#include "branchregistration.h"

#include "postalcodedictionary.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vela::masters {

BranchRegistration::BranchRegistration(Masters &masters, QWidget *parent)
    : QDialog(parent)
    , m_masters(masters)
    , m_list(new QTableWidget(0, 7, this))
    , m_postalCodes(new PostalCodeDictionary(masters, this))
{
    setObjectName(QStringLiteral("TForm_SITEN_TOUROKU"));
    setWindowTitle(QStringLiteral("本支店マスター登録"));
    m_list->setObjectName(QStringLiteral("DBGrid1"));
    // Seven columns, matching the seven cells reload() writes per row; FAX appears only in the
    // form.
    m_list->setHorizontalHeaderLabels({QStringLiteral("CD"),
                                       QStringLiteral("支店名"),
                                       QStringLiteral("代表者名"),
                                       QStringLiteral("郵便番号"),
                                       QStringLiteral("住所１"),
                                       QStringLiteral("住所２"),
                                       QStringLiteral("電話")});
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnWidth(0, 48);
    m_list->setColumnWidth(4, 260);
    // The grid takes no edits, so a double-click only loads the row into the fields below.
    connect(m_list, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { loadRow(row); });

    auto *form = new QFormLayout;
    // Creates a field, registers it in m_fields under its object name for field(), and adds it to
    // the form; it captures form by reference, so it is used only inside the constructor.
    const auto add = [&](const char *name, const QString &caption, int maxLength) {
        auto *f = new QLineEdit(this);
        f->setObjectName(QLatin1String(name));
        f->setMaxLength(maxLength);
        m_fields.insert(f->objectName(), f);
        form->addRow(caption, f);
        return f;
    };
    QLineEdit *code = add("E_CD", QStringLiteral("支店CD"), 4);
    // Only up to four digits are accepted, so toLongLong() in shownBranch() and deleteShown() sees
    // digits or an empty text, which gives 0.
    code->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,4}")), code));
    code->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("99999")) + 16);
    add("E_NAME", QStringLiteral("支店名"), 100);
    add("E_DAIHYOU", QStringLiteral("代表者名"), 50);
    QLineEdit *zip = add("E_ZIP", QStringLiteral("〒"), 14);
    zip->setToolTip(QStringLiteral("ダブルクリックで郵便番号辞書から住所をセットします。"));
    // The dialog filters the zip field's events; see eventFilter().
    zip->installEventFilter(this);
    add("E_ADD1", QStringLiteral("会社住所"), 100);
    add("E_ADD2", QStringLiteral("住所２"), 100);
    add("E_TEL", QStringLiteral("TEL"), 14);
    add("E_FAX", QStringLiteral("FAX"), 14);

    auto *store = new QPushButton(QStringLiteral("F･3 登　録"), this);
    store->setObjectName(QStringLiteral("BitBtn1"));
    auto *remove = new QPushButton(QStringLiteral("F･4 削　除"), this);
    remove->setObjectName(QStringLiteral("BitBtn2"));
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    // These buttons are not auto-default, so Enter in a field presses none of them.
    for (QPushButton *b : {store, remove, close})
        b->setAutoDefault(false);
    connect(store, &QPushButton::clicked, this, &BranchRegistration::registerShown);
    connect(remove, &QPushButton::clicked, this, &BranchRegistration::deleteShown);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(store);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(900, 600);
}

// Clears every field, refills the list and puts the cursor in the code field; it always reports
// true.
bool BranchRegistration::load()
{
    for (QLineEdit *f : std::as_const(m_fields))
        f->clear();
    reload();
    field(QStringLiteral("E_CD"))->setFocus();
    return true;
}

void BranchRegistration::reload()
{
    // On a failed read, the list and m_branches stay as they were.
    const auto branches = m_masters.branches();
    if (!branches)
        return;
    // Kept so that table row r is m_branches[r].
    m_branches = *branches;
    m_list->setRowCount(int(m_branches.size()));
    for (int r = 0; r < int(m_branches.size()); ++r) {
        const Branch &b = m_branches[size_t(r)];
        const QStringList texts = {QString::number(b.code),
                                   b.name,
                                   b.representative,
                                   b.zip,
                                   b.address1,
                                   b.address2,
                                   b.tel};
        for (int c = 0; c < texts.size(); ++c)
            m_list->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
}

Branch BranchRegistration::shownBranch() const
{
    const auto text = [this](const char *name) {
        return field(QLatin1String(name))->text();
    };
    // An empty code gives 0.
    return {text("E_CD").toLongLong(),
            text("E_NAME"),
            text("E_DAIHYOU"),
            text("E_ZIP"),
            text("E_ADD1"),
            text("E_ADD2"),
            text("E_TEL"),
            text("E_FAX")};
}

void BranchRegistration::loadRow(int row)
{
    // Guards against a row the list no longer has; m_branches is what reload() last read.
    if (row < 0 || row >= int(m_branches.size()))
        return;
    const Branch &b = m_branches[size_t(row)];
    field(QStringLiteral("E_CD"))->setText(QString::number(b.code));
    field(QStringLiteral("E_NAME"))->setText(b.name);
    field(QStringLiteral("E_DAIHYOU"))->setText(b.representative);
    field(QStringLiteral("E_ZIP"))->setText(b.zip);
    field(QStringLiteral("E_ADD1"))->setText(b.address1);
    field(QStringLiteral("E_ADD2"))->setText(b.address2);
    field(QStringLiteral("E_TEL"))->setText(b.tel);
    field(QStringLiteral("E_FAX"))->setText(b.fax);
}

void BranchRegistration::registerShown()
{
    // The list is read again only when Masters reports success.
    if (m_masters.registerBranch(shownBranch()))
        reload();
}

void BranchRegistration::deleteShown()
{
    const qint64 code = field(QStringLiteral("E_CD"))->text().toLongLong();
    // Codes below 1, including the 0 that an empty field gives, are not sent to Masters.
    if (code < 1)
        return;
    if (m_masters.deleteBranch(code))
        reload();
}

void BranchRegistration::pickPostalCode()
{
    // A cancelled pick leaves both fields untouched.
    const auto picked = m_postalCodes->pick();
    if (!picked)
        return;
    field(QStringLiteral("E_ZIP"))->setText(picked->zip);
    field(QStringLiteral("E_ADD1"))->setText(picked->address());
}

void BranchRegistration::keyPressEvent(QKeyEvent *event)
{
    // F3 and F4 act wherever the focus is in the dialog, as the two buttons do; other keys go to
    // QDialog, where Esc rejects.
    if (event->key() == Qt::Key_F3) {
        registerShown();
        return;
    }
    if (event->key() == Qt::Key_F4) {
        deleteShown();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool BranchRegistration::eventFilter(QObject *watched, QEvent *event)
{
    // Only a double-click on the zip field is consumed; every other event passes on.
    if (watched == field(QStringLiteral("E_ZIP")) && event->type() == QEvent::MouseButtonDblClick) {
        pickPostalCode();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vela::masters
