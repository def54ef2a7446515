/*
 * Tests registering, editing, searching and removing composite masters: heads in MAS_SIAGE01,
 * keyed by part and number, and their components in MAS_SIAGE02. Each test builds its own
 * MastersDatabase, fills it with insertHeads, drives Masters, MasterEditor or the free functions
 * with ScriptedMessages answering the questions shown, and then reads both tables back as text
 * lines through headRows and partRows to compare whole contents. The component helper computes a
 * component's amounts as factor × cost and factor × price divided by factorScale, and form makes a
 * head whose typed amounts are to be replaced. Two tests open a second connection to check what
 * happens while another transaction holds rows.
 */
#include "masters/composites.h"
#include "masters/mastereditor.h"
#include "masters/masters.h"

#include "db/transaction.h"
#include "fixedclock.h"
#include "mastersdatabase.h"
#include "schema/catalog.h"
#include "schema/tablelayouts.h"
#include "scriptedmessages.h"

#include <QTest>

#include <thread>

using namespace vela;
using namespace vela::masters;
using vela::test::componentRows;
using vela::test::exec;
using vela::test::MastersDatabase;
using vela::test::ScriptedMessages;

namespace {

// The 部位 1 床 and 2 壁, and heads given as "part-number name/spec cost price" with one component
// each ("部品<number>" 1 × 100 yen).
void insertHeads(db::Connection &c, const QStringList &heads)
{
    // Parts 1 and 2 are inserted on every call, even for an empty list, so registrations may
    // target either part.
    exec(c, u"INSERT INTO MAS_BUI (BUI,NAME_01,CNT) VALUES (1,'床',1)"_qs);
    exec(c, u"INSERT INTO MAS_BUI (BUI,NAME_01,CNT) VALUES (2,'壁',2)"_qs);
    db::Transaction tx(c);
    // A head's CNT is given the same value as its BANGOU.
    db::Statement head = tx.prepare(
            u"INSERT INTO MAS_SIAGE01 (CNT,BUI,BANGOU,NAME_01,NAME_02,KIN_01,KIN_02,TAN) "
            "VALUES (:BANGOU,:BUI,:BANGOU,:NAME_01,:NAME_02,:KIN_01,:KIN_02,'㎡')"_qs);
    db::Statement part = tx.prepare(
            u"INSERT INTO MAS_SIAGE02 (CNT,BUI,BANGOU,NAME_01,TAN_SUU,KIN_01,KIN_02,KIN_03,KIN_04) "
            "VALUES (1,:BUI,:BANGOU,:NAME_01,1,100,100,100,100)"_qs);
    // Each text must have exactly four space-separated fields, so names cannot contain spaces;
    // "1-4 / 10 100" gives a head with neither name nor spec.
    for (const QString &text : heads) {
        // "1-2 name/spec 100 200"
        const QStringList f = text.split(u' ');
        const QStringList key = f[0].split(u'-');
        const QStringList names = f[1].split(u'/');
        // An empty name or spec, including a missing "/spec", is stored through textOrNull; the
        // expected lines show it read back as "-".
        head.bind({{u"BUI"_qs, key[0].toLongLong()},
                   {u"BANGOU"_qs, key[1].toLongLong()},
                   {u"NAME_01"_qs, db::textOrNull(names[0])},
                   {u"NAME_02"_qs, db::textOrNull(names.value(1))},
                   {u"KIN_01"_qs, f[2].toDouble()},
                   {u"KIN_02"_qs, f[3].toDouble()}});
        head.execute();
        // Every head gets exactly one component, CNT 1 with factor 1 and all amounts 100, which is
        // why tests count components against heads.
        part.bind({{u"BUI"_qs, key[0].toLongLong()},
                   {u"BANGOU"_qs, key[1].toLongLong()},
                   {u"NAME_01"_qs, QString(u"部品"_qs + key[1])}});
        part.execute();
    }
    tx.commit();
}

QString shown(const db::Row &row, const QString &column)
{
    // NULL prints as "-", text as it is, doubles with 12 significant digits so that a factor
    // prints as 1.05, and anything else as an integer.
    if (row.isNull(column))
        return u"-"_qs;
    if (const auto t = std::get_if<QString>(&row.value(column).variant()))
        return *t;
    if (const auto d = std::get_if<double>(&row.value(column).variant()))
        return QString::number(*d, 'g', 12);
    return QString::number(*row.int64(column));
}

// MAS_SIAGE01 as "part-number name/spec cost price unit".
QStringList headRows(db::Connection &c)
{
    db::Transaction tx(c);
    QStringList out;
    for (const db::Row &r : tx.query(u"select * from MAS_SIAGE01 order by BUI,BANGOU"_qs))
        out.append(u"%1-%2 %3/%4 %5 %6 %7"_qs.arg(shown(r, u"BUI"_qs),
                                                  shown(r, u"BANGOU"_qs),
                                                  shown(r, u"NAME_01"_qs),
                                                  shown(r, u"NAME_02"_qs),
                                                  shown(r, u"KIN_01"_qs),
                                                  shown(r, u"KIN_02"_qs),
                                                  shown(r, u"TAN"_qs)));
    return out;
}

// MAS_SIAGE02 as "part-number-cnt name/spec factor cost price budget estimate account unit".
QStringList partRows(db::Connection &c)
{
    db::Transaction tx(c);
    QStringList out;
    for (const db::Row &r : tx.query(u"select * from MAS_SIAGE02 order by BUI,BANGOU,CNT"_qs))
        out.append(u"%1-%2-%3 %4/%5 %6 %7 %8 %9 %10 %11 %12"_qs.arg(shown(r, u"BUI"_qs),
                                                                    shown(r, u"BANGOU"_qs),
                                                                    shown(r, u"CNT"_qs),
                                                                    shown(r, u"NAME_01"_qs),
                                                                    shown(r, u"NAME_02"_qs),
                                                                    shown(r, u"TAN_SUU"_qs),
                                                                    shown(r, u"KIN_01"_qs),
                                                                    shown(r, u"KIN_02"_qs),
                                                                    shown(r, u"KIN_03"_qs),
                                                                    shown(r, u"KIN_04"_qs),
                                                                    shown(r, u"KAMOKU"_qs),
                                                                    shown(r, u"TAN"_qs)));
    return out;
}

// Factor and amounts are integers in the units the master stores; the factor has four decimals in
// these figures, so 10500 prints as 1.05 in partRows. Budget and estimate are truncated by integer
// division, as the stored rows are.
CompositeComponent
component(const QString &name, const QString &spec, qint64 factor, qint64 cost, qint64 price)
{
    CompositeComponent c;
    c.kamoku = 1;
    if (!name.isEmpty())
        c.name01 = name;
    if (!spec.isEmpty())
        c.name02 = spec;
    c.tan = u"枚"_qs;
    c.factor = factor;
    c.kin01 = cost;
    c.kin02 = price;
    c.kin03 = factor * cost / factorScale;
    c.kin04 = factor * price / factorScale;
    return c;
}

CompositeForm form(qint64 bui, const QString &name, const QString &spec)
{
    CompositeForm f;
    f.bui = bui;
    f.name01 = name;
    f.name02 = spec;
    f.tan = u"㎡"_qs;
    // Typed figures that registration replaces with the sums.
    f.kin01 = 999999;
    f.kin02 = 1;
    return f;
}

// The composite master's save as the master program runs it.
CompositeSave save(db::Connection &c,
                   const std::optional<Composite> &asRead,
                   const Composite &edited,
                   ScriptedMessages &messages)
{
    // A fixed clock and workstation name, so each save runs under the same time and terminal.
    const test::FixedClock clock{QDateTime(QDate(2026, 5, 1), QTime(10, 0))};
    MasterEditor editor(c, messages, clock, u"PC1"_qs);
    return editor.saveComposite(asRead, edited).value();
}

Composite read(db::Connection &c, qint64 bui, qint64 bangou)
{
    db::Transaction tx(c);
    return selectComposite(tx, bui, bangou).value();
}

QStringList names(const std::vector<CompositeHead> &heads)
{
    QStringList out;
    for (const CompositeHead &h : heads)
        out.append(u"%1-%2 %3"_qs.arg(h.bui).arg(h.bangou).arg(h.name01.value_or(u"-"_qs)));
    return out;
}

} // namespace

