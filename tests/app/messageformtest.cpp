/*
 * Checks that MessageForm's question answers to the Y and N keys, with or without Alt, and that a
 * notice stays open when Y is pressed. Each test schedules a timer before calling ask or notice.
 * The timer presses the key once the box's event loop runs and records in closed whether the key
 * closed the box.
 */
#include "app/widgets/messageform.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vela::app;

class MessageFormTest : public QObject
{
    Q_OBJECT
private slots:
    void questionsAnswerToTheirLetterKeys_data();
    void questionsAnswerToTheirLetterKeys();
    void aNoticeIgnoresTheLetterKeys();
};

namespace {
// Presses the key in the message box once it is up; a key the box does not take leaves it
// open, and the box is then closed without an answer.
void pressInTheBox(MessageForm &form, Qt::Key key, Qt::KeyboardModifiers modifiers, bool &closed)
{
    // With the form as context object, the timer is dropped if the form is destroyed first;
    // done(-1) ends a box the key left open, so the test cannot hang.
    QTimer::singleShot(0, &form, [&form, key, modifiers, &closed] {
        QTest::keyClick(&form, key, modifiers);
        closed = !form.isVisible();
        if (!closed)
            form.done(-1);
    });
}
} // namespace

void MessageFormTest::questionsAnswerToTheirLetterKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("answer");
    // Each row pairs a key and its modifiers with the answer ask must return.
    QTest::newRow("Y") << Qt::Key_Y << Qt::KeyboardModifiers() << true;
    QTest::newRow("N") << Qt::Key_N << Qt::KeyboardModifiers() << false;
    QTest::newRow("Alt+Y") << Qt::Key_Y << Qt::KeyboardModifiers(Qt::AltModifier) << true;
    QTest::newRow("Alt+N") << Qt::Key_N << Qt::KeyboardModifiers(Qt::AltModifier) << false;
}

void MessageFormTest::questionsAnswerToTheirLetterKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, answer);
    MessageForm form;
    bool closed = false;
    pressInTheBox(form, key, modifiers, closed);
    QCOMPARE(form.ask(u"見積を登録しますか？"_qs), answer);
    QVERIFY(closed);
}

void MessageFormTest::aNoticeIgnoresTheLetterKeys()
{
    MessageForm form;
    bool closed = false;
    pressInTheBox(form, Qt::Key_Y, Qt::KeyboardModifiers(), closed);
    form.notice(u"登録しました。"_qs);
    // Y did not close the notice, so only done(-1) ended it.
    QVERIFY(!closed);
}

QTEST_MAIN(MessageFormTest)
#include "messageformtest.moc"
