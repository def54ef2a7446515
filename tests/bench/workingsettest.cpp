/*
 * Builds four working sets, each in its own local database and all from the same seed: estimates
 * of 200 and 1000 lines, a large detail sheet of 1000 rows, and a 1000-line estimate numbered as
 * editing leaves it. Data-driven tests run the same checks on every set through an index into
 * m_sets. These checks are SQL statements that must find no row breaking an invariant, text widths
 * and formula results, and agreement between the table and the counts and example position the
 * returned WorkingSet declares. Other tests compare the edited numbering with the plain estimate
 * of the same size by sheet position, and regenerate with the same seed to check that the rows
 * repeat. plain() and ofShape() only find what initTestCase created.
 */
#include "workingset.h"
#include "db/transaction.h"
#include "schema/schemaupgrade.h"
#include "testdatabase.h"
#include "tools/formula.h"
#include "tools/japanesetext.h"
#include "tools/rounding.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace vela;
using vela::bench::WorkingSet;
using vela::bench::WorkingSetShape;
using vela::test::TestDatabase;

namespace {

// Every generate call uses this one seed, so two sets of the same size and shape must come out
// alike. The edited-numbering comparison and theSameSeedGivesTheSameRows rely on this.
constexpr quint32 seed = 7;

// Which sheet a row is shown on: the summary sheet is (0, -1), a breakdown sheet (L, 0), a
// detail sheet (L, M).
const QString bySheet = u"with ROWS_BY_SHEET as (select iif(M_KUBUN=0, 0, L_KUBUN) as SHEET_L, "
                        "iif(S_KUBUN>0, M_KUBUN, iif(M_KUBUN>0, 0, -1)) as SHEET_M, "
                        "CNT, S_KUBUN, G_MODE, KU_S_KETA from M_2W) "_qs;

// One generated set, with the request that made it, its database and the description the generator
// returned. The database is held by unique_ptr, so moving a Generated into m_sets moves only the
// pointer.
struct Generated
{
    int lines = 0;
    WorkingSetShape shape = WorkingSetShape::Estimate;
    std::unique_ptr<TestDatabase> database;
    WorkingSet set;

