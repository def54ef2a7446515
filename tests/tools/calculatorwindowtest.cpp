/*
 * Qt Test cases for CalculatorWindow. Each test gets a new window, drives it through named buttons
 * or key presses on the Edit1 field, and checks visibility and outcome(): accepted, formula and
 * value. open() prepares the window with a starting text and waits until it is shown, so keys
 * reach it. Cases cover typed and button input, the percent and equals keys, filtering of
 * characters, empty, zero and malformed expressions, escape and cancel, reopening, and the modal
 * ask().
 */
#include "tools/widgets/calculatorwindow.h"
#include "tools/rounding.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vela::tools;

class CalculatorWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hasItsCaptionAndNames();
    void confirmsTypedExpressions_data();
    void confirmsTypedExpressions();
    void keysAppendTheirText();
    void percentKeyShowsTheFractionAsPercent();
    void equalsKeyReplacesTheExpressionByItsValue();
    void keyboardTakesOnlyCalculatorCharacters();
    void okOnAnEmptyExpressionCancels();
    void confirmedZeroIsReturnedAsMarker();
    void malformedExpressionKeepsTheWindowOpen();
    void escapeKeyRestoresTheStartingText();
    void escapeAndCancelKeysClearAndCancel_data();
    void escapeAndCancelKeysClearAndCancel();
    void openingStartsAfresh();
    void askRunsModally();

private:
    // Edit1 is the expression field; every check of the typed text goes through it.
    QLineEdit *expression() const
    {
        return m_window->findChild<QLineEdit *>(QStringLiteral("Edit1"));
    }
    // Buttons are found by object name. A missing one fails with the name as the message.
    void click(const char *key) const
    {
        auto *button = m_window->findChild<QPushButton *>(QString::fromLatin1(key));
        QVERIFY2(button, key);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void open(const QString &initialText)
    {
        // prepare comes before show, and the wait lets clicks and keys land on a visible, exposed
        // window.
        m_window->prepare(initialText);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    CalculatorWindow *m_window = nullptr;
};

void CalculatorWindowTest::init()
{
    // A fresh window for every test function, deleted in cleanup, so no outcome carries over.
    m_window = new CalculatorWindow;
}

void CalculatorWindowTest::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void CalculatorWindowTest::hasItsCaptionAndNames()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("Tkeisan_in"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("計算式"));
    QVERIFY(expression());
    QCOMPARE(expression()->maxLength(), 100);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("infoLine"))->text(),
             QStringLiteral("四則計算　２０文字分の計算式が入力できます。"));
}

void CalculatorWindowTest::confirmsTypedExpressions_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("quantity"); // as the line stores it, two decimals truncated
    QTest::newRow("3*4.5") << QStringLiteral("3*4.5") << 13.5 << 13.5;
    // 10/3 is 3.333…; truncating at two decimals stores 3.33.
    QTest::newRow("10/3") << QStringLiteral("10/3") << 10.0 / 3 << 3.33;
    // A typed trailing "=" stays in the formula, and the value is still (1+2)^2 = 9.
    QTest::newRow("typed equals") << QStringLiteral("(1+2)^2=") << 9.0 << 9.0;
}

void CalculatorWindowTest::confirmsTypedExpressions()
{
    QFETCH(QString, typed);
    QFETCH(double, value);
    QFETCH(double, quantity);
    open(QString());
    QTest::keyClicks(expression(), typed);
    QTest::keyClick(expression(), Qt::Key_Return);

    const CalculatorOutcome outcome = m_window->outcome();
    QVERIFY(outcome.accepted);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(outcome.formula, typed);
    QCOMPARE(outcome.value, value);
    QCOMPARE(roundAmount(outcome.value, RoundingMode::Truncate, -100), quantity);
}

void CalculatorWindowTest::keysAppendTheirText()
{
    open(QString());
    // key00 appends "00", so 7, 00, ., 5 build "700.5"; the keys taken together spell the whole
    // expression below.
    for (const char *key : {"key7",
                            "key00",
                            "keyPoint",
                            "key5",
                            "keyTimes",
                            "keyOpen",
                            "key2",
                            "keyPlus",
                            "key1",
                            "keyClose",
                            "keyDivide",
                            "key4",
                            "keyMinus",
                            "key3",
                            "keyPower",
                            "key2"})
        click(key);
    QCOMPARE(expression()->text(), QStringLiteral("700.5*(2+1)/4-3^2"));
    // After button presses the cursor stays at the end, so the next key appends.
    QCOMPARE(expression()->cursorPosition(), expression()->text().size());
    click("keyBackspace");
    QCOMPARE(expression()->text(), QStringLiteral("700.5*(2+1)/4-3^"));
    // Clear empties the field but leaves the window open.
    click("keyClear");
    QCOMPARE(expression()->text(), QString());
    QVERIFY(m_window->isVisible());
}

void CalculatorWindowTest::percentKeyShowsTheFractionAsPercent()
{
    // 1/8 is 0.125, which the percent key shows as 12.5; the outcome value follows the shown text.
    open(QStringLiteral("1/8"));
    click("keyPercent");
    QCOMPARE(expression()->text(), QStringLiteral("12.5"));
    QCOMPARE(m_window->outcome().value, 12.5);
}

