/*
 * Walks one estimate through the main window as a user would. It types the cover and two grid
 * levels, registers, starts a new estimate, loads the first one back, reloads over an edit,
 * registers again under a new number with the lock set, and unlocks. After each step it compares
 * what the window shows with what is stored: the local working table M_2W, the registered lines in
 * DAT_MITUMORI_M, the staff master's IN_00 and the header's KU_ROCK. Questions from the
 * application are answered by ScriptedMessages, scripted right before each action, and choice
 * dialogs are answered by pressInNextDialog.
 */
#include "app/appsettings.h"
#include "app/session.h"
#include "app/widgets/mainwindow.h"
#include "app/widgets/registeractions.h"

#include "db/transaction.h"
#include "register/widgets/registerchoicedialog.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/widgets/sheetpage.h"

#include "scriptedmessages.h"
#include "sheetgrid.h"
#include "testdatabase.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace vela;
using namespace vela::app;
using test::cell;
using test::typeInto;

namespace {

// Cover fields as a user types them, and what the cover shows for them afterwards.
const QList<std::pair<QString, QString>> typedCover = {
        {u"E_NAME01"_qs, u"青葉建設"_qs},
        {u"E_NAME02"_qs, u"倉庫新築工事"_qs},
        {u"E_NAME03"_qs, u"横浜市緑区"_qs},
        {u"E_NAME05"_qs, u"備考です"_qs},
        {u"E_MEMO03"_qs, u"契約後30日"_qs},
        {u"E_MEMO26"_qs, u"その他12"_qs},
        {u"E_JU_BAN"_qs, u"J-501"_qs},
        {u"E_T_CD"_qs, u"12"_qs},
};

// Presses the button of that caption in the modal window that opens next.
void pressInNextDialog(const QString &caption)
{
    // The zero timer fires once the next modal dialog runs its event loop, so this must be called
    // just before the action that opens it. If no modal widget is up then, or no visible button
    // has exactly that caption, nothing is pressed.
    QTimer::singleShot(0, [caption] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        for (auto *b : dialog->findChildren<QPushButton *>())
            if (b->text() == caption && b->isVisible()) {
                b->click();
                return;
            }
    });
}

// Renders each row as "L M S NAME01 KIN_04 KIN_03", ordered by the three division keys so that a
// work type comes before its breakdown lines. A null name reads as empty and null amounts as 0, so
// the local and registered tables can be compared line by line.
QStringList storedLines(db::Connection &c, const QString &table)
{
    db::Transaction tx(c);
    QStringList lines;
    for (const db::Row &r :
         tx.query(u"select * from "_qs + table + u" order by L_KUBUN, M_KUBUN, S_KUBUN"_qs))
        lines.append(QStringLiteral("%1 %2 %3 %4 %5 %6")
                             .arg(*r.int64(u"L_KUBUN"_qs))
                             .arg(*r.int64(u"M_KUBUN"_qs))
                             .arg(*r.int64(u"S_KUBUN"_qs))
                             .arg(r.text(u"NAME01"_qs).value_or(QString()))
                             .arg(r.int64(u"KIN_04"_qs).value_or(0))
                             .arg(r.int64(u"KIN_03"_qs).value_or(0)));
    return lines;
}

// What the staff master says this workstation's user has open.
QString editingMark(Session &session)
{
    // Staff code 3 is the one the walk sets for its session; a null IN_00 reads as an empty
    // string.
    db::Transaction tx(session.estimate());
    return tx.queryOne(u"select IN_00 from MAS_SYAIN where CD=3"_qs)
            .text(u"IN_00"_qs)
            .value_or(QString());
}

// An empty optional means KU_ROCK is null for that estimate number.
std::optional<qint64> lockOf(Session &session, qint64 number)
{
    db::Transaction tx(session.estimate());
    return tx.queryOne(u"select KU_ROCK from DAT_MITUMORI_H where M_NO=:N"_qs, {{u"N"_qs, number}})
            .int64(u"KU_ROCK"_qs);
}

} // namespace