    // Names the data rows. The plain estimate breaks out of the switch to the general form, for
    // example "1000 lines", while the large sheet gives "large sheet of 1000 rows".
    QByteArray label() const
    {
        switch (shape) {
        case WorkingSetShape::Estimate:
            break;
        case WorkingSetShape::LargeDetailSheet:
            return "large sheet of " + QByteArray::number(lines) + " rows";
        case WorkingSetShape::EditedNumbering:
            return QByteArray::number(lines) + " lines numbered as edited";
        }
        return QByteArray::number(lines) + " lines";
    }
};

Generated generate(int lines, WorkingSetShape shape = WorkingSetShape::Estimate)
{
    Generated g{lines, shape, std::make_unique<TestDatabase>(u"workingset"_qs), {}};
    // The local schema must be prepared before the generator writes into M_2W.
    schema::prepareLocalDatabase(g.database->connection());
    db::Transaction tx(g.database->connection());
    g.set = bench::generateWorkingSet(tx, lines, seed, shape);
    // The commit is needed so that the queries below, each in a transaction of its own, see the
    // rows.
    tx.commit();
    return g;
}

// Reads each statement in a fresh transaction, so every check sees only committed data.
std::vector<db::Row> query(db::Connection &c, const QString &sql, const db::Params &params = {})
{
    db::Transaction tx(c);
    return tx.query(sql, params);
}

int number(db::Connection &c, const QString &sql, const db::Params &params = {})
{
    db::Transaction tx(c);
    // A null N reads as 0; for example, max() over a subquery with no groups returns null.
    return int(tx.queryOne(sql, params).int64(u"N"_qs).value_or(0));
}

// Joins the debug text of the first columns values, or of every column when columns is negative.
// It serves both to report an offending row and to compare two rows as text.
QString keyOf(const db::Row &r, int columns = -1)
{
    QStringList parts;
    for (int i = 0; i < (columns < 0 ? r.size() : columns); ++i)
        parts.append(r.at(i).toDebugString());
    return parts.join(u", ");
}

// Every row with its place in the sheets as they are shown: the position of its work type on
// the summary sheet, of its breakdown line, of its detail line (0 above its level), then its
// columns other than the numbers, then its numbers L, M, S and CNT.
const QString rowsByPlace
        = u"with SUMMARY as (select L_KUBUN, row_number() over (order by CNT) as P from M_2W "
          "where M_KUBUN=0), "
          "BREAKDOWN as (select L_KUBUN, M_KUBUN, "
          "row_number() over (partition by L_KUBUN order by CNT) as P from M_2W "
          "where M_KUBUN>0 and S_KUBUN=0), "
          "DETAIL as (select L_KUBUN, M_KUBUN, S_KUBUN, "
          "row_number() over (partition by L_KUBUN, M_KUBUN order by CNT) as P from M_2W "
          "where S_KUBUN>0) "
          "select S.P as PLACE_L, COALESCE(B.P, 0) as PLACE_M, COALESCE(D.P, 0) as PLACE_S, "
          "W.M_NO, W.BL_KUBUN, W.BM_KUBUN, W.BS_KUBUN, W.NAME01, W.NAME02, W.NAME03, W.B_CD, "
          "W.TAN, W.J_KAZU, W.M_KAZU, W.KIN_01, W.KIN_02, W.KIN_03, W.KIN_04, W.G_MODE, "
          "W.KAMOKU, W.S_CD, W.KEISAN_1, W.KEISAN_2, W.KU_S_KETA, W.KU_TAX, W.S_NAME, "
          "W.E_DATE01, W.E_DATE02, W.PC_NAME, W.L_KUBUN, W.M_KUBUN, W.S_KUBUN, W.CNT "
          "from M_2W W join SUMMARY S on S.L_KUBUN=W.L_KUBUN "
          "left join BREAKDOWN B on W.M_KUBUN>0 and B.L_KUBUN=W.L_KUBUN and B.M_KUBUN=W.M_KUBUN "
          "left join DETAIL D on W.S_KUBUN>0 and D.L_KUBUN=W.L_KUBUN and D.M_KUBUN=W.M_KUBUN "
          "and D.S_KUBUN=W.S_KUBUN "
          "order by 1, 2, 3"_qs;
// rowsByPlace lists 3 place columns and 26 content columns ahead of L_KUBUN, M_KUBUN, S_KUBUN and
// CNT. Comparing the first 29 columns therefore takes place and content, including G_MODE, but
// none of those four numbers. The count must follow any change to that column list.
constexpr int placeAndContentColumns = 29;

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
    void aLargeSheetHoldsTheRequestedRowsWithGroupsRepeatedMaterialsAndConfirmedRows();
    void theEditedNumberingShowsThePlainEstimateUnderOtherNumbers();
    void theSameSeedGivesTheSameRows();

private:
    void addSets();
    const Generated &plain(int lines) const;
    const Generated &ofShape(WorkingSetShape shape) const;

    // Filled once in initTestCase. Data rows refer to sets by index, so the order must stay the
    // same between the _data functions and the tests.
    std::vector<Generated> m_sets;
};

void WorkingSetTest::initTestCase()
{
    // The small estimate has sheets too short for groups and percentage lines; 1,000 lines is
    // the smallest size the benchmark uses, for the estimate and for the large sheet.
    for (const int lines : {200, 1000})
        m_sets.push_back(generate(lines));
    // The edited-numbering set has 1000 lines, so plain(1000) finds the plain estimate it is
    // compared with.
    m_sets.push_back(generate(1000, WorkingSetShape::LargeDetailSheet));
    m_sets.push_back(generate(1000, WorkingSetShape::EditedNumbering));
}

