#include "masters/postalcodes.h"
#include "masters/staff.h"
#include "masters/suppliers.h"
#include "register/estimatelist.h"
#include "register/loading.h"
#include "register/registration.h"

#include "db/transaction.h"
#include "hostiletext.h"
#include "registertestsupport.h"
#include "sheet/coverbook.h"
#include "sheet/sheetdata.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace vela;
using sheet::Level;
using test::hostileTexts;
using test::keptOrCut;
using test::printable;

namespace {

const QDate today(2026, 12, 1);

QString storedText(db::Connection &c, const QString &sql, const db::Params &params = {})
{
    db::Transaction tx(c);
    const QString text = tx.queryOne(sql, params).textOrEmpty(QStringLiteral("T"));
    tx.commit();
    return text;
}

// Every column of every other registered estimate, to see that nothing else changed.
QString othersChecksum(db::Connection &shared, qint64 except)
{
    db::Transaction tx(shared);
    QString all;
    for (const db::Row &row :
         tx.query(QStringLiteral("select h.M_NO, h.NAME01, h.NAME02, h.NAME03, m.CNT, m.NAME01 "
                                 "as L1, m.NAME02 as L2 from DAT_MITUMORI_H h join "
                                 "DAT_MITUMORI_M m on m.M_NO=h.M_NO where h.M_NO<>:N "
                                 "order by h.M_NO, m.CNT"),
                  {{QStringLiteral("N"), except}}))
        for (int i = 0; i < row.size(); ++i)
            all += row.at(i).toDebugString() + QChar(u'|');
    tx.commit();
    return all;
}

} // namespace

// Text as users and files bring it — quotes, SQL, LIKE wildcards, control characters,
// characters outside the basic plane, 10 kB strings, nothing but spaces — through a line of the
// sheets, the cover page, registering, the estimate list's search and loading: each value is
// kept as typed or cut and cleaned the way the program cuts and cleans it, or refused with the
// program's message; never a database error, another estimate changed, or a search that
// matches everything.
class HostileTextTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eachTextSurvivesTheSheetsRegisteringTheListAndLoading_data();
    void eachTextSurvivesTheSheetsRegisteringTheListAndLoading();
    void eachTextIsASearchKeyOfThePickersThatFindsOnlyItself();

private:
    std::unique_ptr<test::SharedDatabase> m_shared;
    std::unique_ptr<test::Workstation> m_ws;
};

void HostileTextTest::initTestCase()
{
    m_shared = std::make_unique<test::SharedDatabase>();
    m_ws = std::make_unique<test::Workstation>(*m_shared, QStringLiteral("PC-HOSTILE"), 1);
    // One ordinary estimate that must stay as it is.
    db::Transaction tx(m_ws->work());
    sheet::insertLines(tx,
                       {test::pricedLine({1, 0, 0, 1}, QStringLiteral("仮設工事"), u"1"_qs, 100)});
    tx.commit();
    sheet::CoverHeader header = test::coverWith(QStringLiteral("倉庫新築工事"), today);
    QVERIFY(m_ws->registerWith(header, {true, false}).succeeded);
}

void HostileTextTest::eachTextSurvivesTheSheetsRegisteringTheListAndLoading_data()
{
    QTest::addColumn<QString>("text");
    const QStringList texts = hostileTexts();
    for (int i = 0; i < texts.size(); ++i)
        QTest::addRow("%d %s", i, qPrintable(printable(texts[i]))) << texts[i];
}

