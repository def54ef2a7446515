#include "workingset.h"
#include "db/transaction.h"
#include "schema/schemaupgrade.h"
#include "testdatabase.h"
#include "tools/formula.h"
#include "tools/japanesetext.h"
#include "tools/rounding.h"

#include <QTest>

#include <cmath>
#include <map>
#include <memory>

using namespace vela;
using vela::bench::WorkingSet;
using vela::test::TestDatabase;

namespace {

constexpr quint32 seed = 7;

// Which sheet a row is shown on: the summary sheet is (0, -1), a breakdown sheet (L, 0), a
// detail sheet (L, M).
const QString bySheet = u"with ROWS_BY_SHEET as (select iif(M_KUBUN=0, 0, L_KUBUN) as SHEET_L, "
                        "iif(S_KUBUN>0, M_KUBUN, iif(M_KUBUN>0, 0, -1)) as SHEET_M, "
                        "CNT, S_KUBUN, G_MODE, KU_S_KETA from M_2W) "_qs;

struct Generated
{
    std::unique_ptr<TestDatabase> database;
    WorkingSet set;
};

Generated generate(int lines)
{
    Generated g{std::make_unique<TestDatabase>(u"workingset"_qs), {}};
    schema::prepareLocalDatabase(g.database->connection());
    db::Transaction tx(g.database->connection());
    g.set = bench::generateWorkingSet(tx, lines, seed);
    tx.commit();
    return g;
}

std::vector<db::Row> query(db::Connection &c, const QString &sql, const db::Params &params = {})
{
    db::Transaction tx(c);
    return tx.query(sql, params);
}

int number(db::Connection &c, const QString &sql, const db::Params &params = {})
{
    db::Transaction tx(c);
    return int(tx.queryOne(sql, params).int64(u"N"_qs).value_or(0));
}

QString keyOf(const db::Row &r)
{
    QStringList parts;
    for (int i = 0; i < r.size(); ++i)
        parts.append(r.at(i).toDebugString());
    return parts.join(u", ");
}

} // namespace

class WorkingSetTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void noRowBreaksAnInvariant_data();
    void noRowBreaksAnInvariant();
    void textsFitTheirColumnsAndFormulasGiveTheirQuantities_data();
    void textsFitTheirColumnsAndFormulasGiveTheirQuantities();
    void theDescriptionMatchesTheTable_data();
    void theDescriptionMatchesTheTable();
    void theSameSeedGivesTheSameRows();

private:
    void addSizes();
    db::Connection &connectionFor(int lines) { return m_sets.at(lines).database->connection(); }

    std::map<int, Generated> m_sets;
};

void WorkingSetTest::initTestCase()
{
    // The small estimate has sheets too short for groups and percentage lines; 1,000 lines is
    // the smallest size the benchmark uses.
    for (const int lines : {200, 1000})
        m_sets.emplace(lines, generate(lines));
}

void WorkingSetTest::cleanupTestCase()
{
    m_sets.clear();
}

void WorkingSetTest::addSizes()
{
    QTest::addColumn<int>("lines");
    for (const auto &entry : m_sets)
        QTest::addRow("%d lines", entry.first) << entry.first;
}