class CompositesTest : public QObject
{
    Q_OBJECT
private slots:
    void registeringNumbersTheHeadAndReplacesOneOfTheSameName_data();
    void registeringNumbersTheHeadAndReplacesOneOfTheSameName();
    void registeringStoresNamedComponentsAndMakesTheHeadTheirSum();
    void aRegistrationWithoutNameOrPartChangesNothing();
    void aFailureHalfWayLeavesTheMasterAsItWas();
    void searchFindsKeysInBothWidthsWithinThePartInTheClickedOrder_data();
    void searchFindsKeysInBothWidthsWithinThePartInTheClickedOrder();
    void oneTakenCompositeIsNamedSeveralAreHandedBackInTheirOrder();
    void factorRegistrationReplacesTheComponentsAndSumsThem();
    void factorRegistrationOfAMissingSetIsRefused();
    void aChildLineBecomesAComponentPerUnitOfItsHead_data();
    void aChildLineBecomesAComponentPerUnitOfItsHead();
    void theMasterProgramNumbersANewCompositeAndKeepsItsNumberAndSourcesWhenEdited();
    void theMasterProgramRefusesWhatItCannotStore_data();
    void theMasterProgramRefusesWhatItCannotStore();
    void anEditAnotherWorkstationOvertookIsOnlyOverwrittenAfterAsking();
    void aCompositeAnEstimateWasMadeFromIsNotDeleted();
    void twoWorkstationsRegisteringIntoOnePartGetTwoNumbers();
};