void WorkingSetTest::cleanupTestCase()
{
    m_sets.clear();
}

// The data column "set" is an index into m_sets.
void WorkingSetTest::addSets()
{
    QTest::addColumn<int>("set");
    // One data row per set, named by its label and carrying its index.
    for (size_t i = 0; i < m_sets.size(); ++i)
        QTest::addRow("%s", m_sets[i].label().constData()) << int(i);
}

const Generated &WorkingSetTest::plain(int lines) const
{
    // The found iterator is dereferenced as is, so a set with that shape and size must exist in
    // m_sets.
    return *std::find_if(m_sets.begin(), m_sets.end(), [lines](const Generated &g) {
        return g.shape == WorkingSetShape::Estimate && g.lines == lines;
    });
}

const Generated &WorkingSetTest::ofShape(WorkingSetShape shape) const
{
    // Returns the first set of that shape. Only one set of each non-plain shape is created.
    return *std::find_if(
            m_sets.begin(), m_sets.end(), [shape](const Generated &g) { return g.shape == shape; });
}

// Each statement selects the rows that break one invariant; none may come back.
void WorkingSetTest::noRowBreaksAnInvariant_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<QString>("violations");
    // Those marked as about the numbering hold where every sheet is numbered 1, 2, 3… in its
    // order, not in the estimate numbered as editing leaves it.
    struct Invariant
    {
        const char *name;
        QString violations;
        // Set for statements that assume each sheet is numbered 1, 2, 3… in order. These are not
        // run on the EditedNumbering set.
        bool aboutTheNumbering = false;
    };
    // In M_2W a summary row has M_KUBUN=0 and S_KUBUN=0, a breakdown row M_KUBUN>0 and S_KUBUN=0,
    // and a detail row S_KUBUN>0. A negative KU_S_KETA (-999) marks a subtotal row and a nonzero
    // G_MODE names its group. Roll-up rows carry KAMOKU 9999 or 9998, TAN '式' and both quantities
    // 1. Amounts are truncated: 1.33 times 757 stores 1006, and with '%' in TAN a quantity of 10
    // on a 5000 price gives 500.
    const Invariant invariants[] = {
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
                       "or count(distinct CNT)<>count(*)"_qs,
             true},
            {"CNT never repeats on a sheet",
             bySheet
                     + u"select SHEET_L, SHEET_M from ROWS_BY_SHEET group by SHEET_L, SHEET_M "
                       "having count(distinct CNT)<>count(*)"_qs},
            {"detail numbers rise with CNT",
             u"select a.L_KUBUN, a.M_KUBUN, a.S_KUBUN from M_2W a join M_2W b "
             "on b.L_KUBUN=a.L_KUBUN and b.M_KUBUN=a.M_KUBUN and b.S_KUBUN>0 "
             "and b.CNT>a.CNT and b.S_KUBUN<=a.S_KUBUN where a.S_KUBUN>0"_qs,
             true},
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
                       "or max(CNT)-min(CNT)+1<>count(*)"_qs,
             true},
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
    // Every invariant becomes a data row for every set except the numbering ones on
    // EditedNumbering. With four sets and 13 invariants, 3 of them about numbering, this makes 49
    // rows.
    for (size_t i = 0; i < m_sets.size(); ++i)
        for (const Invariant &invariant : invariants)
            if (!invariant.aboutTheNumbering || m_sets[i].shape != WorkingSetShape::EditedNumbering)
                QTest::addRow("%s: %s", m_sets[i].label().constData(), invariant.name)
                        << int(i) << invariant.violations;
}

void WorkingSetTest::noRowBreaksAnInvariant()
{
    QFETCH(int, set);
    QFETCH(QString, violations);
    const std::vector<db::Row> rows
            = query(m_sets.at(size_t(set)).database->connection(), violations);
    // Only the first offending row is reported, as its columns joined by keyOf.
    if (!rows.empty())
        QFAIL(qPrintable(u"first offending row: "_qs + keyOf(rows.front())));
}

