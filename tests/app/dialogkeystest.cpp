// The keys of the estimate window's own dialogs: 登録確認 answers to its letters like every
// question of the program, and Esc closes every dialog without taking anything.
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/messageform.h"

#include "masters/widgets/pastpricedialog.h"
#include "register/widgets/estimatelistwindow.h"
#include "register/widgets/estimatestatusdialog.h"
#include "register/widgets/registerchoicedialog.h"
#include "sheet/widgets/markupdialog.h"
#include "tools/widgets/calculatorwindow.h"

#include "fixedclock.h"
#include "scriptedmessages.h"
#include "testdatabase.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace vela;

namespace {

// Presses the key where the keys of the modal window that opens next go; a window the key
// leaves open is closed afterwards, so that the test fails instead of waiting.
void pressInNextWindow(Qt::Key key, Qt::KeyboardModifiers modifiers, bool &closed)
{
    // The callback runs only once an event loop turns, and the first loop to turn is the modal
    // loop of the window the test opens next, so this must be scheduled before that blocking call.
    QTimer::singleShot(0, [key, modifiers, &closed] {
        // Only a QDialog is accepted; a window that did not open, or that is no dialog, stops the
        // test here instead of leaving it waiting.
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "the window did not open");
        // The key goes to the widget that has focus, as a real keystroke would, so a focused line
        // edit or button gets the first chance at it; a dialog with no focus widget gets the key
        // itself.
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, key, modifiers);
        // Whether the key closed the window is recorded before done(-1) forces it shut, so the
        // forced close never counts as the key's doing.
        closed = !dialog->isVisible();
        if (!closed)
            dialog->done(-1);
    });
}

// The dialogs the estimate window opens besides the masters' pickers.
enum class Dialog { EstimateList, Status, Markup, Calculator, PastPrices, Question };

} // namespace

// Each case opens one modal window, presses one key in it and checks both what the window returned
// and whether the key alone closed it.
class DialogKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void theRegistrationChoiceAnswersToItsKeys_data();
    void theRegistrationChoiceAnswersToItsKeys();
    void escapeClosesEveryDialogWithoutTakingAnything_data();
    void escapeClosesEveryDialogWithoutTakingAnything();
};

void DialogKeysTest::theRegistrationChoiceAnswersToItsKeys_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<reg::RegisterChoice>("choice");
    const auto none = Qt::KeyboardModifiers();
    // With no modifier, Y and U both answer overwrite, and with Alt U still does, so the letter
    // counts with or without Alt.
    QTest::newRow("Y overwrites") << Qt::Key_Y << none << reg::RegisterChoice::Overwrite;
    QTest::newRow("U overwrites") << Qt::Key_U << none << reg::RegisterChoice::Overwrite;
    QTest::newRow("Alt+U overwrites") << Qt::Key_U << Qt::KeyboardModifiers(Qt::AltModifier)
                                      << reg::RegisterChoice::Overwrite;
    QTest::newRow("N takes a new number") << Qt::Key_N << none << reg::RegisterChoice::NewNumber;
    QTest::newRow("S takes a new number") << Qt::Key_S << none << reg::RegisterChoice::NewNumber;
    QTest::newRow("Esc cancels") << Qt::Key_Escape << none << reg::RegisterChoice::Cancelled;
    // Ctrl+N does not answer the question: the window stays open, the helper closes it with
    // done(-1), and choose() is expected to give Cancelled for that close.
    QTest::newRow("Ctrl+N is no answer") << Qt::Key_N << Qt::KeyboardModifiers(Qt::ControlModifier)
                                         << reg::RegisterChoice::Cancelled;
}

void DialogKeysTest::theRegistrationChoiceAnswersToItsKeys()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(reg::RegisterChoice, choice);
    reg::RegisterChoiceDialog dialog;
    bool closed = false;
    pressInNextWindow(key, modifiers, closed);
    // choose() runs the modal loop in which the queued key lands. Only the Ctrl row expects the
    // window to be left open, which the check after this compares.
    QCOMPARE(dialog.choose(), choice);
    // Any other key leaves the question open.
    QCOMPARE(closed, modifiers != Qt::ControlModifier);
}

void DialogKeysTest::escapeClosesEveryDialogWithoutTakingAnything_data()
{
    QTest::addColumn<Dialog>("dialog");
    QTest::newRow("estimate list") << Dialog::EstimateList;
    QTest::newRow("status") << Dialog::Status;
    QTest::newRow("markup rates") << Dialog::Markup;
    QTest::newRow("calculator") << Dialog::Calculator;
    QTest::newRow("past prices") << Dialog::PastPrices;
    QTest::newRow("question") << Dialog::Question;
}

void DialogKeysTest::escapeClosesEveryDialogWithoutTakingAnything()
{
    QFETCH(Dialog, dialog);
    // The session's files sit in a fresh folder under the test server root, and the folder is
    // removed when the case ends.
    QTemporaryDir root(test::testServerRoot() + u"/keys-XXXXXX"_qs);
    app::Session session(app::loadSettings(test::testWorkstation(root.path())));
    session.open();
    test::ScriptedMessages messages;
    // A fixed clock gives the estimate list the same date on every run.
    test::FixedClock clock(QDateTime(QDate(2026, 5, 1), QTime(10, 0)));
    bool closed = false;
    // Scheduled once before the switch, since each case opens exactly one modal window.
    pressInNextWindow(Qt::Key_Escape, {}, closed);
    // took starts true, so a case that returns without giving an answer fails the check below.
    bool took = true;
    switch (dialog) {
    case Dialog::EstimateList: {
        reg::EstimateListWindow list(session.estimate(), messages, clock);
        took = list.exec() == QDialog::Accepted;
        break;
    }
    case Dialog::Status: {
        // Only the number is filled in; the status window needs no more of the row to open.
        reg::EstimateListRow row;
        row.number = 1;
        // An empty optional means nothing was chosen.
        took = reg::EstimateStatusDialog().choose(row, QPoint(100, 100)).has_value();
        break;
    }
    case Dialog::Markup:
        took = sheet::MarkupDialog().openWith(1000, 800, u"全工種を再計算します。"_qs)
               == QDialog::Accepted;
        break;
    case Dialog::Calculator:
        // accepted is false when the calculator is left without taking its result.
        took = tools::CalculatorWindow().ask(u"2*3"_qs).accepted;
        break;
    case Dialog::PastPrices:
        took = masters::PastPriceDialog(session.estimate(), messages)
                       .pick(u"石膏ボード"_qs, QString())
                       .has_value();
        break;
    case Dialog::Question:
        took = app::MessageForm().ask(u"見積を登録しますか？"_qs);
        break;
    }
    // Esc alone must have closed the window, not the forced close.
    QVERIFY(closed);
    QVERIFY(!took);
    // Closing must not raise a question or a notice either; on failure the shown texts are printed
    // joined with '|'.
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.shown.join(u'|')));
}

QTEST_MAIN(DialogKeysTest)
#include "dialogkeystest.moc"
