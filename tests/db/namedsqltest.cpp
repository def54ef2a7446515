/*
 * Checks NamedSql::parse, which turns :NAME parameters into positional ? markers and lists the
 * names in the order they occur. Each data row gives the input SQL, the expected positional text
 * and the expected name list. The cases show that names come back upper-cased, that a name used
 * twice is listed twice, and that colons inside quoted text, double-quoted identifiers and line or
 * block comments, or after an unterminated quote, are left alone.
 */
#include "db/namedsql.h"

#include <QTest>

using vela::db::NamedSql;

class NamedSqlTest : public QObject
{
    Q_OBJECT
private slots:
    void turnsNamesIntoMarkersOutsideQuotesAndComments_data();
    void turnsNamesIntoMarkersOutsideQuotesAndComments();
};

void NamedSqlTest::turnsNamesIntoMarkersOutsideQuotesAndComments_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("positional");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("plain") << u"insert into T (A,B) values (:a,:B_2)"_qs
                           << u"insert into T (A,B) values (?,?)"_qs
                           << QStringList{u"A"_qs, u"B_2"_qs};
    // Both :X and :x turn into X, one entry per marker, so the caller binds the same value to both
    // positions.
    QTest::newRow("repeated") << u"select * from T where A=:X or B=:x"_qs
                              << u"select * from T where A=? or B=?"_qs
                              << QStringList{u"X"_qs, u"X"_qs};
    QTest::newRow("quoted text") << u"select ':NOT', \"a:b\" from T where A=:Y"_qs
                                 << u"select ':NOT', \"a:b\" from T where A=?"_qs
                                 << QStringList{u"Y"_qs};
    // The doubled '' inside the literal does not end it, so :NOT stays text.
    QTest::newRow("doubled quote")
            << u"select 'it''s :NOT' from T where A=:Z"_qs
            << u"select 'it''s :NOT' from T where A=?"_qs << QStringList{u"Z"_qs};
    QTest::newRow("comments") << u"select 1 -- :NO\nfrom T /* :NO */ where A=:W"_qs
                              << u"select 1 -- :NO\nfrom T /* :NO */ where A=?"_qs
                              << QStringList{u"W"_qs};
    QTest::newRow("time literal colon")
            << u"select '10:30' from T"_qs << u"select '10:30' from T"_qs << QStringList{};
    // After an opening quote with no end, everything to the end stays text and no name is taken.
    QTest::newRow("unterminated quote")
            << u"select 'abc :X"_qs << u"select 'abc :X"_qs << QStringList{};
}

void NamedSqlTest::turnsNamesIntoMarkersOutsideQuotesAndComments()
{
    QFETCH(QString, sql);
    QFETCH(QString, positional);
    QFETCH(QStringList, names);
    const NamedSql parsed = NamedSql::parse(sql);
    QCOMPARE(parsed.positional, positional);
    QCOMPARE(parsed.names, names);
}

QTEST_APPLESS_MAIN(NamedSqlTest)
#include "namedsqltest.moc"