void WorkingSetTest::textsFitTheirColumnsAndFormulasGiveTheirQuantities_data()
{
    addSets();
}

void WorkingSetTest::textsFitTheirColumnsAndFormulasGiveTheirQuantities()
{
    QFETCH(int, set);
    int formulas = 0;
    for (const db::Row &r :
         query(m_sets.at(size_t(set)).database->connection(), u"select * from M_2W"_qs)) {
        // The first 20 characters of the row's columns identify it in a failure message.
        const QString key = keyOf(r).left(20);
        // Widths are measured by tools::textWidth against the limits tools defines for names and
        // remarks. A null text counts as empty.
        QVERIFY2(tools::textWidth(r.text(u"NAME01"_qs).value_or(QString())) <= tools::nameWidth,
                 qPrintable(key));
        QVERIFY2(tools::textWidth(r.text(u"NAME02"_qs).value_or(QString())) <= tools::nameWidth,
                 qPrintable(key));
        QVERIFY2(tools::textWidth(r.text(u"NAME03"_qs).value_or(QString())) <= tools::remarkWidth,
                 qPrintable(key));
        // KEISAN_1 holds the formula for M_KAZU and KEISAN_2 the one for J_KAZU. A row without
        // formula text is skipped for that column.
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
            // The rounded value times 100 is rounded to a whole number and scaled to four
            // decimals, so that it compares with the stored quantity as whole units. For example,
            // 12.34 gives 1234, then 123400. llround keeps a value such as 12.339999… from landing
            // one unit low.
            QCOMPARE(std::llround(value * 100) * 100, r.numeric(quantity)->rescaled(4).units);
        }
    }
    // At least one formula must be checked in each set, or the loop proves nothing.
    QVERIFY(formulas > 0);
}

void WorkingSetTest::theDescriptionMatchesTheTable_data()
{
    addSets();
}