class RegisterWalkTest : public QObject
{
    Q_OBJECT
private slots:
    void anEstimateTypedRegisteredAndLoadedBackIsAsTyped()
    {
        QTemporaryDir root(test::testServerRoot() + u"/walk-XXXXXX"_qs);
        Session session(loadSettings(test::testWorkstation(root.path())));
        // Workstation name and staff code are set before open(), on the session's own settings.
        session.setWorkstationName(u"PC-WALK"_qs);
        session.settings().staffCode = 3;
        session.open();
        {
            // The staff row with code 3 must exist for editingMark to have a row to read.
            db::Transaction tx(session.estimate());
            tx.exec(u"insert into MAS_SYAIN (CD, NAME) values (3, '見積 三郎')"_qs);
            tx.commit();
        }
        // The script starts empty; each step below scripts only the answers it needs.
        test::ScriptedMessages messages;
        MainWindow window(session, messages);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        sheet::CoverPage *cover = window.coverPage();

        for (const auto &[name, text] : typedCover)
            typeInto(cover->field(name), text);
        // The discount is typed as 1000; after a load it shows as 1,000.
        typeInto(cover->field(u"E_KIN_02"_qs), u"1000"_qs);
        window.findChild<QComboBox *>(u"ComboBox3"_qs)->setCurrentText(u"四捨五入"_qs);

        // Two work types, the first with one breakdown line, typed into the grids.
        window.findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
        auto *summary = window.sheetPage(1)->view();
        typeInto(summary, 0, u"NAME01"_qs, u"仮設工事"_qs);
        // Row 0 is the only row, so it is the last one and Down appends row 1.
        summary->focusCell(0, u"NAME01"_qs);
        QTest::keyClick(summary, Qt::Key_Down); // a new row below the last one
        typeInto(summary, 1, u"NAME01"_qs, u"土工事"_qs);
        typeInto(summary, 1, u"M_KAZU"_qs, u"1"_qs);
        typeInto(summary, 1, u"KIN_02"_qs, u"20000"_qs);
        typeInto(summary, 1, u"KIN_01"_qs, u"15000"_qs);
        // Row 0 is made current so that the down button opens the breakdown of 仮設工事 and not of
        // 土工事.
        summary->focusCell(0, u"NAME01"_qs);
        window.sheets().setCurrentRow(sheet::Level::Summary, 0);
        window.sheetPage(1)->downButton()->click();
        auto *breakdown = window.sheetPage(2)->view();
        typeInto(breakdown, 0, u"NAME01"_qs, u"足場"_qs);
        typeInto(breakdown, 0, u"M_KAZU"_qs, u"10"_qs);
        typeInto(breakdown, 0, u"KIN_02"_qs, u"1500"_qs);
        typeInto(breakdown, 0, u"KIN_01"_qs, u"1000"_qs);
        window.sheetPage(2)->upButton()->click();
        window.sheetPage(1)->upButton()->click();
        QCOMPARE(window.pages()->currentIndex(), 0);

        // Traced: 足場 stores KIN_04 = 10 × 1500 = 15000 and KIN_03 = 10 × 1000 = 10000, and its
        // work type 仮設工事 carries the same sums. 土工事, with quantity 1, stores 20000 and 15000.
        const QStringList typedLines = storedLines(session.local(), u"M_2W"_qs);
        QCOMPARE(typedLines,
                 QStringList({u"1 0 0 仮設工事 15000 10000"_qs,
                              u"1 1 0 足場 15000 10000"_qs,
                              u"2 0 0 土工事 20000 15000"_qs}));
        const QString total = cover->field(u"E_KIN_04"_qs)->text();
        QCOMPARE(total, u"37,400"_qs); // (35,000 − 1,000) and 10 % tax

        // 登録: "登録しますか？" はい, "本日日付をセットしますか？" いいえ.
        messages.script({true, false});
        // The first registration takes estimate number 1, and the registered lines equal the
        // working lines.
        window.findChild<QToolButton *>(u"SB_TOUROKU"_qs)->click();
        QCOMPARE(messages.shown.last(), u"登録しました。"_qs);
        QCOMPARE(cover->field(u"E_MITU_NO"_qs)->text(), u"1"_qs);
        QCOMPARE(storedLines(session.estimate(), u"DAT_MITUMORI_M"_qs), typedLines);

        // The editing mark holds the number of the estimate now open.
        QCOMPARE(editingMark(session), u"1"_qs);

        // 新規作成 right after registering has nothing to ask.
        messages.script({});
        // Nothing changed since registering, so 新規作成 asks nothing. It clears the cover fields, the
        // working table and the editing mark.
        window.findChild<QAction *>(u"MN_SINKI"_qs)->trigger();
        QCOMPARE(messages.shown, QStringList());
        QVERIFY(cover->field(u"E_MITU_NO"_qs)->text().isEmpty());
        QVERIFY(cover->field(u"E_NAME02"_qs)->text().isEmpty());
        QCOMPARE(storedLines(session.local(), u"M_2W"_qs), QStringList());
        QCOMPARE(editingMark(session), QString());

        // 見積呼出 takes the first estimate of the list back.
        pressInNextDialog(u"読　込"_qs);
        window.findChild<QToolButton *>(u"SB_YOBIDASI"_qs)->click();
        QCOMPARE(cover->field(u"E_MITU_NO"_qs)->text(), u"1"_qs);
        for (const auto &[name, text] : typedCover)
            QCOMPARE(cover->field(name)->text(), text);
        // Amounts come back formatted with a thousands separator.
        QCOMPARE(cover->field(u"E_KIN_02"_qs)->text(), u"1,000"_qs);
        QCOMPARE(cover->field(u"E_KIN_04"_qs)->text(), total);
        QCOMPARE(window.findChild<QComboBox *>(u"ComboBox3"_qs)->currentText(), u"四捨五入"_qs);
        QCOMPARE(storedLines(session.local(), u"M_2W"_qs), typedLines);
        QCOMPARE(editingMark(session), u"1"_qs);
        // Goes back down to the summary sheet to check row 1 and to type there next.
        window.findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();
        QCOMPARE(cell(summary, 1, u"NAME01"_qs), u"土工事"_qs);

        // An edit since the load is asked for before another load replaces it; いいえ loads.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        typeInto(summary, 1, u"NAME01"_qs, u"土工事（変更）"_qs);
        window.sheetPage(1)->upButton()->click();
        // false answers 見積を登録しますか？, so the load goes ahead without registering: the edit is
        // dropped and M_2W holds the typed lines again.
        messages.script({false});
        pressInNextDialog(u"読　込"_qs);
        window.findChild<QToolButton *>(u"SB_YOBIDASI"_qs)->click();
        QCOMPARE(messages.shown, QStringList{u"見積を登録しますか？"_qs});
        QCOMPARE(storedLines(session.local(), u"M_2W"_qs), typedLines);
        window.findChild<QPushButton *>(u"SB_DOWN0"_qs)->click();

        // Registering the loaded estimate asks 上書登録 / 新規登録. A locked box refuses the
        // overwrite; under a new number the lock goes along.
        window.sheetPage(1)->upButton()->click();
        // ComboBox2 is the lock box on the cover page.
        auto *lock = window.findChild<QComboBox *>(u"ComboBox2"_qs);
        lock->setCurrentText(u"ロック"_qs);
        // true answers the register question, but choosing the overwrite on a locked estimate is
        // refused with the unlock message.
        messages.script({true});
        pressInNextDialog(u"上書登録 &U"_qs);
        window.findChild<QToolButton *>(u"SB_TOUROKU"_qs)->click();
        QCOMPARE(messages.shown.last(), u"上書きするには、ロックを解除して下さい!"_qs);
        // The same answers as the first registration. Registering as new gives number 2, moves the
        // editing mark to 2, and stores KU_ROCK 1 on it while estimate 1 stays unlocked.
        messages.script({true, false});
        pressInNextDialog(u"新規登録 &S"_qs);
        window.findChild<QToolButton *>(u"SB_TOUROKU"_qs)->click();
        QCOMPARE(messages.shown.last(), u"登録しました。"_qs);
        QCOMPARE(cover->field(u"E_MITU_NO"_qs)->text(), u"2"_qs);
        QCOMPARE(editingMark(session), u"2"_qs);
        QCOMPARE(lockOf(session, 2), 1);
        QCOMPARE(lockOf(session, 1), std::nullopt);

        // Choosing 編集中 unlocks after the question; いいえ keeps the lock and the box.
        messages.script({false});
        // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the
        // signal is emitted by hand to run the unlock question.
        lock->setCurrentIndex(0);
        emit lock->activated(0);
        QCOMPARE(messages.shown, QStringList{u"ロックを解除してよろしいですか？"_qs});
        // After いいえ, the box shows ロック again and the stored lock stays 1.
        QCOMPARE(lock->currentText(), u"ロック"_qs);
        QCOMPARE(lockOf(session, 2), 1);
        messages.script({true});
        lock->setCurrentIndex(0);
        emit lock->activated(0);
        // After はい, KU_ROCK on estimate 2 becomes null.
        QCOMPARE(lockOf(session, 2), std::nullopt);

        // Closing ends the editing mark.
        window.setClosingItself(true);
        // Closing clears IN_00 for this staff member.
        window.close();
        QCOMPARE(editingMark(session), QString());
    }
};

QTEST_MAIN(RegisterWalkTest)
#include "registerwalktest.moc"