// Each statement selects the rows that break one invariant; none may come back.
void WorkingSetTest::noRowBreaksAnInvariant_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("violations");
    const std::pair<const char *, QString> invariants[] = {
            {"keys are positive and name their level",
             u"select L_KUBUN, M_KUBUN, S_KUBUN from M_2W "
             "where L_KUBUN<=0 or M_KUBUN<0 or S_KUBUN<0 or (M_KUBUN=0 and S_KUBUN<>0)"_qs},
            {"keys are unique",
             u"select L_KUBUN, M_KUBUN, S_KUBUN from M_2W "
             "group by L_KUBUN, M_KUBUN, S_KUBUN having count(*)>1"_qs},
            {"every breakdown row has its summary row",
             u"select b.L_KUBUN, b.M_KUBUN from M_2W b where b.M_KUBUN>0 and b.S_KUBUN=0 "
             "and not exists (select 1 from M_2W s "
             "where s.L_KUBUN=b.L_KUBUN and s.M_KUBUN=0 and s.S_KUBUN=0)"_qs},
            {"every detail row has its breakdown row, which is no subtotal row",
             u"select d.L_KUBUN, d.M_KUBUN, d.S_KUBUN from M_2W d where d.S_KUBUN>0 "
             "and not exists (select 1 from M_2W b where b.L_KUBUN=d.L_KUBUN "
             "and b.M_KUBUN=d.M_KUBUN and b.S_KUBUN=0 and COALESCE(b.KU_S_KETA,0)=0)"_qs},
            {"CNT numbers every sheet from 1 without gaps or repeats",
             bySheet
                     + u"select SHEET_L, SHEET_M from ROWS_BY_SHEET group by SHEET_L, SHEET_M "
                       "having min(CNT)<>1 or max(CNT)<>count(*) "
                       "or count(distinct CNT)<>count(*)"_qs},
            {"detail numbers rise with CNT",
             u"select a.L_KUBUN, a.M_KUBUN, a.S_KUBUN from M_2W a join M_2W b "
             "on b.L_KUBUN=a.L_KUBUN and b.M_KUBUN=a.M_KUBUN and b.S_KUBUN>0 "
             "and b.CNT>a.CNT and b.S_KUBUN<=a.S_KUBUN where a.S_KUBUN>0"_qs},
            {"quantities have two decimals and amounts are truncated toward zero",
             u"select L_KUBUN, M_KUBUN, S_KUBUN from M_2W where COALESCE(KU_S_KETA,0)=0 "
             "and (M_KAZU<>trunc(M_KAZU, 2) or J_KAZU<>trunc(J_KAZU, 2) "
             "or KIN_04 is distinct from trunc(M_KAZU*KIN_02/iif(TAN containing '%', 100, 1)) "
             "or KIN_03 is distinct from trunc(J_KAZU*KIN_01/iif(TAN containing '%', 100, 1)))"_qs},
            {"a group lies on one sheet and ends with its one subtotal row",
             bySheet
                     + u"select G_MODE from ROWS_BY_SHEET where COALESCE(G_MODE,0)<>0 "
                       "group by G_MODE having count(distinct SHEET_L)>1 "
                       "or count(distinct SHEET_M)>1 or count(*)<2 "
                       "or sum(iif(KU_S_KETA<0, 1, 0))<>1 "
                       "or max(CNT)<>max(iif(KU_S_KETA<0, CNT, null)) "
                       "or max(CNT)-min(CNT)+1<>count(*)"_qs},
            {"subtotal rows carry the sums of their group",
             u"select s.L_KUBUN, s.M_KUBUN, s.S_KUBUN from M_2W s where s.KU_S_KETA<0 "
             "and (s.KU_S_KETA<>-999 or COALESCE(s.G_MODE,0)=0 or s.M_KAZU<>1 or s.J_KAZU<>1 "
             "or s.TAN<>'式' "
             "or s.KIN_04 is distinct from (select sum(g.KIN_04) from M_2W g "
             "where g.G_MODE=s.G_MODE and COALESCE(g.KU_S_KETA,0)=0) "
             "or s.KIN_03 is distinct from (select sum(g.KIN_03) from M_2W g "
             "where g.G_MODE=s.G_MODE and COALESCE(g.KU_S_KETA,0)=0))"_qs},
            {"breakdown rows with details are rolled up from them",
             u"select b.L_KUBUN, b.M_KUBUN from M_2W b where b.M_KUBUN>0 and b.S_KUBUN=0 "
             "and exists (select 1 from M_2W d where d.L_KUBUN=b.L_KUBUN "
             "and d.M_KUBUN=b.M_KUBUN and d.S_KUBUN>0) "
             "and (b.KAMOKU is distinct from 9998 or b.M_KAZU<>1 or b.J_KAZU<>1 "
             "or b.TAN<>'式' or b.KIN_02 is distinct from b.KIN_04 "
             "or b.KIN_01 is distinct from b.KIN_03 "
             "or b.KIN_04 is distinct from (select sum(d.KIN_04) from M_2W d "
             "where d.L_KUBUN=b.L_KUBUN and d.M_KUBUN=b.M_KUBUN and d.S_KUBUN>0 "
             "and COALESCE(d.KU_S_KETA,0)=0) "
             "or b.KIN_03 is distinct from (select sum(d.KIN_03) from M_2W d "
             "where d.L_KUBUN=b.L_KUBUN and d.M_KUBUN=b.M_KUBUN and d.S_KUBUN>0 "
             "and COALESCE(d.KU_S_KETA,0)=0))"_qs},
            {"summary rows are rolled up from their breakdown rows",
             u"select s.L_KUBUN from M_2W s where s.M_KUBUN=0 and s.S_KUBUN=0 "
             "and (s.KAMOKU is distinct from 9999 or s.M_KAZU<>1 or s.J_KAZU<>1 "
             "or s.TAN<>'式' or s.KIN_02 is distinct from s.KIN_04 "
             "or s.KIN_01 is distinct from s.KIN_03 "
             "or s.KIN_04 is distinct from (select sum(b.KIN_04) from M_2W b "
             "where b.L_KUBUN=s.L_KUBUN and b.M_KUBUN>0 and b.S_KUBUN=0 "
             "and COALESCE(b.KU_S_KETA,0)=0) "
             "or s.KIN_03 is distinct from (select sum(b.KIN_03) from M_2W b "
             "where b.L_KUBUN=s.L_KUBUN and b.M_KUBUN>0 and b.S_KUBUN=0 "
             "and COALESCE(b.KU_S_KETA,0)=0))"_qs},
            {"only rows with a lower sheet carry a roll-up mark",
             u"select p.L_KUBUN, p.M_KUBUN from M_2W p where p.S_KUBUN=0 and p.KAMOKU>=998 "
             "and not exists (select 1 from M_2W c where c.L_KUBUN=p.L_KUBUN "
             "and ((p.M_KUBUN=0 and c.M_KUBUN>0 and c.S_KUBUN=0) "
             "or (p.M_KUBUN>0 and c.M_KUBUN=p.M_KUBUN and c.S_KUBUN>0)))"_qs},
    };
    for (const auto &entry : m_sets)
        for (const auto &[name, sql] : invariants)
            QTest::addRow("%d lines: %s", entry.first, name) << entry.first << sql;
}