void CompositesTest::registeringNumbersTheHeadAndReplacesOneOfTheSameName_data()
{
    QTest::addColumn<QStringList>("heads");
    QTest::addColumn<qint64>("bui");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QStringList>("headsAfter");

    const QStringList two = {u"1-1 クロス張り/量産品 10 20"_qs, u"1-4 塗装/EP 30 40"_qs};
    // Same part, name and spec as 1-4: number 4 is kept and its amounts become the new component's
    // 300 and 500.
    QTest::newRow("same name and specification keeps its number")
            << two << qint64(1) << u"塗装"_qs << u"EP"_qs << qint64(4)
            << QStringList{u"1-1 クロス張り/量産品 10 20 ㎡"_qs, u"1-4 塗装/EP 300 500 ㎡"_qs};
    // The spec OP is new in part 1, whose highest number is 4, so the head gets 5.
    QTest::newRow("a new one follows the part's highest number")
            << two << qint64(1) << u"塗装"_qs << u"OP"_qs << qint64(5)
            << QStringList{u"1-1 クロス張り/量産品 10 20 ㎡"_qs,
                           u"1-4 塗装/EP 30 40 ㎡"_qs,
                           u"1-5 塗装/OP 300 500 ㎡"_qs};
    QTest::newRow("an empty part gives number 1")
            << two << qint64(2) << u"塗装"_qs << u"EP"_qs << qint64(1)
            << QStringList{u"1-1 クロス張り/量産品 10 20 ㎡"_qs,
                           u"1-4 塗装/EP 30 40 ㎡"_qs,
                           u"2-1 塗装/EP 300 500 ㎡"_qs};
    // The empty spec matches 1-1, stored as NULL, and not 1-2 with EP.
    QTest::newRow("an empty specification matches only an empty one")
            << QStringList{u"1-1 塗装/ 10 20"_qs, u"1-2 塗装/EP 30 40"_qs} << qint64(1)
            << u"塗装"_qs << QString() << qint64(1)
            << QStringList{u"1-1 塗装/- 300 500 ㎡"_qs, u"1-2 塗装/EP 30 40 ㎡"_qs};
    // Both 1-2 and 1-7 match; 1-7 disappears and its number is not used again.
    QTest::newRow("duplicate heads of the name collapse into the first")
            << QStringList{u"1-2 塗装/EP 10 20"_qs, u"1-7 塗装/EP 30 40"_qs} << qint64(1)
            << u"塗装"_qs << u"EP"_qs << qint64(2) << QStringList{u"1-2 塗装/EP 300 500 ㎡"_qs};
}

void CompositesTest::registeringNumbersTheHeadAndReplacesOneOfTheSameName()
{
    QFETCH(QStringList, heads);
    QFETCH(qint64, bui);
    QFETCH(QString, name);
    QFETCH(QString, spec);
    QFETCH(qint64, number);
    QFETCH(QStringList, headsAfter);
    MastersDatabase db;
    insertHeads(db.connection(), heads);
    ScriptedMessages messages;
    Masters masters(db.connection(), messages);

    const auto registered = masters.registerComposite(
            form(bui, name, spec), {component(u"石膏ボード"_qs, u"12.5"_qs, 10000, 300, 500)});

    // The result is the number assigned, and the confirmation message is shown once.
    QCOMPARE(registered, std::optional<qint64>(number));
    QCOMPARE(messages.shown, QStringList{u"登録しました。"_qs});
    QCOMPARE(headRows(db.connection()), headsAfter);
    // The registered head has exactly the new component; the others keep theirs, and no
    // component is left without its head.
    const QString prefix = u"%1-%2-"_qs.arg(bui).arg(number);
    QStringList own;
    for (const QString &row : partRows(db.connection()))
        if (row.startsWith(prefix))
            own.append(row);
    QCOMPARE(own, QStringList{prefix + u"1 石膏ボード/12.5 1 300 500 300 500 1 枚"_qs});
    // Each head has one component, so equal counts mean no component was left behind by a replaced
    // or removed head.
    QCOMPARE(partRows(db.connection()).size(), headsAfter.size());
}