void CalculatorWindowTest::equalsKeyReplacesTheExpressionByItsValue()
{
    // The result shows as 0.3, not a binary remainder, and stays editable: the following keys
    // extend it to the formula "0.3*3".
    open(QStringLiteral("0.1+0.2"));
    click("keyEquals");
    QCOMPARE(expression()->text(), QStringLiteral("0.3"));
    click("keyTimes");
    click("key3");
    click("keyOk");
    QVERIFY(m_window->outcome().accepted);
    QCOMPARE(m_window->outcome().formula, QStringLiteral("0.3*3"));
}

void CalculatorWindowTest::keyboardTakesOnlyCalculatorCharacters()
{
    open(QString());
    // Letters, the space, the comma and the kanji sent below are all dropped, leaving "123".
    QTest::keyClicks(expression(), QStringLiteral("1a2 b,3"));
    QTest::sendKeyEvent(
            QTest::Click, expression(), Qt::Key_unknown, QStringLiteral("工"), Qt::NoModifier);
    QCOMPARE(expression()->text(), QStringLiteral("123"));
    QTest::keyClick(expression(), Qt::Key_Backspace);
    QCOMPARE(expression()->text(), QStringLiteral("12"));
    // Left puts the cursor between 1 and 2, so "+" lands in the middle.
    QTest::keyClick(expression(), Qt::Key_Left);
    QTest::keyClicks(expression(), QStringLiteral("+"));
    QCOMPARE(expression()->text(), QStringLiteral("1+2"));
}

void CalculatorWindowTest::okOnAnEmptyExpressionCancels()
{
    open(QString());
    // OK with nothing typed closes like a cancel.
    click("keyOk");
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_window->outcome().accepted);
}

void CalculatorWindowTest::confirmedZeroIsReturnedAsMarker()
{
    // 5-5 is confirmed but returned as 0.00001, so a confirmed zero differs from no value;
    // truncated to two decimals it still stores 0.
    open(QStringLiteral("5-5"));
    click("keyOk");
    QVERIFY(m_window->outcome().accepted);
    QCOMPARE(m_window->outcome().value, 0.00001);
    QCOMPARE(roundAmount(m_window->outcome().value, RoundingMode::Truncate, -100), 0.0);
}

void CalculatorWindowTest::malformedExpressionKeepsTheWindowOpen()
{
    // "3*" cannot be evaluated: OK keeps the window open and changes the info line, and equals
    // leaves the text as it is.
    open(QStringLiteral("3*"));
    auto *info = m_window->findChild<QLabel *>(QStringLiteral("infoLine"));
    const QString usual = info->text();
    click("keyOk");
    QVERIFY(m_window->isVisible());
    QVERIFY(info->text() != usual);
    click("keyEquals");
    QCOMPARE(expression()->text(), QStringLiteral("3*"));
    // Any new key restores the usual info line.
    click("key2");
    QCOMPARE(info->text(), usual);
    // This gives "3*2/0"; dividing by zero is refused in the same way.
    QTest::keyClicks(expression(), QStringLiteral("/0"));
    click("keyOk");
    QVERIFY(m_window->isVisible());
    QVERIFY(info->text() != usual);
}

void CalculatorWindowTest::escapeKeyRestoresTheStartingText()
{
    open(QStringLiteral("2*3"));
    QTest::keyClicks(expression(), QStringLiteral("+1"));
    // The keyboard Escape restores the starting formula, while the ESC and 中止 buttons below clear
    // it.
    QTest::keyClick(expression(), Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_window->outcome().accepted);
    QCOMPARE(m_window->outcome().formula, QStringLiteral("2*3"));
}

void CalculatorWindowTest::escapeAndCancelKeysClearAndCancel_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("ESC") << QStringLiteral("keyEscape");
    QTest::newRow("中止") << QStringLiteral("keyCancel");
}

void CalculatorWindowTest::escapeAndCancelKeysClearAndCancel()
{
    QFETCH(QString, key);
    open(QStringLiteral("2*3"));
    click(key.toLatin1().constData());
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_window->outcome().accepted);
    QCOMPARE(m_window->outcome().formula, QString());
}

void CalculatorWindowTest::openingStartsAfresh()
{
    // After 6*7 gives 42 and is confirmed, reopening with "0" shows an empty field, value 0 and
    // not accepted.
    open(QStringLiteral("6*7"));
    click("keyEquals");
    QCOMPARE(m_window->outcome().value, 42.0);
    click("keyOk");

    open(QStringLiteral("0"));
    QCOMPARE(expression()->text(), QString());
    QCOMPARE(m_window->outcome().value, 0.0);
    QVERIFY(!m_window->outcome().accepted);
}

void CalculatorWindowTest::askRunsModally()
{
    // ask() blocks in its own event loop, so the keys are queued first and run inside it. "*2" is
    // appended to "2.5", and keypad Enter confirms.
    QTimer::singleShot(0, m_window, [this] {
        QTest::keyClicks(expression(), QStringLiteral("*2"));
        QTest::keyClick(expression(), Qt::Key_Enter);
    });
    // a window that ignored the keys is closed so that the test fails instead of hanging
    QTimer::singleShot(5000, m_window, [this] {
        if (m_window->isVisible())
            m_window->reject();
    });
    // With the keys appended to the starting text, 2.5*2 gives 5.
    const CalculatorOutcome outcome = m_window->ask(QStringLiteral("2.5"));
    QVERIFY(outcome.accepted);
    QCOMPARE(outcome.formula, QStringLiteral("2.5*2"));
    QCOMPARE(outcome.value, 5.0);
}

QTEST_MAIN(CalculatorWindowTest)
#include "calculatorwindowtest.moc"