void WorkingSetTest::theDescriptionMatchesTheTable()
{
    QFETCH(int, set);
    const Generated &g = m_sets.at(size_t(set));
    const WorkingSet &w = g.set;
    db::Connection &c = g.database->connection();

    QCOMPARE(w.shape, g.shape);
    // size() must equal the requested count for every shape. The large sheet's totalRows() is
    // checked separately in its own test.
    QCOMPARE(w.size(), g.lines);
    QCOMPARE(w.summaryRows, number(c, u"select count(*) as N from M_2W where M_KUBUN=0"_qs));
    QCOMPARE(w.breakdownRows,
             number(c, u"select count(*) as N from M_2W where M_KUBUN>0 and S_KUBUN=0"_qs));
    QCOMPARE(w.detailRows, number(c, u"select count(*) as N from M_2W where S_KUBUN>0"_qs));
    QCOMPARE(w.subtotalRows, number(c, u"select count(*) as N from M_2W where KU_S_KETA<0"_qs));
    QCOMPARE(w.groups,
             number(c, u"select count(distinct G_MODE) as N from M_2W where G_MODE<>0"_qs));

    // The example row is an ordinary, unconfirmed line the cases can edit, in the largest
    // sheets; with a large detail sheet, in that sheet, the largest of the estimate.
    const db::Params example = {{u"L"_qs, w.exampleL}, {u"M"_qs, w.exampleM}};
    const db::Params exampleRow = {{u"L"_qs, w.exampleL},
                                   {u"M"_qs, w.exampleM},
                                   {u"S"_qs, w.exampleS},
                                   {u"CNT"_qs, w.exampleCnt}};
    // Exactly one row may match, so exampleL, exampleM, exampleS and exampleCnt pick out a single
    // ordinary row.
    QCOMPARE(number(c,
                    u"select count(*) as N from M_2W where L_KUBUN=:L and M_KUBUN=:M "
                    "and S_KUBUN=:S and CNT=:CNT and COALESCE(KU_S_KETA,0)=0 "
                    "and not TAN containing '%' and E_DATE02 is null"_qs,
                    exampleRow),
             1);
    // With a large detail sheet, the example detail sheet must be the largest detail sheet of the
    // whole estimate. Otherwise the example breakdown sheet must be the largest breakdown sheet.
    if (g.shape == WorkingSetShape::LargeDetailSheet) {
        QCOMPARE(w.exampleDetailSheet.rows,
                 number(c,
                        u"select max(N) as N from (select count(*) as N from M_2W "
                        "where S_KUBUN>0 group by L_KUBUN, M_KUBUN)"_qs));
    } else {
        QCOMPARE(w.exampleBreakdownSheet.rows,
                 number(c,
                        u"select max(N) as N from (select count(*) as N from M_2W "
                        "where M_KUBUN>0 and S_KUBUN=0 group by L_KUBUN)"_qs));
    }
    // The declared breakdown sheet is the one under exampleL.
    QCOMPARE(w.exampleBreakdownSheet.rows,
             number(c,
                    u"select count(*) as N from M_2W where L_KUBUN=:L and M_KUBUN>0 "
                    "and S_KUBUN=0"_qs,
                    {{u"L"_qs, w.exampleL}}));
    // Under exampleL, the detail sheet of exampleM must be the largest detail sheet; the next
    // check ties the row count to exampleM itself.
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
    // Counts distinct G_MODE values among one sheet's ordinary rows. Rows with a null G_MODE fall
    // into one group of their own in group by and add one to the count.
    QCOMPARE(w.summarySheet.groupSumRows,
             number(c, groupSums.arg(u"L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0"_qs)));
    QCOMPARE(w.exampleBreakdownSheet.groupSumRows,
             number(c,
                    groupSums.arg(u"L_KUBUN=:L and M_KUBUN>0 and S_KUBUN=0"_qs),
                    {{u"L"_qs, w.exampleL}}));
    QCOMPARE(w.exampleDetailSheet.groupSumRows,
             number(c, groupSums.arg(u"L_KUBUN=:L and M_KUBUN=:M and S_KUBUN>0"_qs), example));
    const QString subtotals = u"select count(*) as N from M_2W where %1 and KU_S_KETA<0"_qs;
    // Subtotal rows are counted separately for the summary sheet, the example breakdown sheet and
    // the example detail sheet.
    QCOMPARE(w.summarySheet.subtotalRows,
             number(c, subtotals.arg(u"L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0"_qs)));
    QCOMPARE(w.exampleBreakdownSheet.subtotalRows,
             number(c,
                    subtotals.arg(u"L_KUBUN=:L and M_KUBUN>0 and S_KUBUN=0"_qs),
                    {{u"L"_qs, w.exampleL}}));
    QCOMPARE(w.exampleDetailSheet.subtotalRows,
             number(c, subtotals.arg(u"L_KUBUN=:L and M_KUBUN=:M and S_KUBUN>0"_qs), example));

    // What the row edits at the example row declare to move.
    QCOMPARE(w.exampleRowsFrom,
             number(c,
                    u"select count(*) as N from M_2W where L_KUBUN=:L and M_KUBUN=:M "
                    "and S_KUBUN>0 and CNT>=:CNT"_qs,
                    {{u"L"_qs, w.exampleL}, {u"M"_qs, w.exampleM}, {u"CNT"_qs, w.exampleCnt}}));
    // These are the detail rows after the last subtotal row above the example and before the
    // example itself. With no such subtotal, COALESCE counts from the top of the sheet. For
    // example, a subtotal at CNT 480 and the example at 500 give 19 rows.
    QCOMPARE(w.exampleRowsSinceSubtotal,
             number(c,
                    u"select count(*) as N from M_2W where L_KUBUN=:L and M_KUBUN=:M "
                    "and S_KUBUN>0 and CNT<:CNT and CNT>COALESCE((select max(CNT) from M_2W "
                    "where L_KUBUN=:L and M_KUBUN=:M and S_KUBUN>0 and KU_S_KETA<0 "
                    "and CNT<:CNT), 0)"_qs,
                    {{u"L"_qs, w.exampleL}, {u"M"_qs, w.exampleM}, {u"CNT"_qs, w.exampleCnt}}));
    // Groups the example sheet's unconfirmed detail rows by the columns that make two rows the
    // same material, and keeps the materials entered more than once. ROWS_OF sums their rows and N
    // counts them. For example, one material three times and another twice give ROWS_OF 5 and N 2.
    const QString sharedMaterials
            = u"select COALESCE(sum(ROWS_OF), 0) as ROWS_OF, count(*) as N from (select "
              "count(*) as ROWS_OF from M_2W where L_KUBUN=:L and M_KUBUN=:M and S_KUBUN>0 "
              "and E_DATE02 is null group by NAME01, NAME02, TAN, KIN_01, KIN_02, KU_S_KETA, "
              "S_CD, S_NAME, G_MODE, KU_TAX having count(*)>1)"_qs;
    // The outer aggregate always returns one row, and COALESCE turns a sum over no groups into 0.
    const db::Row shared = query(c, sharedMaterials, example).front();
    QCOMPARE(w.duplicateRows, int(shared.int64(u"ROWS_OF"_qs).value_or(0)));
    QCOMPARE(w.duplicateMaterials, int(shared.int64(u"N"_qs).value_or(0)));
}