void WorkingSetTest::noRowBreaksAnInvariant()
{
    QFETCH(int, lines);
    QFETCH(QString, violations);
    const std::vector<db::Row> rows = query(connectionFor(lines), violations);
    if (!rows.empty())
        QFAIL(qPrintable(u"first offending row: "_qs + keyOf(rows.front())));
}

void WorkingSetTest::textsFitTheirColumnsAndFormulasGiveTheirQuantities_data()
{
    addSizes();
}

void WorkingSetTest::textsFitTheirColumnsAndFormulasGiveTheirQuantities()
{
    QFETCH(int, lines);
    int formulas = 0;
    for (const db::Row &r : query(connectionFor(lines), u"select * from M_2W"_qs)) {
        const QString key = keyOf(r).left(20);
        QVERIFY2(tools::textWidth(r.text(u"NAME01"_qs).value_or(QString())) <= tools::nameWidth,
                 qPrintable(key));
        QVERIFY2(tools::textWidth(r.text(u"NAME02"_qs).value_or(QString())) <= tools::nameWidth,
                 qPrintable(key));
        QVERIFY2(tools::textWidth(r.text(u"NAME03"_qs).value_or(QString())) <= tools::remarkWidth,
                 qPrintable(key));
        for (const auto &[formula, quantity] :
             {std::pair{u"KEISAN_1"_qs, u"M_KAZU"_qs}, std::pair{u"KEISAN_2"_qs, u"J_KAZU"_qs}}) {
            const auto text = r.text(formula);
            if (!text)
                continue;
            ++formulas;
            const tools::FormulaResult result = tools::evaluateFormula(*text);
            QVERIFY2(result.ok(), qPrintable(*text));
            const double value
                    = tools::roundAmount(result.value, tools::RoundingMode::Truncate, -100);
            QCOMPARE(std::llround(value * 100) * 100, r.numeric(quantity)->rescaled(4).units);
        }
    }
    QVERIFY(formulas > 0);
}