void CompositesTest::registeringStoresNamedComponentsAndMakesTheHeadTheirSum()
{
    MastersDatabase db;
    insertHeads(db.connection(), {});
    ScriptedMessages messages;
    Masters masters(db.connection(), messages);
    // The second component has neither name nor spec and the fourth only a blank name; neither is
    // stored, so only two lines remain.
    const std::vector<CompositeComponent> children
            = {component(u"石膏ボード"_qs, u"12.5mm"_qs, 10500, 620, 980),
               component(QString(), QString(), 10000, 5000, 5000),
               component(QString(), u"下地調整"_qs, 2500, 1001, 1999),
               component(u"  "_qs, QString(), 10000, 7, 7)};

    QCOMPARE(masters.registerComposite(form(2, u"クロス張り"_qs, u"石膏ボード下地共"_qs), children),
             std::optional<qint64>(1));

    // 1.05 × 620 = 651, 1.05 × 980 = 1029; 0.25 × 1001 = 250, 0.25 × 1999 = 499.
    QCOMPARE(partRows(db.connection()),
             (QStringList{u"2-1-1 石膏ボード/12.5mm 1.05 620 980 651 1029 1 枚"_qs,
                          u"2-1-2 -/下地調整 0.25 1001 1999 250 499 1 枚"_qs}));
    // The head's amounts are the sums of the stored components: 651 + 250 = 901 and 1029 + 499 =
    // 1528; the placeholders from form are gone.
    QCOMPARE(headRows(db.connection()),
             QStringList{u"2-1 クロス張り/石膏ボード下地共 901 1528 ㎡"_qs});
}

void CompositesTest::aRegistrationWithoutNameOrPartChangesNothing()
{
    MastersDatabase db;
    insertHeads(db.connection(), {u"1-1 塗装/EP 10 20"_qs});
    ScriptedMessages messages;
    Masters masters(db.connection(), messages);
    const auto children = std::vector{component(u"塗料"_qs, QString(), 10000, 1, 1)};

    // A blank name with no spec, or part 0, returns nullopt without a message or any write.
    QCOMPARE(masters.registerComposite(form(1, u" "_qs, QString()), children), std::nullopt);
    QCOMPARE(masters.registerComposite(form(0, u"塗装"_qs, u"EP"_qs), children), std::nullopt);

    QCOMPARE(messages.shown, QStringList());
    QCOMPARE(headRows(db.connection()), QStringList{u"1-1 塗装/EP 10 20 ㎡"_qs});
    QCOMPARE(partRows(db.connection()).size(), 1);
}

void CompositesTest::aFailureHalfWayLeavesTheMasterAsItWas()
{
    MastersDatabase db;
    insertHeads(db.connection(), {u"1-1 塗装/EP 10 20"_qs, u"1-2 クロス張り/量産品 30 40"_qs});
    // The trigger fires on the second component, after the registration has already deleted and
    // rewritten rows; the check below shows that all of it was undone.
    exec(db.connection(), u"CREATE EXCEPTION PART_REFUSED 'component refused'"_qs);
    // The second component is refused after the old composite was deleted and the first stored.
    exec(db.connection(),
         u"CREATE TRIGGER MAS_SIAGE02_REFUSE FOR MAS_SIAGE02 BEFORE INSERT AS BEGIN "
         "IF (NEW.NAME_01 = '失敗') THEN EXCEPTION PART_REFUSED; END"_qs);
    const QStringList heads = headRows(db.connection());
    const QStringList parts = partRows(db.connection());
    // One yes, for the factor registration's question.
    ScriptedMessages messages({true});
    Masters masters(db.connection(), messages);

    QCOMPARE(masters.registerComposite(form(1, u"塗装"_qs, u"EP"_qs),
                                       {component(u"塗料"_qs, QString(), 10000, 1, 1),
                                        component(u"失敗"_qs, QString(), 10000, 1, 1)}),
             std::nullopt);
    QCOMPARE(masters.registerFactors(
                     u"塗装"_qs, 1, 2, {component(u"失敗"_qs, QString(), 10000, 1, 1)}),
             false);

    // Three messages in all; the first carries the trigger's exception text through the error.
    QCOMPARE(messages.shown.size(), 3);
    QVERIFY2(messages.shown[0].contains(u"component refused"_qs), qPrintable(messages.shown[0]));
    QCOMPARE(headRows(db.connection()), heads);
    QCOMPARE(partRows(db.connection()), parts);
}

