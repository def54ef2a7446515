/*
 * A two-button question that records the pressed button in m_choice and then accepts. choose()
 * resets the choice to Cancelled before exec(), so closing the dialog or pressing Esc leaves
 * Cancelled. Letter keys press the buttons through click(), so they take the same path as a mouse
 * click.
 */
#include "registerchoicedialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vela::reg {

RegisterChoiceDialog::RegisterChoiceDialog(QWidget *parent)
    : QDialog(parent)
    , m_overwrite(new QPushButton(QStringLiteral("上書登録 &U"), this))
    , m_newNumber(new QPushButton(QStringLiteral("新規登録 &S"), this))
{
    setObjectName(QStringLiteral("TForm_kakunin"));
    setWindowTitle(QStringLiteral("登録確認"));
    setModal(true);
    m_overwrite->setObjectName(QStringLiteral("BitBtn1"));
    m_newNumber->setObjectName(QStringLiteral("BitBtn2"));
    m_overwrite->setToolTip(QStringLiteral("登録済みの見積に上書きします。（U・Y）"));
    m_newNumber->setToolTip(QStringLiteral("新しい見積番号で登録します。（S・N）"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(
            new QLabel(QStringLiteral("登録済みの見積です上書きですか･新規ですか？"), this));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_overwrite);
    buttons->addWidget(m_newNumber);
    layout->addLayout(buttons);
    connect(m_overwrite, &QPushButton::clicked, this, [this] {
        m_choice = RegisterChoice::Overwrite;
        accept();
    });
    connect(m_newNumber, &QPushButton::clicked, this, [this] {
        m_choice = RegisterChoice::NewNumber;
        accept();
    });
}

void RegisterChoiceDialog::keyPressEvent(QKeyEvent *event)
{
    // Like every question of the program it answers to its keys without Alt: U or Y overwrites
    // (はい, 上書き), S or N registers under a new number (新規). Esc cancels.
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier));
    if (plain && (event->key() == Qt::Key_U || event->key() == Qt::Key_Y)) {
        // click() emits clicked, so the lambda connected in the constructor sets the choice and
        // accepts.
        m_overwrite->click();
        return;
    }
    if (plain && (event->key() == Qt::Key_S || event->key() == Qt::Key_N)) {
        m_newNumber->click();
        return;
    }
    // Every other key, Esc among them, gets QDialog's own handling. Esc rejects and leaves the
    // choice at Cancelled.
    QDialog::keyPressEvent(event);
}

RegisterChoice RegisterChoiceDialog::choose()
{
    // The reset runs on each call, so a reused dialog that is cancelled does not return the answer
    // from its previous use.
    m_choice = RegisterChoice::Cancelled;
    // The result of exec() is not needed, because m_choice already carries the answer.
    exec();
    return m_choice;
}

} // namespace vela::reg
