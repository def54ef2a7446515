/*
 * Implements the shared Messages interface with one reusable dialog. showText puts the text in the
 * label, shows either the OK button or the yes/no pair, chooses the default button, resizes the
 * dialog, centres it on the primary screen and runs exec. The buttons end exec with 1 for OK and
 * yes and 0 for no. ask reads 1 as yes, and notice ignores the result. keyPressEvent answers Y and
 * N only while the yes/no pair is visible.
 */
#include "messageform.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace vela::app {

MessageForm::MessageForm(QWidget *parent)
    : QDialog(parent)
    , m_label(new QLabel(this))
    , m_ok(new QPushButton(QStringLiteral("ＯＫ"), this))
    , m_yes(new QPushButton(QStringLiteral("はい &Y"), this))
    , m_no(new QPushButton(QStringLiteral("いいえ &N"), this))
{
    setObjectName(QStringLiteral("TMASSAGE_FORM"));
    setWindowTitle(QStringLiteral("確認"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(true);
    m_label->setObjectName(QStringLiteral("Label1"));
    // With plain text, markup in a message such as "<b>" is shown literally, never rendered.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_ok->setObjectName(QStringLiteral("BitBtn_OK"));
    m_yes->setObjectName(QStringLiteral("BitBtn_YES"));
    m_no->setObjectName(QStringLiteral("BitBtn_NO"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addLayout(buttons);
    // SetFixedSize holds the dialog at its layout's size hint, so it follows each new text and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_yes, &QPushButton::clicked, this, [this] { done(1); });
    // Escape or closing the window rejects the dialog with 0, so ask reads those as no.
    connect(m_no, &QPushButton::clicked, this, [this] { done(0); });
}

int MessageForm::showText(const QString &text, bool question)
{
    m_label->setText(text);
    m_ok->setVisible(!question);
    m_yes->setVisible(question);
    m_no->setVisible(question);
    // A question defaults to いいえ, so Enter answers no.
    QPushButton *defaultButton = question ? m_no : m_ok;
    // The dialog is reused between notices and questions, so every button is reset each time;
    // otherwise a default left over from an earlier call could stay.
    for (QPushButton *b : {m_ok, m_yes, m_no}) {
        b->setDefault(b == defaultButton);
        b->setAutoDefault(b == defaultButton);
    }
    // The size is adjusted before the geometry is read, so centring uses the size for the new
    // text.
    adjustSize();
    // Without a primary screen, the dialog keeps its last position.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    defaultButton->setFocus();
    return exec();
}

void MessageForm::keyPressEvent(QKeyEvent *event)
{
    // Alt+Y and Alt+N reach here when the mnemonics do not take them first.
    const bool plain = !(event->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier));
    if (m_yes->isVisible() && plain && event->key() == Qt::Key_Y) {
        m_yes->click();
        return;
    }
    if (m_no->isVisible() && plain && event->key() == Qt::Key_N) {
        m_no->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageForm::notice(const QString &text)
{
    showText(text, false);
}

bool MessageForm::ask(const QString &text)
{
    // exec returns the code passed to done by the clicked button.
    return showText(text, true) == 1;
}

} // namespace vela::app
