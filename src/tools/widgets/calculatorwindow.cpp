/*
 * A modal calculator: the user builds an expression in a line edit from the on-screen keys or a
 * small set of typed characters, evaluateFormula computes it, and decimalText writes the answer
 * back as the new expression. ask() runs prepare(), exec() and outcome() in that order, so each
 * use starts rejected with result 0 and ends with whether it was accepted, the value and the final
 * text. Enter and OK close only on an expression that evaluates; the Escape key puts back the text
 * the window opened with, while the ESC and 中止 buttons clear it. m_result holds the last value
 * computed by =, ％ or a confirm.
 */
#include "calculatorwindow.h"

#include "tools/formula.h"
#include "tools/numberformat.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vela::tools {

namespace {

const QString infoText = QStringLiteral("四則計算　２０文字分の計算式が入力できます。");
// The single characters a typed key may produce; the event filter drops every other key that types
// text.
const QString acceptedKeys = QStringLiteral("0123456789+=-*/.()^%");
constexpr int maxExpressionLength = 100;
// A confirmed zero must not look like a cancelled window to the caller; it still rounds to a
// stored quantity of 0.00.
constexpr double confirmedZero = 0.00001;

// NotFinite stands for division by zero or an answer too large; every other error gets the message
// for a malformed expression.
QString noticeFor(FormulaError error)
{
    if (error == FormulaError::NotFinite)
        return QStringLiteral("0で割っているか、答えが大きすぎます。");
    return QStringLiteral("計算式が正しくありません。");
}

} // namespace

CalculatorWindow::CalculatorWindow(QWidget *parent)
    : QDialog(parent)
    , m_expression(new QLineEdit(this))
    , m_info(new QLabel(infoText, this))
    , m_keys(new QGridLayout)
{
    setObjectName(QStringLiteral("Tkeisan_in"));
    setWindowTitle(QStringLiteral("計算式"));

    m_expression->setObjectName(QStringLiteral("Edit1"));
    m_expression->setMaxLength(maxExpressionLength);
    m_expression->setAlignment(Qt::AlignRight);
    // Only the calculator's characters may get in: no input method, no paste, no drops.
    m_expression->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_expression->setContextMenuPolicy(Qt::NoContextMenu);
    m_expression->setAcceptDrops(false);
    m_expression->installEventFilter(this);
    m_info->setObjectName(QStringLiteral("infoLine"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_expression);
    layout->addWidget(m_info);
    layout->addLayout(m_keys);

    // Gives each button its own slot that appends a fixed text, captured by value.
    const auto appendKey = [this](const QString &text) {
        return [this, text] {
            append(text);
        };
    };
    // Rows run 789, 456, 123 from the top, as on a keypad, in grid columns 0 to 2.
    const QString digitRows[3]
            = {QStringLiteral("789"), QStringLiteral("456"), QStringLiteral("123")};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QString digit = digitRows[row].mid(column, 1);
            addKey(QStringLiteral("key") + digit, digit, row, column, appendKey(digit));
        }
    }
    addKey(QStringLiteral("key0"), QStringLiteral("0"), 3, 0, appendKey(QStringLiteral("0")));
    addKey(QStringLiteral("key00"), QStringLiteral("00"), 3, 1, appendKey(QStringLiteral("00")));
    // The caption is for display; the field gets the ASCII character that typing also allows, as
    // with ÷, ×, and ＾ below.
    addKey(QStringLiteral("keyPoint"), QStringLiteral("・"), 3, 2, appendKey(QStringLiteral(".")));
    addKey(QStringLiteral("keyDivide"), QStringLiteral("÷"), 0, 3, appendKey(QStringLiteral("/")));
    addKey(QStringLiteral("keyTimes"), QStringLiteral("×"), 1, 3, appendKey(QStringLiteral("*")));
    addKey(QStringLiteral("keyMinus"), QStringLiteral("-"), 2, 3, appendKey(QStringLiteral("-")));
    addKey(QStringLiteral("keyPlus"), QStringLiteral("+"), 3, 3, appendKey(QStringLiteral("+")));
    addKey(QStringLiteral("keyOpen"), QStringLiteral("("), 0, 4, appendKey(QStringLiteral("(")));
    addKey(QStringLiteral("keyClose"), QStringLiteral(")"), 1, 4, appendKey(QStringLiteral(")")));
    addKey(QStringLiteral("keyPower"), QStringLiteral("＾"), 2, 4, appendKey(QStringLiteral("^")));
    // Evaluates the expression with "*100" appended and shows the answer: "0.125" becomes "12.5".
    // On an empty field it does nothing.
    addKey(QStringLiteral("keyPercent"), QStringLiteral("％"), 3, 4, [this] {
        if (!m_expression->text().isEmpty())
            evaluateAndShow(m_expression->text() + QStringLiteral("*100"));
    });
    // Removes the last UTF-16 unit of the expression.
    addKey(QStringLiteral("keyBackspace"), QStringLiteral("BS"), 4, 0, [this] {
        QString text = m_expression->text();
        text.chop(1);
        setExpression(text);
    });
    addKey(QStringLiteral("keyClear"), QStringLiteral("AC"), 4, 1, [this] { setExpression({}); });
    addKey(QStringLiteral("keyEquals"), QStringLiteral("="), 4, 2, [this] {
        if (!m_expression->text().isEmpty())
            evaluateAndShow(m_expression->text());
    });
    // Unlike the Escape key, these buttons leave the field empty, so outcome() reports empty text.
    const auto cancel = [this] {
        setExpression({});
        reject();
    };
    addKey(QStringLiteral("keyEscape"), QStringLiteral("ESC"), 4, 3, cancel);
    addKey(QStringLiteral("keyCancel"), QStringLiteral("中止"), 4, 4, cancel);
    // OK sits in row 5, spanning columns 3 and 4.
    addKey(
            QStringLiteral("keyOk"), QStringLiteral("OK"), 5, 3, [this] { confirm(); }, 2);
}