void CompositesTest::searchFindsKeysInBothWidthsWithinThePartInTheClickedOrder_data()
{
    QTest::addColumn<qint64>("bui");
    QTest::addColumn<QString>("key1");
    QTest::addColumn<QString>("key2");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("found");

    // The head 1-4, without name or spec, is never found, not even when every part is searched.
    QTest::newRow("every part, by part then name")
            << qint64(0) << QString() << QString() << int(CompositeOrder::Default)
            << QStringList{u"1-1 クロス張り"_qs,
                           u"1-3 ＯＰ塗装"_qs,
                           u"1-2 ｸﾛｽ張り"_qs,
                           u"2-1 100%補修"_qs,
                           u"2-2 クロス張り"_qs};
    QTest::newRow("one part") << qint64(2) << QString() << QString() << int(CompositeOrder::Default)
                              << QStringList{u"2-1 100%補修"_qs, u"2-2 クロス張り"_qs};
    // Full-width katakana keys find half-width names and the other way round, as do full- and
    // half-width Latin letters.
    QTest::newRow("a full-width key finds the half-width name")
            << qint64(1) << u"クロス"_qs << QString() << int(CompositeOrder::Default)
            << QStringList{u"1-1 クロス張り"_qs, u"1-2 ｸﾛｽ張り"_qs};
    QTest::newRow("a half-width key finds the full-width name")
            << qint64(0) << u"OP"_qs << QString() << int(CompositeOrder::Default)
            << QStringList{u"1-3 ＯＰ塗装"_qs};
    // クロス matches both 1-1 and 1-2 by name, but 不燃 only matches 1-2 through its spec.
    QTest::newRow("both keys must match, in name or specification")
            << qint64(0) << u"クロス"_qs << u"不燃"_qs << int(CompositeOrder::Default)
            << QStringList{u"1-2 ｸﾛｽ張り"_qs};
    // % is searched as a character and not used as a LIKE wildcard, so only the name containing it
    // matches.
    QTest::newRow("a percent sign is itself")
            << qint64(0) << u"%"_qs << QString() << int(CompositeOrder::Default)
            << QStringList{u"2-1 100%補修"_qs};
    // The quotes are treated as part of the key; a query built by pasting it into SQL would fail
    // or match everything.
    QTest::newRow("a quote finds nothing and breaks nothing")
            << qint64(0) << u"' or ''='"_qs << QString() << int(CompositeOrder::Default)
            << QStringList{};
    // Fifty characters is longer than any name can be, and the search must return nothing instead
    // of failing.
    QTest::newRow("a key longer than the name column finds nothing")
            << qint64(0) << u"クロス張り"_qs.repeated(10) << QString()
            << int(CompositeOrder::Default) << QStringList{};
    // Part 1's prices are 300, 200 and 400, so ascending price order gives 1-2, 1-1, 1-3.
    QTest::newRow("ordered by the price title")
            << qint64(1) << QString() << QString() << int(CompositeOrder::Kin02)
            << QStringList{u"1-2 ｸﾛｽ張り"_qs, u"1-1 クロス張り"_qs, u"1-3 ＯＰ塗装"_qs};
    // By part, then number, unlike Default, which sorts by name within each part.
    QTest::newRow("ordered by the number title")
            << qint64(0) << QString() << QString() << int(CompositeOrder::Bangou)
            << QStringList{u"1-1 クロス張り"_qs,
                           u"1-2 ｸﾛｽ張り"_qs,
                           u"1-3 ＯＰ塗装"_qs,
                           u"2-1 100%補修"_qs,
                           u"2-2 クロス張り"_qs};
}

void CompositesTest::searchFindsKeysInBothWidthsWithinThePartInTheClickedOrder()
{
    QFETCH(qint64, bui);
    QFETCH(QString, key1);
    QFETCH(QString, key2);
    QFETCH(int, order);
    QFETCH(QStringList, found);
    MastersDatabase db;
    insertHeads(db.connection(),
                {u"1-1 クロス張り/量産品 10 300"_qs,
                 u"1-2 ｸﾛｽ張り/不燃 10 200"_qs,
                 u"1-3 ＯＰ塗装/ 10 400"_qs,
                 u"1-4 / 10 100"_qs,
                 u"2-1 100%補修/ 10 20"_qs,
                 u"2-2 クロス張り/ 10 20"_qs});
    db::Transaction tx(db.connection());

    QCOMPARE(names(searchComposites(tx, {bui, key1, key2, CompositeOrder(order)})), found);
}

void CompositesTest::oneTakenCompositeIsNamedSeveralAreHandedBackInTheirOrder()
{
    const CompositeHead a{1, 3, u"塗装"_qs, u"EP"_qs, u"㎡"_qs, 300, 500};
    const CompositeHead b{2, 1, u"クロス張り"_qs, std::nullopt, u"㎡"_qs, 900, 1500};

    // A single head gives its part and number directly and does not count as several.
    const CompositePick one = compositePick({a});
    QCOMPARE(one.bui, qint64(1));
    QCOMPARE(one.bangou, qint64(3));
    QVERIFY(!one.several());
    const CompositePick two = compositePick({a, b});
    // With several heads both keys are -999, and the heads are returned in the order given.
    QCOMPARE(two.bui, qint64(-999));
    QCOMPARE(two.bangou, qint64(-999));
    QVERIFY(two.several());
    QCOMPARE(two.heads, (std::vector<CompositeHead>{a, b}));
}

