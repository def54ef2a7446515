/*
 * Tests searchPastPrices and pastPricePick against a small Estimate database that PastLines
 * builds. PastLines writes the same ten lines into both the order table and the purchase table, so
 * the two sources differ only in how the search filters them. Each data row of the first test
 * checks which name/spec pairs a search returns and in what order. The second test follows one
 * purchase line through to its pick, checking the joined job and supplier names and the whole-yen
 * amounts.
 */
#include "masters/pastprices.h"

#include "db/transaction.h"
#include "schema/catalog.h"
#include "schema/estimatedatabase.h"
#include "testdatabase.h"

#include <QTest>

using namespace vela;
using namespace vela::masters;

// Needed so that PastPriceSource can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(vela::masters::PastPriceSource)

namespace {

// The order and purchase lines of an Estimate database, each line "name/spec/unit date"; a
// name of "-" is NULL. Lines ending in "x" are deleted, lines without a date have none.
struct PastLines
{
    test::TestDatabase place{u"pastprices"_qs};

    PastLines()
    {
        // Only the four tables the search reads are created. The space after the table name keeps
        // a table whose name merely begins with one of these from matching.
        for (const QString &ddl : schema::estimateDatabaseDdl())
            for (const QString &table :
                 {u"DAT_JIKKOU_MEISAI"_qs, u"DAT_MEISAI03"_qs, u"DAT_KOUJI"_qs, u"MAS_SIIRE"_qs})
                if (ddl.startsWith(u"CREATE TABLE "_qs + table + u' '))
                    schema::runDdl(place.connection(), ddl);
        // All the rows go in under one transaction, which is committed at the end.
        db::Transaction tx(place.connection());
        // The one job and the one supplier every line points at through K_NO 'K1' and T_CD_2 4;
        // the search joins to them for jobName and supplierName.
        tx.exec(u"insert into DAT_KOUJI (K_NO,K_NAME1) values ('K1','青葉台ハイツ 外壁改修工事')"_qs);
        tx.exec(u"insert into MAS_SIIRE (T_CD,T_NAME01) values (4,'株式会社 三協建材')"_qs);
        const QStringList lines = {u"クロス/-/㎡ 2026-01-10"_qs,
                                   u"ｸﾛｽ/-/㎡ 2026-02-10"_qs,
                                   u"クロス/防火/㎡ 2026-03-10"_qs,
                                   u"ビニルクロス/量産品/㎡ 2026-04-10"_qs,
                                   u"クロス/-/㎡ 2026-05-10x"_qs,
                                   u"クロス/-/㎡ -"_qs,
                                   u"100%アクリル/-/缶 2026-06-10"_qs,
                                   u"100円アクリル/-/缶 2026-06-11"_qs,
                                   u"L'アングル/-/本 2026-07-10"_qs,
                                   u"ＰＢ９.５/-/枚 2026-08-10"_qs};
        // Both tables get identical lines. Orders keep the date in H_DATE and purchases in E_DATE,
        // and in either table a non-NULL E_DATE04 marks the line deleted.
        for (const QString &table : {u"DAT_JIKKOU_MEISAI"_qs, u"DAT_MEISAI03"_qs}) {
            const bool orders = table == u"DAT_JIKKOU_MEISAI"_qs;
            const QString insert
                    = orders ? u"insert into DAT_JIKKOU_MEISAI (T_NAME01,T_NAME02,TAN,T_CD_2,"
                               "K_NO,H_DATE,J_KAZU,KIN_01,KIN_02,E_DATE04) values "
                               "(:N1,:N2,:U,4,'K1',:D,12.5,980.4,1400,:X)"_qs
                             : u"insert into DAT_MEISAI03 (NAME01,NAME02,TANI,T_CD_2,K_NO,E_DATE,"
                               "J_KAZU,KIN_01,KIN_02,E_DATE04) values "
                               "(:N1,:N2,:U,4,'K1',:D,12.5,980.4,1400,:X)"_qs;
            for (const QString &line : lines) {
                // Everything before the last space is name/spec/unit. For example, "クロス/防火/㎡
                // 2026-03-10" gives the parts クロス, 防火 and ㎡, and the date 2026-03-10.
                const QStringList parts = line.section(u' ', 0, -2).split(u'/');
                QString date = line.section(u' ', -1);
                // The trailing x is stripped before the date is parsed, so "2026-05-10x" stores
                // both a date and a deletion stamp.
                const bool deleted = date.endsWith(u'x');
                date.remove(u'x');
                const auto text = [](const QString &t) {
                    return t == u"-"_qs ? db::Value() : db::Value(t);
                };
                tx.exec(insert,
                        {{u"N1"_qs, text(parts[0])},
                         {u"N2"_qs, text(parts[1])},
                         {u"U"_qs, text(parts[2])},
                         {u"D"_qs,
                          date == u"-"_qs ? db::Value()
                                          : db::Value(QDate::fromString(date, Qt::ISODate))},
                         {u"X"_qs,
                          deleted ? db::Value(QDateTime(QDate(2026, 6, 1), QTime(8, 0)))
                                  : db::Value()}});
            }
        }
        tx.commit();
    }
};

} // namespace