template<typename Action>
void CalculatorWindow::addKey(const QString &objectName,
                              const QString &caption,
                              int row,
                              int column,
                              Action action,
                              int columnSpan)
{
    auto *button = new QPushButton(caption, this);
    button->setObjectName(objectName);
    // The expression field keeps the focus, so Enter there always means OK.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, action);
    m_keys->addWidget(button, row, column, 1, columnSpan);
}

CalculatorOutcome CalculatorWindow::ask(const QString &initialText)
{
    prepare(initialText);
    exec();
    return outcome();
}

void CalculatorWindow::prepare(const QString &initialText)
{
    m_result = 0;
    // A window closed in any other way then counts as not accepted.
    setResult(QDialog::Rejected);
    // An initial "0" opens empty, so that the first digit typed does not follow the zero.
    const QString text = initialText == QStringLiteral("0") ? QString() : initialText;
    setExpression(text);
    // Read back from the field, so the saved text is what the field actually shows.
    m_savedText = m_expression->text();
    m_expression->setFocus();
}

void CalculatorWindow::setVisible(bool visible)
{
    QDialog::setVisible(visible);
    // Showing focuses the field as a Tab would, which selects all of it; the next key must
    // add to the expression, not replace it.
    if (visible) {
        m_expression->deselect();
        m_expression->end(false);
    }
}

CalculatorOutcome CalculatorWindow::outcome() const
{
    return {result() == QDialog::Accepted, m_result, m_expression->text()};
}

bool CalculatorWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the expression field are handled here; everything else goes to QDialog.
    if (watched != m_expression || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        restoreAndClose();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        confirm();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        m_info->setText(infoText);
        // Returning false lets the line edit edit and move the cursor; the notice goes back to the
        // info text.
        return false;
    default:
        break;
    }
    // Paste is swallowed, so no other characters can enter through the clipboard.
    if (key->matches(QKeySequence::Paste))
        return true;
    const QString text = key->text();
    // With Ctrl held, even an accepted character is not typing and falls through to be dropped.
    if (text.size() == 1 && acceptedKeys.contains(text)
        && !(key->modifiers() & Qt::ControlModifier)) {
        m_info->setText(infoText);
        return false;
    }
    // Every other key that would type something is dropped; keys without text (Shift, Tab) pass.
    return !text.isEmpty();
}

void CalculatorWindow::append(const QString &text)
{
    setExpression(m_expression->text() + text);
}

void CalculatorWindow::setExpression(const QString &text)
{
    m_expression->setText(text);
    m_expression->setCursorPosition(int(m_expression->text().size()));
    m_info->setText(infoText);
}

bool CalculatorWindow::evaluateAndShow(const QString &expression)
{
    const FormulaResult evaluated = evaluateFormula(expression);
    if (!evaluated.ok()) {
        m_info->setText(noticeFor(evaluated.error));
        return false;
    }
    m_result = evaluated.value;
    // The answer replaces the expression, so the next key goes on from the result.
    setExpression(decimalText(evaluated.value));
    return true;
}

void CalculatorWindow::confirm()
{
    const QString expression = m_expression->text();
    // A blank field closes as cancelled, and outcome() reports it as not accepted.
    if (expression.trimmed().isEmpty()) {
        reject();
        return;
    }
    // A malformed expression keeps the window open with a notice; closing would hand a
    // meaningless 0 to the line.
    const FormulaResult evaluated = evaluateFormula(expression);
    if (!evaluated.ok()) {
        m_info->setText(noticeFor(evaluated.error));
        return;
    }
    // A zero answer is handed back as 0.00001: "5-5" confirms as 0.00001, not 0.
    m_result = evaluated.value == 0 ? confirmedZero : evaluated.value;
    accept();
}

void CalculatorWindow::restoreAndClose()
{
    // Puts back the text the window opened with before closing as cancelled.
    setExpression(m_savedText);
    reject();
}

} // namespace vela::tools