void CompositesTest::factorRegistrationReplacesTheComponentsAndSumsThem()
{
    MastersDatabase db;
    insertHeads(db.connection(), {u"1-1 塗装/EP 10 20"_qs, u"1-2 クロス張り/量産品 30 40"_qs});
    ScriptedMessages messages({true});
    Masters masters(db.connection(), messages);

    // The empty component is not stored; 11000 × 750 / 10000 = 825 and 11000 × 1150 / 10000 = 1265
    // for the last one.
    QVERIFY(masters.registerFactors(u"クロス張り"_qs,
                                    1,
                                    2,
                                    {component(u"石膏ボード"_qs, QString(), 10500, 620, 980),
                                     component(QString(), QString(), 10000, 1, 1),
                                     component(u"クロス"_qs, u"量産品"_qs, 11000, 750, 1150)}));

    // The question is asked first, and the registered message follows its yes.
    QCOMPARE(messages.shown,
             (QStringList{u"クロス張り\n\r　　　\n\r指定区分の歩掛マスターを登録しますか？"_qs,
                          u"登録しました。"_qs}));
    // The components of 1-2 are replaced; 1-1 keeps the one from insertHeads, whose KAMOKU and TAN
    // are NULL.
    QCOMPARE(partRows(db.connection()),
             (QStringList{u"1-1-1 部品1/- 1 100 100 100 100 - -"_qs,
                          u"1-2-1 石膏ボード/- 1.05 620 980 651 1029 1 枚"_qs,
                          u"1-2-2 クロス/量産品 1.1 750 1150 825 1265 1 枚"_qs}));
    // 651 + 825 = 1476 and 1029 + 1265 = 2294 become the amounts of 1-2; 1-1 is untouched.
    QCOMPARE(headRows(db.connection()),
             (QStringList{u"1-1 塗装/EP 10 20 ㎡"_qs, u"1-2 クロス張り/量産品 1476 2294 ㎡"_qs}));

    // いいえ changes nothing.
    messages.script({false});
    const QStringList parts = partRows(db.connection());
    // Answering no returns false, even with an empty list, and removes nothing.
    QVERIFY(!masters.registerFactors(u"クロス張り"_qs, 1, 2, {}));
    QCOMPARE(partRows(db.connection()), parts);
}

void CompositesTest::factorRegistrationOfAMissingSetIsRefused()
{
    MastersDatabase db;
    insertHeads(db.connection(), {u"1-1 塗装/EP 10 20"_qs});
    ScriptedMessages messages({true});
    Masters masters(db.connection(), messages);

    // Head 1-9 does not exist, so after the question the second message refuses, and the one
    // existing component stays.
    QVERIFY(!masters.registerFactors(
            u"塗装"_qs, 1, 9, {component(u"塗料"_qs, QString(), 10000, 1, 1)}));

    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[1], u"この行の仕上は仕上マスターにありません。"_qs);
    QCOMPARE(partRows(db.connection()).size(), 1);
}

void CompositesTest::aChildLineBecomesAComponentPerUnitOfItsHead_data()
{
    QTest::addColumn<qint64>("childQuantity");
    QTest::addColumn<qint64>("headQuantity");
    QTest::addColumn<qint64>("factor");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<qint64>("estimate");

    // cost 333, price 1000 per unit of the child
    QTest::newRow("head of one") << qint64(25000) << qint64(10000) << qint64(25000) << qint64(832)
                                 << qint64(2500);
    QTest::newRow("head without quantity counts as one")
            << qint64(25000) << qint64(0) << qint64(25000) << qint64(832) << qint64(2500);
    // 10.5 / 10 = 1.05, so factor 10500 and budget 10500 × 333 / 10000 = 349.65, truncated to 349.
    QTest::newRow("head of ten divides the child")
            << qint64(105000) << qint64(100000) << qint64(10500) << qint64(349) << qint64(1050);
    // 1 / 3 gives factor 3333; budget 3333 × 333 / 10000 = 110.9889 becomes 110, estimate 333.
    QTest::newRow("a third rounds at the fourth decimal")
            << qint64(10000) << qint64(30000) << qint64(3333) << qint64(110) << qint64(333);
}

void CompositesTest::aChildLineBecomesAComponentPerUnitOfItsHead()
{
    QFETCH(qint64, childQuantity);
    QFETCH(qint64, headQuantity);
    QFETCH(qint64, factor);
    QFETCH(qint64, budget);
    QFETCH(qint64, estimate);
    ChildLine child{1, u"部材"_qs, std::nullopt, u"m"_qs, childQuantity, 333, 1000};

    const CompositeComponent c
            = componentOf(child, headQuantity ? std::optional(headQuantity) : std::nullopt);

    QCOMPARE(c.factor, std::optional<qint64>(factor));
    QCOMPARE(c.kin03, std::optional<qint64>(budget));
    QCOMPARE(c.kin04, std::optional<qint64>(estimate));
    QCOMPARE(c.kin01, std::optional<qint64>(333));
}