void HostileTextTest::eachTextSurvivesTheSheetsRegisteringTheListAndLoading()
{
    QFETCH(QString, text);
    test::Workstation &ws = *m_ws;
    const QString others = othersChecksum(m_shared->connection(), 0);
    db::Transaction fresh(ws.work());
    fresh.exec(QStringLiteral("delete from M_2W"));
    sheet::insertLines(fresh,
                       {test::pricedLine({1, 0, 0, 1}, QStringLiteral("土工事"), u"1"_qs, 500)});
    fresh.commit();
    ws.messages.shown.clear();
    ws.sheets->showCover();
    QVERIFY(ws.sheets->showSummary());

    // The line's name and remark as typed into the summary sheet: line breaks and tabs go, a
    // text wider than the column is cut.
    QVERIFY(ws.sheets->editCell(Level::Summary, 0, QStringLiteral("NAME01"), text));
    QVERIFY(ws.sheets->editCell(Level::Summary, 0, QStringLiteral("NAME02"), text));
    const QString cleaned = QString(text).remove(QRegularExpression(QStringLiteral("[\\r\\n\\t]")));
    const QString name = storedText(ws.work(), QStringLiteral("select NAME01 T from M_2W"));
    QVERIFY(keptOrCut(name, cleaned));
    QCOMPARE(storedText(ws.work(), QStringLiteral("select NAME02 T from M_2W")), name);

    // The cover page's customer, job name and an overview line, cut to their columns.
    sheet::CoverBook book(*ws.sheets);
    sheet::CoverHeader shown = test::coverWith(text, today);
    shown.names[0] = text;
    shown.memo(5) = text;
    const std::optional<sheet::CoverHeader> confirmed = book.confirm(shown);
    QVERIFY2(confirmed, qPrintable(ws.messages.shown.join(u'|')));
    QVERIFY(keptOrCut(confirmed->names[1], text));
    QCOMPARE(confirmed->names[0], confirmed->names[1]);
    QCOMPARE(confirmed->memo(5), confirmed->names[1]);

    // Registering takes it, or refuses it with the program's own words.
    sheet::CoverHeader header = *confirmed;
    const bool registered = ws.registerWith(header, {true, false}).succeeded;
    for (const QString &shownText : ws.messages.shown)
        QVERIFY2(!shownText.contains(QStringLiteral("SQL")), qPrintable(shownText));
    if (!registered) {
        const QString refusal = ws.messages.shown.value(0);
        QVERIFY2(refusal == QStringLiteral("工事名称を入力してください。")
                         || refusal.startsWith(QStringLiteral("明細がありません。")),
                 qPrintable(refusal));
        ws.messages.dropLeftovers();
        return;
    }
    const qint64 number = *header.estimateNo;
    const db::Params byNumber{{QStringLiteral("N"), number}};
    QCOMPARE(storedText(m_shared->connection(),
                        QStringLiteral("select NAME02 T from DAT_MITUMORI_H where M_NO=:N"),
                        byNumber),
             confirmed->names[1]);
    QCOMPARE(storedText(m_shared->connection(),
                        QStringLiteral("select NAME01 T from DAT_MITUMORI_M where M_NO=:N"),
                        byNumber),
             name);
    QCOMPARE(othersChecksum(m_shared->connection(), number), others);

    // The list's search for the job name finds it, and only estimates whose job name holds
    // the key as typed: % and _ are no wildcards.
    reg::EstimateSearch search;
    search.jobName = confirmed->names[1];
    search.status = QString();
    db::Transaction listTx(m_shared->connection());
    const auto found = reg::searchEstimates(listTx, search);
    listTx.commit();
    QVERIFY(std::any_of(
            found.begin(), found.end(), [&](const auto &row) { return row.number == number; }));
    for (const auto &row : found)
        QVERIFY2(row.jobName.contains(search.jobName), qPrintable(printable(row.jobName)));

    // Loading gives the registered texts back.
    reg::LoadRequest load{ws.work(), ws.estimate(), number, reg::LoadMode::Normal, ws.name, header};
    const std::optional<sheet::CoverHeader> loaded = reg::loadEstimate(load);
    QVERIFY(loaded);
    QCOMPARE(loaded->names[1], confirmed->names[1]);
    QCOMPARE(storedText(ws.work(), QStringLiteral("select NAME01 T from M_2W")), name);
}

void HostileTextTest::eachTextIsASearchKeyOfThePickersThatFindsOnlyItself()
{
    // A supplier, a staff member and a postal code whose texts hold every special character.
    const QString special = QStringLiteral("O'Brien_50%\\工務店");
    db::Transaction fill(m_shared->connection());
    fill.exec(QStringLiteral("insert into MAS_SIIRE (T_CD, T_NAME01, T_KEY, T_TEL) "
                             "values (1, :N, :N, '03-1234-5678')"),
              {{QStringLiteral("N"), special}});
    fill.exec(QStringLiteral("insert into MAS_SYAIN (CD, NAME, CD_KEY) values (3, :N, :N)"),
              {{QStringLiteral("N"), special}});
    fill.exec(QStringLiteral("insert into LOOK_ZIP (ZIP_CD, TI_MEI) values ('1000001', :N)"),
              {{QStringLiteral("N"), special}});
    fill.commit();

    for (const QString &key : hostileTexts()) {
        db::Transaction tx(m_shared->connection());
        masters::SupplierSearch suppliers;
        suppliers.key = key;
        const auto supplierRows = masters::searchSuppliers(tx, suppliers).rows;
        const auto staffRows = masters::searchStaff(tx, key, masters::StaffKeyMatch::Anywhere);
        const auto zipRows = masters::searchPostalCodes(tx, {QString(), key}).rows;
        tx.commit();
        // Only a key that is part of the special texts, or no key at all, finds them.
        const QString trimmed = key.trimmed();
        const bool part = special.contains(trimmed);
        const auto expect = [&](size_t found, const char *picker) {
            QVERIFY2(found == (part ? 1u : 0u) || (trimmed.isEmpty() && found >= 1),
                     qPrintable(QStringLiteral("%1 found %2 for %3")
                                        .arg(QLatin1String(picker))
                                        .arg(found)
                                        .arg(printable(key))));
        };
        expect(supplierRows.size(), "the supplier picker");
        expect(zipRows.size(), "the postal code search");
        if (key.trimmed().isEmpty() || part)
            QVERIFY(std::any_of(
                    staffRows.begin(), staffRows.end(), [](const auto &s) { return s.code == 3; }));
        else
            QVERIFY(std::none_of(
                    staffRows.begin(), staffRows.end(), [](const auto &s) { return s.code == 3; }));
    }
}

QTEST_GUILESS_MAIN(HostileTextTest)
#include "hostiletexttest.moc"
