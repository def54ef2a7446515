/*
 * A form dialog that files a composite: prefill() puts a CompositeForm and its components in
 * place, and edit() runs the dialog and returns the number Masters gives back on a store.
 * registerComposite() reads the fields back through form(), asks for a part with PartPicker when
 * none is set, and accepts only on a successful store, so m_registered is set only then. Line
 * edits the dialog filters move on with Enter, and the two money fields are reformatted when they
 * lose focus.
 */
#include "compositeregistrationdialog.h"

#include "dialogbuttons.h"
#include "partfield.h"
#include "partpicker.h"

#include "masters/masters.h"
#include "tools/numberformat.h"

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

// The two money fields, validated and right-aligned in the constructor and reformatted by the
// event filter.
const QStringList moneyFields = {QStringLiteral("E_KIN_01"), QStringLiteral("E_KIN_02")};

} // namespace

CompositeRegistrationDialog::CompositeRegistrationDialog(Masters &masters, QWidget *parent)
    : QDialog(parent)
    , m_masters(masters)
    , m_part(new PartField(masters, this))
    , m_partPicker(new PartPicker(this))
    , m_register(new QPushButton(QStringLiteral("登録 OK"), this))
{
    setObjectName(QStringLiteral("TF_HKG_TRK"));
    setWindowTitle(QStringLiteral("複合単価マスター登録"));
    auto *grid = new QGridLayout;
    int row = 0;
    // Each row puts a right-aligned caption in column 0 and the widget in column 1, then advances
    // row.
    const auto addRow = [&](const QString &caption, QWidget *w) {
        grid->addWidget(new QLabel(caption, this), row, 0, Qt::AlignRight);
        grid->addWidget(w, row, 1);
        ++row;
    };
    addRow(QStringLiteral("区　分"), m_part);
    addRow(QStringLiteral("名　称"), addField(QStringLiteral("E_NAME01"), 40));
    addRow(QStringLiteral("摘　要"), addField(QStringLiteral("E_NAME02"), 40));
    addRow(QStringLiteral("単　価"), addField(QStringLiteral("E_KIN_02"), 15));
    addRow(QStringLiteral("原　価"), addField(QStringLiteral("E_KIN_01"), 15));
    addRow(QStringLiteral("単位"), addField(QStringLiteral("E_TAN"), 6));
    // An optional minus followed by up to fifteen digits or commas, so grouped figures can be
    // typed back in.
    const QRegularExpression money(QStringLiteral("-?[0-9,]{0,15}"));
    for (const QString &name : moneyFields) {
        field(name)->setValidator(new QRegularExpressionValidator(money, field(name)));
        field(name)->setAlignment(Qt::AlignRight);
        // The head's figures become the sums of its components when it is stored.
        field(name)->setToolTip(QStringLiteral("登録時に構成部材の合計になります。"));
    }
    // Enter in the part code box moves on instead of reaching the dialog.
    m_part->code()->installEventFilter(this);
    grid->setColumnStretch(1, 1);

    m_register->setObjectName(QStringLiteral("BitBtn1"));
    connect(m_register,
            &QPushButton::clicked,
            this,
            &CompositeRegistrationDialog::registerComposite);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(registerCancelRow(this, m_register));
    resize(520, sizeHint().height());
}

QLineEdit *CompositeRegistrationDialog::addField(const QString &objectName, int maxLength)
{
    // registrationField() makes the edit; it is kept in m_fields so that field() finds it by
    // object name.
    QLineEdit *f = registrationField(this, objectName, maxLength);
    m_fields.insert(objectName, f);
    return f;
}

void CompositeRegistrationDialog::prefill(const CompositeForm &p,
                                          const std::vector<CompositeComponent> &components)
{
    m_components = components;
    // Cleared so that a cancel after an earlier store returns none.
    m_registered.reset();
    m_part->setBui(p.bui);
    field(QStringLiteral("E_NAME01"))->setText(p.name01);
    field(QStringLiteral("E_NAME02"))->setText(p.name02);
    field(QStringLiteral("E_TAN"))->setText(p.tan);
    field(QStringLiteral("E_KIN_01"))->setText(tools::yenText(p.kin01));
    field(QStringLiteral("E_KIN_02"))->setText(tools::yenText(p.kin02));
    field(QStringLiteral("E_NAME01"))->setFocus();
}

std::optional<qint64>
CompositeRegistrationDialog::edit(const CompositeForm &prefill,
                                  const std::vector<CompositeComponent> &components)
{
    this->prefill(prefill, components);
    // The result of exec() is not used: m_registered alone tells whether a store happened,
    // whichever way the dialog closed.
    exec();
    return m_registered;
}

CompositeForm CompositeRegistrationDialog::form() const
{
    CompositeForm f;
    f.bui = m_part->bui();
    f.name01 = field(QStringLiteral("E_NAME01"))->text();
    f.name02 = field(QStringLiteral("E_NAME02"))->text();
    f.tan = field(QStringLiteral("E_TAN"))->text();
    f.kin01 = tools::parseWholeNumber(field(QStringLiteral("E_KIN_01"))->text());
    f.kin02 = tools::parseWholeNumber(field(QStringLiteral("E_KIN_02"))->text());
    return f;
}

void CompositeRegistrationDialog::registerComposite()
{
    CompositeForm f = form();
    // A form with neither a name nor a summary is not stored, and no message is shown.
    if (f.name01.trimmed().isEmpty() && f.name02.trimmed().isEmpty())
        return;
    // A part of 0 or below means none is set; the picker lists parts read afresh, and a failed
    // read or a cancel stops the store.
    if (f.bui <= 0) {
        const auto parts = m_masters.parts();
        if (!parts)
            return;
        const auto chosen = m_partPicker->pick(*parts);
        if (!chosen)
            return;
        m_part->setBui(chosen->bui);
        f.bui = chosen->bui;
    }
    // The components given to prefill() go to Masters unchanged, with the form.
    m_registered = m_masters.registerComposite(f, m_components);
    if (m_registered)
        accept();
}

bool CompositeRegistrationDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *f = qobject_cast<QLineEdit *>(watched);
    if (f && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter is consumed and focus moves to the next widget in tab order.
            focusNextChild();
            return true;
        }
    }
    // On leaving a money field, its text is parsed as a whole number and written back in yen
    // format.
    if (f && event->type() == QEvent::FocusOut && moneyFields.contains(f->objectName()))
        f->setText(tools::yenText(tools::parseWholeNumber(f->text())));
    return QDialog::eventFilter(watched, event);
}

} // namespace vela::masters