// The large sheet is what the row-editing cases need: the requested rows, a few subtotal
// groups, a realistic share of materials entered more than once, and a few confirmed rows, in
// an estimate of about as many lines again.
void WorkingSetTest::aLargeSheetHoldsTheRequestedRowsWithGroupsRepeatedMaterialsAndConfirmedRows()
{
    const Generated &g = ofShape(WorkingSetShape::LargeDetailSheet);
    const WorkingSet &w = g.set;
    db::Connection &c = g.database->connection();
    const db::Params sheet = {{u"L"_qs, w.exampleL}, {u"M"_qs, w.exampleM}};

    // The example detail sheet alone holds exactly the requested 1000 rows.
    QCOMPARE(number(c,
                    u"select count(*) as N from M_2W where L_KUBUN=:L and M_KUBUN=:M "
                    "and S_KUBUN>0"_qs,
                    sheet),
             g.lines);
    // For 1000 lines the whole estimate must exceed 1500 rows.
    QVERIFY(w.totalRows() > g.lines + g.lines / 2);
    QVERIFY(w.exampleDetailSheet.subtotalRows >= 4);
    // Rows the merge takes into an earlier row of the same material.
    const int repeated = w.duplicateRows - w.duplicateMaterials;
    // With the example above, 5 rows of 2 materials leave 3 to merge. For 1000 lines, 100 to 200
    // rows must merge.
    QVERIFY2(repeated >= g.lines / 10 && repeated <= g.lines / 5,
             qPrintable(u"%1 of %2 rows"_qs.arg(repeated).arg(w.duplicateRows)));
    // Rows with E_DATE02 set are the confirmed ones; at least one must be on the sheet.
    QVERIFY(number(c,
                   u"select count(*) as N from M_2W where L_KUBUN=:L and M_KUBUN=:M "
                   "and S_KUBUN>0 and E_DATE02 is not null"_qs,
                   sheet)
            > 0);
    // For 1000 lines, exampleCnt must lie between 498 and 502.
    QVERIFY(std::abs(w.exampleCnt - g.lines / 2) <= 2);
    // The example row stands inside a group, below an ordinary row of the same group, so that
    // a subtotal row inserted there splits that group.
    QCOMPARE(number(c,
                    u"select count(distinct G_MODE) as N from M_2W where L_KUBUN=:L "
                    "and M_KUBUN=:M and S_KUBUN>0 and CNT between :CNT-1 and :CNT "
                    "and COALESCE(KU_S_KETA,0)=0 and G_MODE is not null"_qs,
                    {{u"L"_qs, w.exampleL}, {u"M"_qs, w.exampleM}, {u"CNT"_qs, w.exampleCnt}}),
             1);
    // For 1000 lines, between 1 and 249 rows may precede the example within its stretch since the
    // last subtotal.
    QVERIFY(w.exampleRowsSinceSubtotal > 0 && w.exampleRowsSinceSubtotal < g.lines / 4);
}