class PastPricesTest : public QObject
{
    Q_OBJECT
private slots:
    void findsLinesByBothKeysInEitherWidthNewestFirst_data();
    void findsLinesByBothKeysInEitherWidthNewestFirst();
    void showsTheJobAndSupplierAndHandsOverWholeYen();
};

void PastPricesTest::findsLinesByBothKeysInEitherWidthNewestFirst_data()
{
    QTest::addColumn<PastPriceSource>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QStringList>("found"); // name/spec, newest first

    const auto O = PastPriceSource::Orders;
    const auto P = PastPriceSource::Purchases;
    // The deleted クロス line and the undated one never appear in any expected list. ビニルクロス is found
    // by クロス, so the name key matches anywhere in the name.
    QTest::newRow("orders: an empty specification key lists only lines without one")
            << O << u"クロス"_qs << QString() << QStringList{u"ｸﾛｽ/"_qs, u"クロス/"_qs};
    QTest::newRow("orders: the half-width key finds the full-width name")
            << O << u"ｸﾛｽ"_qs << QString() << QStringList{u"ｸﾛｽ/"_qs, u"クロス/"_qs};
    QTest::newRow("orders: both keys")
            << O << u"クロス"_qs << u"量産"_qs << QStringList{u"ビニルクロス/量産品"_qs};
    // Unlike orders, purchases with an empty spec key also return the lines that have a spec.
    QTest::newRow("purchases: an empty specification key takes every line")
            << P << u"クロス"_qs << QString()
            << QStringList{u"ビニルクロス/量産品"_qs, u"クロス/防火"_qs, u"ｸﾛｽ/"_qs, u"クロス/"_qs};
    // 100円アクリル must not be returned, so % is not taken as a wildcard.
    QTest::newRow("a % in the key stands for itself")
            << O << u"100%"_qs << QString() << QStringList{u"100%アクリル/"_qs};
    QTest::newRow("a single quote in the key")
            << P << u"L'"_qs << QString() << QStringList{u"L'アングル/"_qs};
    QTest::newRow("the half-width key finds full-width digits and letters")
            << O << u"PB9"_qs << QString() << QStringList{u"ＰＢ９.５/"_qs};
    // Seventy characters will not fit the name column, so no line can match.
    QTest::newRow("a key longer than the column finds nothing")
            << P << QString(70, u'ク') << QString() << QStringList{};
    // Newest first puts 100円アクリル (06-11) ahead of 100%アクリル (06-10).
    QTest::newRow("no name key: every line without a specification")
            << O << QString() << QString()
            << QStringList{u"ＰＢ９.５/"_qs,
                           u"L'アングル/"_qs,
                           u"100円アクリル/"_qs,
                           u"100%アクリル/"_qs,
                           u"ｸﾛｽ/"_qs,
                           u"クロス/"_qs};
}

void PastPricesTest::findsLinesByBothKeysInEitherWidthNewestFirst()
{
    QFETCH(PastPriceSource, source);
    QFETCH(QString, name);
    QFETCH(QString, spec);
    QFETCH(QStringList, found);
    // Each data row constructs its own PastLines and searches in a new transaction.
    PastLines lines;
    db::Transaction tx(lines.place.connection());
    QStringList shown;
    for (const PastPrice &p : searchPastPrices(tx, source, name, spec))
        shown.append(p.name01 + u'/' + p.name02);
    QCOMPARE(shown, found);
}

void PastPricesTest::showsTheJobAndSupplierAndHandsOverWholeYen()
{
    PastLines lines;
    db::Transaction tx(lines.place.connection());
    const std::vector<PastPrice> found
            = searchPastPrices(tx, PastPriceSource::Purchases, QString(), u"防火"_qs);
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found[0].jobName, u"青葉台ハイツ 外壁改修工事"_qs);
    QCOMPARE(found[0].supplierName, u"株式会社 三協建材"_qs);
    QCOMPARE(found[0].date, QDate(2026, 3, 10));
    QCOMPARE(found[0].quantity, std::optional<double>(12.5));
    const PastPricePick pick = pastPricePick(found[0]);
    QCOMPARE(pick.name01, u"クロス"_qs);
    QCOMPARE(pick.name02, u"防火"_qs);
    QCOMPARE(pick.tan, u"㎡"_qs);
    // KIN_01 was stored as 980.4 and reaches the pick as 980 whole yen; 1400 passes unchanged.
    QCOMPARE(pick.kin01, std::optional<qint64>(980));
    QCOMPARE(pick.kin02, std::optional<qint64>(1400));
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(PastPricesTest)
#include "pastpricestest.moc"
