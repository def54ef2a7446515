/*
 * Fixtures for the sheet line tests: work databases with the local schema prepared, a shared work
 * database that is emptied for each test, ready-made lines, and texts that render a line or the
 * whole M_2W table for comparison. ReusedWorkDatabase keeps its state in one function-local
 * static: the first instance creates and prepares the database, each later one only empties it.
 * One instance may hold it at a time; a second one while it is held ends the program. figures and
 * tableDump turn rows into strings, so a failed QCOMPARE prints every value that differs.
 */
#include "testlines.h"

#include "sheet/calculation.h"

#include <QCoreApplication>

#include <memory>

#include "schema/schemaupgrade.h"

namespace vela::test {

WorkDatabase::WorkDatabase(const QString &label)
    : m_place(label)
{
    // m_place has already connected to a new database by this point, so the schema goes into an
    // empty database.
    schema::prepareLocalDatabase(m_place.connection());
}

namespace {
// The database is created lazily and owned here; taken marks whether a ReusedWorkDatabase
// currently holds it.
struct ReusedPlace
{
    std::unique_ptr<TestDatabase> database;
    bool taken = false;
};
ReusedPlace &reusedPlace()
{
    // Function-local static, so the place exists only from its first use onward.
    static ReusedPlace place;
    return place;
}
} // namespace

ReusedWorkDatabase::ReusedWorkDatabase()
{
    ReusedPlace &place = reusedPlace();
    // Two holders would empty each other's tables in the middle of a test, so a second one stops
    // the program instead.
    if (place.taken)
        qFatal("the reused work database is taken already");
    if (!place.database) {
        // Only the first taker pays for creating the database and preparing its schema; later
        // takers skip this block.
        place.database = std::make_unique<TestDatabase>(QStringLiteral("reusedwork"));
        schema::prepareLocalDatabase(place.database->connection());
        // dropped while the application still runs, not at static destruction
        qAddPostRoutine([] { reusedPlace().database.reset(); });
    }
    place.taken = true;
    db::Connection &c = place.database->connection();
    db::Transaction tx(c);
    // RDB$SYSTEM_FLAG=0 leaves out Firebird's own tables and RDB$VIEW_BLR is null leaves out
    // views. The names are trimmed because Firebird pads relation names with blanks, and the
    // padding would end up in the delete statement.
    const auto tables = tx.query(QStringLiteral("select trim(RDB$RELATION_NAME) as NAME "
                                                "from RDB$RELATIONS where RDB$SYSTEM_FLAG=0 "
                                                "and RDB$VIEW_BLR is null"));
    // Rows are deleted but the tables stay, which is why tests that change the layout must use
    // WorkDatabase instead. All deletes commit together.
    for (const db::Row &table : tables)
        tx.exec(QStringLiteral("delete from ") + *table.text(QStringLiteral("NAME")));
    tx.commit();
}

ReusedWorkDatabase::~ReusedWorkDatabase()
{
    // Only the claim is released; the database and its rows stay for the next taker, which empties
    // it.
    reusedPlace().taken = false;
}

db::Connection &ReusedWorkDatabase::connection()
{
    return reusedPlace().database->connection();
}

std::optional<qint64> quantity(const QString &typed)
{
    // An empty text gives a null quantity, as an untouched cell has. Any other text goes to
    // sheet::parseQuantity.
    if (typed.isEmpty())
        return std::nullopt;
    return sheet::parseQuantity(typed);
}

sheet::Line pricedLine(const sheet::LineKey &key,
                       const QString &name,
                       const QString &typedQuantity,
                       qint64 price,
                       qint64 cost)
{
    sheet::Line line;
    line.key = key;
    line.name01 = name;
    line.mKazu = quantity(typedQuantity);
    // The budget quantity copies the typed one, so both amounts below start from the same
    // quantity.
    line.jKazu = line.mKazu;
    line.kin02 = price;
    line.kin01 = cost;
    // kin04 comes from mKazu times price and kin03 from jKazu times cost. A null quantity passes
    // through unchanged to lineAmount.
    line.kin04 = sheet::lineAmount(line.mKazu, price, false);
    line.kin03 = sheet::lineAmount(line.jKazu, cost, false);
    return line;
}

sheet::Line blankLine(const sheet::LineKey &key)
{
    sheet::Line line;
    line.key = key;
    return line;
}

sheet::Line subtotalLine(const sheet::LineKey &key, qint64 group)
{
    sheet::Line line;
    line.key = key;
    line.name01 = sheet::subtotalRuleText();
    line.name02 = sheet::subtotalLabelText();
    line.tan = QStringLiteral("式");
    line.kuSKeta = sheet::subtotalRowKind;
    line.gMode = group;
    // quantityScale is 1 in the scaled form, so the row reads 1 式, as in the figures example "1 1
    // 式".
    line.mKazu = sheet::quantityScale;
    line.jKazu = sheet::quantityScale;
    return line;
}

sheet::Line lineAt(db::Transaction &tx, qint64 l, qint64 m, qint64 s)
{
    // Matches on L, M and S only, so CNT may be anything; queryOne rejects zero or several
    // matches.
    return sheet::lineFromRow(tx.queryOne(
            QStringLiteral("select * from M_2W where L_KUBUN=:L "
                           "and M_KUBUN=:M and S_KUBUN=:S"),
            {{QStringLiteral("L"), l}, {QStringLiteral("M"), m}, {QStringLiteral("S"), s}}));
}

QString figures(const sheet::Line &line)
{
    // A null number is shown as "-", so null and 0 stay distinguishable.
    const auto n = [](std::optional<qint64> v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    const auto qty = [](std::optional<qint64> v) {
        if (!v)
            return QStringLiteral("-");
        // The value is printed with four decimals, then trailing zeros and a bare point are
        // dropped. For example "2.5000" becomes "2.5", and "1.0000" becomes "1." and then "1".
        QString text = db::Numeric{*v, 4}.toString();
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
        return text;
    };
    // Field order: kamoku | mKazu jKazu tan | kin02/kin01 | kin04/kin03.
    return QStringLiteral("%1 | %2 %3 %4 | %5/%6 | %7/%8")
            .arg(n(line.kamoku),
                 qty(line.mKazu),
                 qty(line.jKazu),
                 line.tan.value_or(QStringLiteral("-")),
                 n(line.kin02),
                 n(line.kin01),
                 n(line.kin04),
                 n(line.kin03));
}

QStringList tableDump(db::Transaction &tx)
{
    QStringList rows;
    for (const db::Row &row :
         tx.query(QStringLiteral("select * from M_2W order by L_KUBUN,M_KUBUN,S_KUBUN,CNT"))) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells.append(row.at(i).toDebugString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

} // namespace vela::test
