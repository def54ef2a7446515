/*
 * Checks that the master data the benchmark generator writes into a freshly created Estimate
 * database agrees with the description it returns. Materials and customers are each turned into
 * lines of text from both sides and compared in order. The material names must also contain a
 * search key for some, but not all, of the 400 materials.
 */
#include "generatedmasters.h"

#include "db/transaction.h"
#include "schema/estimatedatabase.h"
#include "testdatabase.h"

#include <QTest>

using namespace vela;
using vela::test::TestDatabase;

class GeneratedMastersTest : public QObject
{
    Q_OBJECT
private slots:
    void theDescriptionMatchesTheTablesRowForRow();
};

void GeneratedMastersTest::theDescriptionMatchesTheTablesRowForRow()
{
    TestDatabase database(u"masters"_qs);
    const db::ConnectionParams params = database.params();
    // The fixture's database is dropped and created again with the Estimate schema under the same
    // parameters, and the connection is pointed back at it before the generator writes.
    database.connection().dropDatabase();
    schema::createEstimateDatabase(params);
    database.connection().setParams(params);
    db::Transaction tx(database.connection());
    // 400 is the material count that the final check compares against. The queries below run in
    // this same transaction tx, which is never committed here, so they read the rows it wrote.
    const bench::GeneratedMasters generated = bench::generateMasters(tx, 400, 5);

    QStringList described, stored;
    for (const auto &m : generated.materials)
        described.append(QStringLiteral("%1-%2-%3 %4 %5")
                                 .arg(m.bl)
                                 .arg(m.bm)
                                 .arg(m.bs)
                                 .arg(m.name01, m.name02));
    // Ordering by BS_KUBUN alone means the comparison only passes if the generator lists its
    // materials in BS_KUBUN order.
    for (const db::Row &r : tx.query(u"select * from MAS_BUZAI order by BS_KUBUN"_qs))
        stored.append(QStringLiteral("%1-%2-%3 %4 %5")
                              .arg(*r.int64(u"BL_KUBUN"_qs))
                              .arg(*r.int64(u"BM_KUBUN"_qs))
                              .arg(*r.int64(u"BS_KUBUN"_qs))
                              .arg(*r.text(u"NAME01"_qs), *r.text(u"NAME02"_qs)));
    QCOMPARE(stored, described);

    described.clear();
    stored.clear();
    for (const auto &c : generated.customers)
        described.append(QStringLiteral("%1 %2 %3 %4").arg(c.code).arg(c.key, c.name01, c.tel));
    // Customers are compared the same way, ordered by T_CD, so the description must list them by
    // code.
    for (const db::Row &r : tx.query(u"select * from MAS_TOKUI order by T_CD"_qs))
        stored.append(
                QStringLiteral("%1 %2 %3 %4")
                        .arg(*r.int64(u"T_CD"_qs))
                        .arg(*r.text(u"T_KEY"_qs), *r.text(u"T_NAME01"_qs), *r.text(u"T_TEL"_qs)));
    QCOMPARE(stored, described);
    // Keys of the benchmark find something, and not everything.
    const int boards = generated.countMaterials(
            [](const bench::GeneratedMaterial &m) { return m.name01.contains(u"ボード"_qs); });
    QVERIFY(boards > 0 && boards < 400);
}

QTEST_GUILESS_MAIN(GeneratedMastersTest)
#include "generatedmasterstest.moc"
