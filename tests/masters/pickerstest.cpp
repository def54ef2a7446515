#include "masters/widgets/materialpicker.h"
#include "masters/widgets/materialregistrationdialog.h"
#include "masters/widgets/searchtable.h"

#include "db/transaction.h"
#include "mastersdatabase.h"
#include "scriptedmessages.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace vela;
using namespace vela::masters;
using vela::test::exec;
using vela::test::MastersDatabase;
using vela::test::ScriptedMessages;

namespace {

void insertWorkTypes(db::Connection &c)
{
    exec(c, u"insert into MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01) values (1,1,'仮設工事')"_qs);
    exec(c, u"insert into MAS_KOUSYU_01 (CNT,BL_KUBUN,NAME01) values (2,5,'内装工事')"_qs);
    exec(c, u"insert into MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) values (1,5,1,'床')"_qs);
    exec(c, u"insert into MAS_KOUSYU_02 (CNT,BL_KUBUN,BM_KUBUN,NAME01) values (2,5,2,'壁')"_qs);
}

} // namespace

class PickersTest : public QObject
{
    Q_OBJECT
private slots:
    void takeAllTakesEveryMaterialFoundBeyondTheRowsShown();
    void thePickerOpensOnTheLinesWorkTypeOrWhereTheLastPickLeftIt();
    void theRegistrationDialogStoresWhatItsFieldsHold();
};

void PickersTest::takeAllTakesEveryMaterialFoundBeyondTheRowsShown()
{
    MastersDatabase d;
    insertWorkTypes(d.connection());
    {
        db::Transaction tx(d.connection());
        db::Statement insert
                = tx.prepare(u"insert into MAS_BUZAI (BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,TANI) "
                             "values (5,2,:BS,:NAME01,'枚')"_qs);
        for (int i = 1; i <= 600; ++i)
            insert.bind(u"BS"_qs, i).bind(u"NAME01"_qs, QStringLiteral("部材%1").arg(i)).execute();
        tx.commit();
    }
    ScriptedMessages messages;
    Masters masters(d.connection(), messages);
    Lookups lookups(d.connection(), messages);
    MaterialPicker picker(masters, lookups);
    QVERIFY(picker.load(5, 2));
    QCOMPARE(picker.pages()->currentIndex(), 2);
    QCOMPARE(picker.materialList()->entryCount(), listChunk);
    QVERIFY(picker.materialList()->hasMore());
    picker.takeAllButton()->click();
    QVERIFY(picker.picked());
    const MaterialPick &pick = *picker.picked();
    QCOMPARE(pick.mode, PickMode::Materials);
    QCOMPARE(pick.rows.size(), size_t(600));
    QCOMPARE(pick.rows.back().cnt, std::optional<qint64>(600));
    QCOMPARE(pick.rows.back().name01, std::optional<QString>(u"部材600"_qs));
    QCOMPARE(picker.state().bl, 5);
    QCOMPARE(picker.state().bm, 2);
}

void PickersTest::thePickerOpensOnTheLinesWorkTypeOrWhereTheLastPickLeftIt()
{
    MastersDatabase d;
    insertWorkTypes(d.connection());
    ScriptedMessages messages;
    Masters masters(d.connection(), messages);
    Lookups lookups(d.connection(), messages);
    MaterialPicker picker(masters, lookups);

    // A line without codes starts on the large page; the second row taken alone.
    QVERIFY(picker.load(0, 0));
    QVERIFY(picker.pages()->isTabVisible(0));
    QCOMPARE(picker.pages()->currentIndex(), 0);
    picker.largeList()->setCurrentEntry(1);
    picker.accept();
    QCOMPARE(picker.picked()->mode, PickMode::LargeWorkTypes);
    QCOMPARE(picker.picked()->rows.front().name01, std::optional<QString>(u"内装工事"_qs));
    QCOMPARE(picker.picked()->rows.front().cnt, std::nullopt);
    QCOMPARE(picker.state().posL, 2);

    // The next line without codes finds the list where the pick left it.
    QVERIFY(picker.load(0, 0));
    QCOMPARE(picker.largeList()->currentEntry(), 1);

    // A line with a large code opens on its middle work types.
    QVERIFY(picker.load(5, 0));
    QCOMPARE(picker.pages()->currentIndex(), 1);
    QCOMPARE(picker.middleList()->entryCount(), 2);
    picker.middleList()->selectAll();
    picker.accept();
    QCOMPARE(picker.picked()->mode, PickMode::MiddleWorkTypes);
    QCOMPARE(picker.picked()->rows.size(), size_t(2));
    QCOMPARE(picker.picked()->rows.back().cnt, std::optional<qint64>(2));
    QCOMPARE(picker.picked()->rows.back().bm, 2);
}

void PickersTest::theRegistrationDialogStoresWhatItsFieldsHold()
{
    MastersDatabase d;
    insertWorkTypes(d.connection());
    ScriptedMessages messages;
    Masters masters(d.connection(), messages);
    Lookups lookups(d.connection(), messages);
    MaterialRegistrationDialog dialog(masters, lookups);
    MaterialForm form;
    form.bl = 5;
    form.bm = 2;
    form.name01 = u"石膏ボード"_qs;
    form.tani = u"枚"_qs;
    form.kin02 = 1200;
    dialog.prefill(form, u"PC1"_qs);
    QCOMPARE(dialog.field(u"E_KIN_02"_qs)->text(), u"1,200"_qs);
    dialog.field(u"E_KIN_01"_qs)->setText(u"800"_qs);
    dialog.field(u"E_NAME01"_qs)->clear();
    dialog.registerButton()->click();
    QCOMPARE(messages.shown, QStringList{u"名称を入力して下さい。"_qs});

    dialog.field(u"E_NAME01"_qs)->setText(u"石膏ボード"_qs);
    dialog.registerButton()->click();
    QCOMPARE(messages.shown.last(), registeredMessage());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(vela::test::materialRows(d.connection()),
             QStringList{u"5-2-1 石膏ボード/-/枚 800 1200"_qs});
}

QTEST_MAIN(PickersTest)
#include "pickerstest.moc"