void CompositesTest::theMasterProgramNumbersANewCompositeAndKeepsItsNumberAndSourcesWhenEdited()
{
    MastersDatabase db;
    insertHeads(db.connection(), {u"1-1 クロス張り/量産品 10 20"_qs, u"1-4 塗装/EP 30 40"_qs});
    ScriptedMessages messages;
    Composite fresh;
    // Number 0 with blanks around the name: the save assigns the next number and the stored name
    // has no blanks.
    fresh.head = {1, 0, u" 床張り "_qs, u"フローリング"_qs, u"㎡"_qs, 999, 999};
    CompositeComponent board = component(u"合板"_qs, u"12mm"_qs, 10500, 620, 980);
    // These source keys must survive the later edit, as componentRows shows.
    board.source.blKubun = 3;
    board.source.bmKubun = 2;
    board.source.bsKubun = 17;
    board.source.kousyu = 302;
    fresh.components = {board, component(QString(), QString(), 10000, 5, 5)};

    const CompositeSave added = save(db.connection(), std::nullopt, fresh, messages);

    QVERIFY(added.saved);
    // Part 1's highest number is 4, so the new composite is 5.
    QCOMPARE(added.stored->head.bangou, 5);
    // 1.05 × 620 = 651, 1.05 × 980 = 1029; the empty component is dropped.
    QCOMPARE(headRows(db.connection()).last(), u"1-5 床張り/フローリング 651 1029 ㎡"_qs);

    // A component's factor changed: its amounts and the head follow, the material stays.
    Composite edited = *added.stored;
    // Factor 2: recalculate gives 2 × 620 = 1240 and 2 × 980 = 1960, and with the added 100 and
    // 150 the head becomes 1340 and 2110.
    edited.components[0].factor = 20000;
    recalculate(edited.components[0]);
    edited.components.push_back(component(u"接着剤"_qs, QString(), 10000, 100, 150));
    edited.head.name02 = u"フローリング直張り"_qs;
    // Passing the stored composite as asRead means nothing changed in between, so no question is
    // asked, as the empty message list shows.
    const CompositeSave changed = save(db.connection(), added.stored, edited, messages);

    QVERIFY(changed.saved);
    QCOMPARE(messages.shown, QStringList());
    QCOMPARE(headRows(db.connection()).last(), u"1-5 床張り/フローリング直張り 1340 2110 ㎡"_qs);
    QCOMPARE(componentRows(db.connection()).filter(u"合板"_qs),
             QStringList{u"3-2-17 合板/12mm/枚 620 980 1 302"_qs});
    QCOMPARE(changed.stored->head.kin01, 1340);
    QCOMPARE(changed.stored->components.size(), 2u);
}

void CompositesTest::theMasterProgramRefusesWhatItCannotStore_data()
{
    QTest::addColumn<qint64>("bui");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QString>("message");

    // A blank name and no spec, an unknown part 9, and a name and spec that 1-1 already has: each
    // is refused with its own message, and both tables stay as they were.
    QTest::newRow("neither name nor specification")
            << qint64(1) << u"  "_qs << QString() << u"名称か摘要を入力して下さい。"_qs;
    QTest::newRow("a part the master does not have")
            << qint64(9) << u"塗装"_qs << u"OP"_qs << u"部位を選んで下さい。"_qs;
    QTest::newRow("the name and specification of another composite of the part")
            << qint64(1) << u"塗装"_qs << u"EP"_qs << u"塗装 EP は既に登録されています。"_qs;
}

void CompositesTest::theMasterProgramRefusesWhatItCannotStore()
{
    QFETCH(qint64, bui);
    QFETCH(QString, name);
    QFETCH(QString, spec);
    QFETCH(QString, message);
    MastersDatabase db;
    insertHeads(db.connection(), {u"1-1 塗装/EP 10 20"_qs, u"2-1 塗装/OP 30 40"_qs});
    const QStringList heads = headRows(db.connection());
    ScriptedMessages messages;
    Composite fresh;
    fresh.head.bui = bui;
    fresh.head.name01 = name;
    fresh.head.name02 = spec;
    fresh.components = {component(u"塗料"_qs, QString(), 10000, 1, 1)};

    const CompositeSave result = save(db.connection(), std::nullopt, fresh, messages);

    QVERIFY(!result.saved);
    QCOMPARE(messages.shown, QStringList{message});
    QCOMPARE(headRows(db.connection()), heads);
    QCOMPARE(partRows(db.connection()).size(), 2);
}