// The estimate numbered as editing leaves it shows the same sheets, row for row, as the
// estimate of the same seed numbered in order; only the numbers differ, and they differ
// enough that renumbering it is real work.
void WorkingSetTest::theEditedNumberingShowsThePlainEstimateUnderOtherNumbers()
{
    const Generated &edited = ofShape(WorkingSetShape::EditedNumbering);
    // Both databases run the same query, ordered by place. The rows therefore line up by where
    // they are shown, whatever numbers they carry.
    const std::vector<db::Row> expected
            = query(plain(edited.lines).database->connection(), rowsByPlace);
    const std::vector<db::Row> actual = query(edited.database->connection(), rowsByPlace);
    QCOMPARE(actual.size(), expected.size());
    // Only place and content are compared, since the numbers are what may differ.
    for (size_t i = 0; i < actual.size(); ++i)
        QCOMPARE(keyOf(actual[i], placeAndContentColumns),
                 keyOf(expected[i], placeAndContentColumns));

    int renumbered = 0;
    int cntMoved = 0;
    int outOfOrder = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        const db::Row &r = actual[i];
        const qint64 placeM = *r.int64(u"PLACE_M"_qs);
        const qint64 placeS = *r.int64(u"PLACE_S"_qs);
        // A row's position on its own sheet is its detail place for a detail row, else its
        // breakdown place, else its summary place. key names the column that numbers that level.
        const qint64 place = placeS > 0 ? placeS : placeM > 0 ? placeM : *r.int64(u"PLACE_L"_qs);
        const QString key = placeS > 0 ? u"S_KUBUN"_qs : placeM > 0 ? u"M_KUBUN"_qs : u"L_KUBUN"_qs;
        // A row counts as renumbered when its key differs from its position, and as moved when its
        // CNT does.
        renumbered += *r.int64(key) != place ? 1 : 0;
        cntMoved += *r.int64(u"CNT"_qs) != place ? 1 : 0;
        // The row before it on the same sheet carries a higher number.
        if (i > 0 && place > 1 && *actual[i - 1].int64(key) > *r.int64(key))
            ++outOfOrder;
    }
    // Of all rows, more than half must be renumbered, more than a fifth must have CNT moved, and
    // more than a twentieth must stand out of order.
    QVERIFY2(renumbered > int(actual.size()) / 2, qPrintable(QString::number(renumbered)));
    QVERIFY2(cntMoved > int(actual.size()) / 5, qPrintable(QString::number(cntMoved)));
    QVERIFY2(outOfOrder > int(actual.size()) / 20, qPrintable(QString::number(outOfOrder)));
}

void WorkingSetTest::theSameSeedGivesTheSameRows()
{
    const int lines = 1000;
    // A second 1000-line estimate from the same seed, in a database of its own, released when the
    // test ends.
    const Generated again = generate(lines);
    // Ordering by the full key, which the invariants require to be unique, fixes the row order so
    // rows can be compared by index.
    const QString all = u"select * from M_2W order by L_KUBUN, M_KUBUN, S_KUBUN"_qs;
    const std::vector<db::Row> first = query(plain(lines).database->connection(), all);
    const std::vector<db::Row> second = query(again.database->connection(), all);
    QCOMPARE(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        QCOMPARE(keyOf(second[i]), keyOf(first[i]));
}

QTEST_GUILESS_MAIN(WorkingSetTest)
#include "workingsettest.moc"
