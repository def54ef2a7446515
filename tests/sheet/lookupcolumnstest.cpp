/*
 * Tests that the summary sheet's unit and account columns fill a blank cell from a modal pick list
 * on Enter, and that the sheet shows account and supplier names from the lookup masters. Each test
 * keeps the sheet in one test database and the lookup tables in a second one that createLookups
 * builds, and hands a Lookups over that second one to WorkingSheets before showSummary. A modal
 * list blocks the key press that opens it, so chooseInList must be called before that key press to
 * queue the answer.
 */
#include "sheet/widgets/sheetmodel.h"
#include "sheet/widgets/sheetview.h"
#include "sheet/workingsheets.h"

#include "db/transaction.h"
#include "masters/lookups.h"
#include "schema/catalog.h"
#include "schema/estimatedatabase.h"
#include "schema/schemaupgrade.h"
#include "scriptedmessages.h"
#include "testdatabase.h"
#include "testlines.h"
#include "tools/widgets/calculatorwindow.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

using namespace vela;
using namespace vela::sheet;
using vela::test::lineAt;
using vela::test::ScriptedMessages;
using vela::test::TestDatabase;

namespace {

// The lookup tables and the supplier master of a new Estimate database, with two units, one
// supplier and no accounts yet.
void createLookups(db::Connection &c)
{
    // Only the LOOK_ and MAS_SIIRE statements of the full Estimate DDL are run here.
    for (const QString &ddl : schema::estimateDatabaseDdl())
        if (ddl.startsWith(u"CREATE TABLE LOOK_"_qs)
            || ddl.startsWith(u"CREATE TABLE MAS_SIIRE"_qs))
            schema::runDdl(c, ddl);
    // The rows go in through one transaction and are committed before the function returns, so a
    // Lookups opened on this connection afterwards can read them.
    db::Transaction tx(c);
    tx.exec(u"INSERT INTO LOOK_TANI (CD,NAME) VALUES (1,'式')"_qs);
    tx.exec(u"INSERT INTO LOOK_TANI (CD,NAME) VALUES (2,'㎡')"_qs);
    tx.exec(u"INSERT INTO MAS_SIIRE (T_CD,T_NAME03) VALUES (7,'山田塗装')"_qs);
    tx.commit();
}

// Reads the text the view's model gives for a row and the column that columnOf maps the field name
// to, so the test sees the displayed name and not the stored code.
QString shown(const SheetView &view, int row, const QString &field)
{
    return view.model()->index(row, columnOf(field)).data().toString();
}

// Answers the list that the next key opens: the cursor goes down `down` rows and Enter takes
// the row. A list that does not come up fails the test.
void chooseInList(const QString &objectName, int down)
{
    // A zero-delay timer fires once the modal list's own event loop is running, which is the only
    // time the dialog can be found and driven.
    QTimer::singleShot(0, qApp, [objectName, down] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A failing QVERIFY or QCOMPARE here only returns from the lambda, so the dialog stays
        // open until the timer below closes it.
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), objectName);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        for (int i = 0; i < down; ++i)
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Down);
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    // After five seconds any modal widget still open is closed, so a list that was never answered
    // cannot hang the test.
    QTimer::singleShot(5000, qApp, [] {
        if (QWidget *dialog = QApplication::activeModalWidget())
            dialog->close();
    });
}

} // namespace

class LookupColumnsTest : public QObject
{
    Q_OBJECT

private slots:
    void enterOnABlankUnitOrAccountTakesItFromItsList();
    void theSheetShowsTheNamesOfAccountsAndSuppliersAsTheyChange();
};

void LookupColumnsTest::enterOnABlankUnitOrAccountTakesItFromItsList()
{
    TestDatabase work(u"columns"_qs);
    schema::prepareLocalDatabase(work.connection());
    TestDatabase shared(u"columnlookups"_qs);
    createLookups(shared.connection());
    ScriptedMessages messages;
    WorkingSheets sheets(work.connection(), messages);
    masters::Lookups lookups(shared.connection(), messages);
    sheets.setLookups(&lookups);
    QVERIFY(sheets.showSummary());
    tools::CalculatorWindow calculator;
    SheetView view(sheets, Level::Summary, calculator);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));

    // Enter on the blank TAN cell of row 0 opens the unit list; one row down picks the second
    // unit, which createLookups inserted as ㎡.
    view.focusCell(0, u"TAN"_qs);
    chooseInList(u"TForm_tani_sel"_qs, 1);
    QTest::keyClick(&view, Qt::Key_Return);
    // The account list has no rows from createLookups; two rows down picks the account that the
    // assertion below expects as code 301.
    view.focusCell(0, u"KAMOKU_NAME"_qs);
    chooseInList(u"TForm_kamoku"_qs, 2);
    QTest::keyClick(&view, Qt::Key_Return);

    // Row 0 of the summary is stored as the line that lineAt finds under key 1.
    db::Transaction tx(work.connection());
    const Line line = lineAt(tx, 1);
    QCOMPARE(line.tan, std::optional<QString>(u"㎡"_qs));
    QCOMPARE(line.kamoku, std::optional<qint64>(301));
    // Neither choice may raise a message.
    QCOMPARE(messages.shown, QStringList());
}

void LookupColumnsTest::theSheetShowsTheNamesOfAccountsAndSuppliersAsTheyChange()
{
    TestDatabase work(u"names"_qs);
    schema::prepareLocalDatabase(work.connection());
    TestDatabase shared(u"namelookups"_qs);
    createLookups(shared.connection());
    ScriptedMessages messages;
    masters::Lookups lookups(shared.connection(), messages);
    QVERIFY(lookups.accounts()); // seeds the standard accounts
    WorkingSheets sheets(work.connection(), messages);
    sheets.setLookups(&lookups);
    QVERIFY(sheets.showSummary());
    tools::CalculatorWindow calculator;
    // The view is never shown here; its model is read directly through shown.
    SheetView view(sheets, Level::Summary, calculator);

    QVERIFY(sheets.setAccount(Level::Summary, 0, 301));
    QVERIFY(sheets.setSupplier(Level::Summary, 0, 7));
    // The name of account 301 comes from the standard accounts that accounts() seeded above.
    QCOMPARE(shown(view, 0, u"KAMOKU_NAME"_qs), u"外注費"_qs);
    QCOMPARE(shown(view, 0, u"TRAD_NAME"_qs), u"山田塗装"_qs);

    // a supplier registered after the sheet was first shown is named once a line uses it
    {
        // Supplier 8 is committed to the shared database only after the sheet has first been
        // shown.
        db::Transaction tx(shared.connection());
        tx.exec(u"INSERT INTO MAS_SIIRE (T_CD,T_NAME03) VALUES (8,'川口電気')"_qs);
        tx.commit();
    }
    QVERIFY(sheets.setSupplier(Level::Summary, 0, 8));
    QCOMPARE(shown(view, 0, u"TRAD_NAME"_qs), u"川口電気"_qs);
    // a code the masters do not know shows the code alone
    QVERIFY(sheets.setAccount(Level::Summary, 0, 42));
    QCOMPARE(shown(view, 0, u"KAMOKU_NAME"_qs), u"42"_qs);
    // None of the code changes may raise a message.
    QCOMPARE(messages.shown, QStringList());
}

QTEST_MAIN(LookupColumnsTest)
#include "lookupcolumnstest.moc"