void WorkingSetTest::theDescriptionMatchesTheTable_data()
{
    addSizes();
}

void WorkingSetTest::theDescriptionMatchesTheTable()
{
    QFETCH(int, lines);
    const WorkingSet &w = m_sets.at(lines).set;
    db::Connection &c = connectionFor(lines);

    QCOMPARE(w.totalRows(), lines);
    QCOMPARE(w.summaryRows, number(c, u"select count(*) as N from M_2W where M_KUBUN=0"_qs));
    QCOMPARE(w.breakdownRows,
             number(c, u"select count(*) as N from M_2W where M_KUBUN>0 and S_KUBUN=0"_qs));
    QCOMPARE(w.detailRows, number(c, u"select count(*) as N from M_2W where S_KUBUN>0"_qs));
    QCOMPARE(w.subtotalRows, number(c, u"select count(*) as N from M_2W where KU_S_KETA<0"_qs));
    QCOMPARE(w.groups,
             number(c, u"select count(distinct G_MODE) as N from M_2W where G_MODE<>0"_qs));

    // The example row is an ordinary line the cases can edit, in the largest sheets.
    const db::Params example = {{u"L"_qs, w.exampleL}, {u"M"_qs, w.exampleM}};
    QCOMPARE(number(c,
                    u"select count(*) as N from M_2W where L_KUBUN=:L and M_KUBUN=:M "
                    "and S_KUBUN=:S and COALESCE(KU_S_KETA,0)=0 "
                    "and not TAN containing '%'"_qs,
                    {{u"L"_qs, w.exampleL}, {u"M"_qs, w.exampleM}, {u"S"_qs, w.exampleS}}),
             1);
    QCOMPARE(w.exampleBreakdownSheet.rows,
             number(c,
                    u"select max(N) as N from (select count(*) as N from M_2W "
                    "where M_KUBUN>0 and S_KUBUN=0 group by L_KUBUN)"_qs));
    QCOMPARE(w.exampleBreakdownSheet.rows,
             number(c,
                    u"select count(*) as N from M_2W where L_KUBUN=:L and M_KUBUN>0 "
                    "and S_KUBUN=0"_qs,
                    {{u"L"_qs, w.exampleL}}));
    QCOMPARE(w.exampleDetailSheet.rows,
             number(c,
                    u"select max(N) as N from (select count(*) as N from M_2W "
                    "where L_KUBUN=:L and S_KUBUN>0 group by M_KUBUN)"_qs,
                    {{u"L"_qs, w.exampleL}}));
    QCOMPARE(w.exampleDetailSheet.rows,
             number(c,
                    u"select count(*) as N from M_2W where L_KUBUN=:L and M_KUBUN=:M "
                    "and S_KUBUN>0"_qs,
                    example));

    // What the sheets' group-sum queries return is what the opening cases declare to read.
    const QString groupSums = u"select count(*) as N from (select G_MODE from M_2W where %1 "
                              "and COALESCE(KU_S_KETA,0)=0 group by G_MODE)"_qs;
    QCOMPARE(w.summarySheet.groupSumRows,
             number(c, groupSums.arg(u"L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0"_qs)));
    QCOMPARE(w.exampleBreakdownSheet.groupSumRows,
             number(c,
                    groupSums.arg(u"L_KUBUN=:L and M_KUBUN>0 and S_KUBUN=0"_qs),
                    {{u"L"_qs, w.exampleL}}));
    QCOMPARE(w.exampleDetailSheet.groupSumRows,
             number(c, groupSums.arg(u"L_KUBUN=:L and M_KUBUN=:M and S_KUBUN>0"_qs), example));
}

void WorkingSetTest::theSameSeedGivesTheSameRows()
{
    const int lines = 1000;
    const Generated again = generate(lines);
    const QString all = u"select * from M_2W order by L_KUBUN, M_KUBUN, S_KUBUN"_qs;
    const std::vector<db::Row> first = query(connectionFor(lines), all);
    const std::vector<db::Row> second = query(again.database->connection(), all);
    QCOMPARE(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        QCOMPARE(keyOf(second[i]), keyOf(first[i]));
}

QTEST_GUILESS_MAIN(WorkingSetTest)
#include "workingsettest.moc"