void CompositesTest::anEditAnotherWorkstationOvertookIsOnlyOverwrittenAfterAsking()
{
    MastersDatabase db;
    insertHeads(db.connection(), {u"1-1 塗装/EP 10 20"_qs});
    // The first question is answered no, the second yes.
    ScriptedMessages messages({false, true});
    const Composite asRead = read(db.connection(), 1, 1);
    Composite theirs = asRead;
    theirs.components[0].kin02 = 300;
    recalculate(theirs.components[0]);
    // Saved from the same asRead with nothing changed in between, so no question is asked and
    // theirs is stored: price 300 and estimate 300.
    QVERIFY(save(db.connection(), asRead, theirs, messages).saved);
    Composite ours = asRead;
    ours.head.tan = u"m"_qs;

    // ours still starts from the old asRead, so the save finds the stored composite changed and
    // asks; the no leaves the stored data, which is returned with estimate 300.
    const CompositeSave declined = save(db.connection(), asRead, ours, messages);
    QVERIFY(!declined.saved);
    QCOMPARE(declined.stored->components[0].kin04, 300);
    QCOMPARE(headRows(db.connection()), QStringList{u"1-1 塗装/EP 100 300 ㎡"_qs});

    // The yes replaces theirs with ours: unit m, and the price back to 100 from asRead.
    const CompositeSave overwritten = save(db.connection(), asRead, ours, messages);
    QVERIFY(overwritten.saved);
    QCOMPARE(headRows(db.connection()), QStringList{u"1-1 塗装/EP 100 100 m"_qs});
    QCOMPARE(messages.shown.size(), 2);
    QVERIFY(messages.shown[0].startsWith(u"この複合部材は読み込んだ後に他の端末で変更"_qs));

    // Deleted meanwhile: told, and not written again.
    exec(db.connection(), u"DELETE FROM MAS_SIAGE01"_qs);
    // With the head gone the save is refused after a message, and nothing is written again.
    QVERIFY(!save(db.connection(), asRead, ours, messages).saved);
    QVERIFY(messages.shown.last().startsWith(u"この複合部材は他の端末で削除されています。"_qs));
    QCOMPARE(headRows(db.connection()), QStringList());
}

void CompositesTest::aCompositeAnEstimateWasMadeFromIsNotDeleted()
{
    MastersDatabase db;
    insertHeads(db.connection(), {u"1-1 塗装/EP 10 20"_qs, u"1-2 塗装/OP 30 40"_qs});
    // Creates the estimate line table, and the row inserted into it makes composite 1-1 count as
    // in use.
    schema::runDdl(db.connection(), schema::lineTableDdl(u"DAT_MITUMORI_M"_qs));
    exec(db.connection(),
         u"INSERT INTO DAT_MITUMORI_M (M_NO,KAMOKU,BL_KUBUN,BM_KUBUN,BS_KUBUN) "
         "VALUES (1,777,999,1,1)"_qs);
    ScriptedMessages messages({true});
    const test::FixedClock clock{QDateTime(QDate(2026, 5, 1), QTime(10, 0))};
    MasterEditor editor(db.connection(), messages, clock, u"PC1"_qs);
    const auto remove = [&](qint64 bangou) {
        return editor.removeComposite(read(db.connection(), 1, bangou).head);
    };

    // Removing the composite that is in use is refused with a message; 1-2 is removed after the
    // scripted yes, together with its component.
    QVERIFY(!remove(1));
    QCOMPARE(messages.shown, QStringList{u"削除できません。\n登録済みの見積で使われています。"_qs});
    QVERIFY(remove(2));
    QCOMPARE(headRows(db.connection()), QStringList{u"1-1 塗装/EP 10 20 ㎡"_qs});
    QCOMPARE(partRows(db.connection()).size(), 1);
}

// The second registration reads the part's highest number while the first one's is not
// committed yet: it waits, is refused by the unique key and takes the next number, so that no
// two composites share a number (and so their components).
void CompositesTest::twoWorkstationsRegisteringIntoOnePartGetTwoNumbers()
{
    MastersDatabase db;
    insertHeads(db.connection(), {u"1-1 塗装/EP 10 20"_qs});
    // A second connection of the same database, so both registrations run in separate
    // transactions.
    db::Connection second(db.place.params());
    second.connect();
    const std::vector<CompositeComponent> parts = {component(u"塗料"_qs, {}, 10000, 100, 200)};
    db::Transaction a(db.connection());
    // a registers OP as number 2 and keeps its transaction open, holding that number uncommitted.
    QCOMPARE(registerComposite(a, form(1, u"塗装"_qs, u"OP"_qs), parts), std::optional<qint64>(2));
    std::optional<qint64> other;
    std::thread b([&] {
        db::Transaction tx(second);
        // other is written only on thread b and read after join.
        other = registerComposite(tx, form(1, u"塗装"_qs, u"UE"_qs), parts);
        tx.commit();
    });
    // Gives thread b time to reach the number held by a and block behind it before a commits.
    QTest::qWait(300);
    a.commit();
    b.join();
    QCOMPARE(other, std::optional<qint64>(3));
    QCOMPARE(headRows(db.connection()),
             (QStringList{u"1-1 塗装/EP 10 20 ㎡"_qs,
                          u"1-2 塗装/OP 100 200 ㎡"_qs,
                          u"1-3 塗装/UE 100 200 ㎡"_qs}));
}

QTEST_GUILESS_MAIN(CompositesTest)
#include "compositestest.moc"
