/*
 * Tests the customer, supplier, staff, branch, postal-code and master-program helpers against a
 * fresh MastersDatabase. Seeding helpers insert fixed rows, and the tests call the selection,
 * search, sort and registration functions, then compare the codes or formatted texts they return.
 * ScriptedMessages answers questions in order and records each message shown. Postal tests write a
 * CP932 file into a temporary directory and check both a successful import and refusals that leave
 * LOOK_ZIP untouched. The last test places an executable shell script in a temporary folder and
 * checks how the master program is found, confirmed and started.
 */
#include "masters/branches.h"
#include "masters/customers.h"
#include "masters/masterprograms.h"
#include "masters/masters.h"
#include "masters/postalcodes.h"
#include "masters/staff.h"
#include "masters/suppliers.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "mastersdatabase.h"
#include "scriptedmessages.h"
#include "tools/shiftjis.h"
#include "tools/textfilewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vela;
using namespace vela::masters;
using vela::test::exec;
using vela::test::MastersDatabase;
using vela::test::ScriptedMessages;

namespace {

// One prepared insert is bound and executed per row inside a single transaction that commits at
// the end.
void insertCustomers(db::Connection &c)
{
    db::Transaction tx(c);
    db::Statement insert = tx.prepare(
            u"INSERT INTO MAS_TOKUI (T_CD,T_KEY,T_NAME01,T_NAME02,T_NAME03,T_TEL,CD_TANTOU_1,"
            "E_DATE04) VALUES (:T_CD,:T_KEY,:T_NAME01,:T_NAME02,:T_NAME03,:T_TEL,:STAFF,:E_DATE04)"_qs);
    struct Row
    {
        int code;
        const char16_t *key, *name01, *name02, *name03, *tel;
        int staff;
        bool retired;
    };
    // Code 7 is the only retired customer. Code 0 and code 8 have no telephone, and only code 5
    // has a T_NAME03.
    const Row rows[] = {
            {1234, u"ﾔﾏﾀﾞ", u"株式会社 山田不動産", u"", u"", u"03-1111-2222", 1, false},
            {5, u"ｽｽﾞｷ", u"有限会社 鈴木工務店", u"", u"鈴木工務店", u"048-333-1234", 2, false},
            {123, u"ﾀﾅｶ", u"田中 一郎", u"様邸", u"", u"045-555-6666", 1, false},
            {7, u"ﾔﾏﾓﾄ", u"山本 花子", u"", u"", u"043-999-0000", 1, true},
            {0, u"ｼｮｸﾁ", u"諸口", u"", u"", u"", 0, false},
            {8, u"100%ﾎｰﾑ", u"100%ホーム", u"", u"", u"", 0, false},
    };
    // Empty texts are bound as null values rather than empty strings.
    const auto text = [](const char16_t *t) {
        const QString s = QString::fromUtf16(t);
        return s.isEmpty() ? db::Value() : db::Value(s);
    };
    for (const Row &r : rows) {
        insert.bind({{u"T_CD"_qs, r.code},
                     {u"T_KEY"_qs, text(r.key)},
                     {u"T_NAME01"_qs, text(r.name01)},
                     {u"T_NAME02"_qs, text(r.name02)},
                     {u"T_NAME03"_qs, text(r.name03)},
                     {u"T_TEL"_qs, text(r.tel)},
                     {u"STAFF"_qs, r.staff},
                     {u"E_DATE04"_qs,
                      r.retired ? db::Value(QDateTime(QDate(2020, 1, 1), QTime())) : db::Value()}});
        insert.execute();
    }
    tx.commit();
}

// selectCustomers limits the list to one sales staff member unless staff is 0. findCustomers then
// returns indices into that list, in its order.
QList<qint64> customerCodes(db::Connection &c, const QString &key, bool prefix, qint64 staff)
{
    db::Transaction tx(c);
    const std::vector<Customer> customers = selectCustomers(tx, staff);
    QList<qint64> codes;
    for (const int i : findCustomers(customers, key, prefix))
        codes.append(customers[size_t(i)].code);
    return codes;
}

void insertSuppliers(db::Connection &c)
{
    // Supplier 1 is filed under work type 101, supplier 3 under 201, and suppliers 2 and 4 have
    // none.
    exec(c,
         u"INSERT INTO MAS_SIIRE (T_CD,T_KEY,T_NAME01,T_TEL,KU_KOUSYU) VALUES "
         "(1,'ｱｼﾊﾞ','株式会社 東和足場','03-1234-0001',101)"_qs);
    exec(c,
         u"INSERT INTO MAS_SIIRE (T_CD,T_KEY,T_NAME01,T_TEL) VALUES "
         "(2,'ｷｿ','株式会社 北辰基礎','03-1234-0002')"_qs);
    exec(c,
         u"INSERT INTO MAS_SIIRE (T_CD,T_KEY,T_NAME01,T_NAME03,T_TEL,KU_KOUSYU) VALUES "
         "(3,'ﾓｸ','有限会社 杉本木材','杉本木材','03-1234-0003',201)"_qs);
    exec(c,
         u"INSERT INTO MAS_SIIRE (T_CD,T_KEY,T_NAME01,T_TEL) VALUES (4,'ｾﾂﾋﾞ','中央設備','')"_qs);
    // Supplier 2 is on jobs 1 and 2 and supplier 3 on job 3, all under work type 101; these rows
    // are the orders counted below.
    for (const auto &[job, supplier] : {std::pair(1, 2), std::pair(2, 2), std::pair(3, 3)})
        exec(c,
             u"INSERT INTO DAT_JIKKOU (K_NO,T_CD_2,KOUSYU) VALUES (:K,:S,101)"_qs,
             {{u"K"_qs, QString::number(job)}, {u"S"_qs, supplier}});
}

QStringList supplierTexts(db::Connection &c, const SupplierSearch &search)
{
    db::Transaction tx(c);
    QStringList out;
    for (const Supplier &s : searchSuppliers(tx, search).rows)
        out.append(QStringLiteral("%1:%2").arg(s.code).arg(s.orders));
    return out;
}

void insertStaff(db::Connection &c)
{
    exec(c,
         u"INSERT INTO MAS_SYAIN (CD,CD_SORT,CD_KEY,NAME,KU_E) VALUES (1,3,'ｻﾄｳ','佐藤',null)"_qs);
    exec(c, u"INSERT INTO MAS_SYAIN (CD,CD_SORT,CD_KEY,NAME,KU_E) VALUES (2,1,'ｽｽﾞｷ','鈴木',1)"_qs);
    exec(c,
         u"INSERT INTO MAS_SYAIN (CD,CD_SORT,CD_KEY,NAME,KU_E,DATE_02) VALUES "
         "(3,2,'ｻｻｷ','佐々木',1,'2024-03-31')"_qs);
    exec(c, u"INSERT INTO MAS_SYAIN (CD,CD_SORT,CD_KEY,NAME,KU_E) VALUES (4,2,'ｻｲﾄｳ','斎藤',1)"_qs);
}

// Builds one comma-separated line whose first nine fields carry the local code, zip, readings and
// names. The rest are padded with "0" up to fields, or cut to fields when fewer are asked for.
QString
postalLine(const QString &zip, const QString &town, const QString &townReading, int fields = 15)
{
    QStringList f = {u"13104"_qs,
                     u"\"160  \""_qs,
                     u"\""_qs + zip + u"\""_qs,
                     u"\"ﾄｳｷｮｳﾄ\""_qs,
                     u"\"ｼﾝｼﾞｭｸｸ\""_qs,
                     u"\""_qs + townReading + u"\""_qs,
                     u"\"東京都\""_qs,
                     u"\"新宿区\""_qs,
                     u"\""_qs + town + u"\""_qs};
    while (f.size() < fields)
        f.append(u"0"_qs);
    return f.mid(0, fields).join(u',');
}

} // namespace

class PartiesTest : public QObject
{
    Q_OBJECT

private slots:
    void theCustomerKeyIsAReadingANameACodeOrATelephoneEnding_data();
    void theCustomerKeyIsAReadingANameACodeOrATelephoneEnding();
    void customersAreListedUnderTheirShortOrCompanyName();
    void suppliersAreFoundByKeyTelephoneOrWorkTypeWithTheirOrders_data();
    void suppliersAreFoundByKeyTelephoneOrWorkTypeWithTheirOrders();
    void takingASupplierGivesItAShortNameAndAfterAYesTheWorkType();
    void staffAreFoundByReadingOrCodeInSortOrder_data();
    void staffAreFoundByReadingOrCodeInSortOrder();
    void registeringABranchWithAnExistingCodeReplacesIt();
    void thePostalDataIsImportedAndFound();
    void aMalformedPostalFileIsRefusedByLineAndImportsNothing_data();
    void aMalformedPostalFileIsRefusedByLineAndImportsNothing();
    void theMasterProgramStartsAfterItsQuestionOrIsSaidToBeMissing();
};

void PartiesTest::theCustomerKeyIsAReadingANameACodeOrATelephoneEnding_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("prefix");
    QTest::addColumn<qint64>("staff");
    QTest::addColumn<QList<qint64>>("codes");

    // The retired code 7 is left out. Readings sort with the digits of code 8 before the katakana
    // readings.
    QTest::newRow("no key: every active customer by reading")
            << QString() << false << qint64(0) << QList<qint64>{8, 0, 5, 123, 1234};
    // Four digits match the code 1234 and also code 5, whose telephone ends in 1234.
    QTest::newRow("four digits: the code and the telephone ending")
            << u"1234"_qs << false << qint64(0) << QList<qint64>{5, 1234};
    // Three digits match only the code. Code 1234's telephone ends in 2222, and the endings 123
    // and 1234 are not matched.
    QTest::newRow("three digits: only the code")
            << u"123"_qs << false << qint64(0) << QList<qint64>{123};
    // Full-width digits are turned into the digits of code 123 before matching.
    QTest::newRow("full-width digits count as digits")
            << u"１２３"_qs << false << qint64(0) << QList<qint64>{123};
    // Hiragana and full-width katakana keys are compared with the half-width readings stored in
    // T_KEY.
    QTest::newRow("hiragana against a half-width reading")
            << u"やまだ"_qs << false << qint64(0) << QList<qint64>{1234};
    QTest::newRow("full-width katakana against a half-width reading")
            << u"ヤマ"_qs << false << qint64(0) << QList<qint64>{1234};
    QTest::newRow("part of the name") << u"田中"_qs << false << qint64(0) << QList<qint64>{123};
    QTest::newRow("the reading anywhere") << u"ﾏﾀﾞ"_qs << false << qint64(0) << QList<qint64>{1234};
    // With prefix set, the key must match the reading from its first character, so a key from its
    // middle finds nothing.
    QTest::newRow("先頭一致: the reading from its start")
            << u"ﾏﾀﾞ"_qs << true << qint64(0) << QList<qint64>{};
    // The percent sign is matched literally, so only code 8, whose reading and name contain "0%",
    // is found.
    QTest::newRow("a percent sign finds itself")
            << u"0%"_qs << false << qint64(0) << QList<qint64>{8};
    QTest::newRow("a single quote finds nothing and breaks nothing")
            << u"ﾔ'"_qs << false << qint64(0) << QList<qint64>{};
    // Staff 1 has codes 1234, 123 and the retired 7. The two active ones come in reading order.
    QTest::newRow("the sales staff's customers")
            << QString() << false << qint64(1) << QList<qint64>{123, 1234};
    // The customer with this reading has staff 2, so combining it with staff 1 finds nothing.
    QTest::newRow("the sales staff and the key together")
            << u"ｽｽﾞｷ"_qs << false << qint64(1) << QList<qint64>{};
}

void PartiesTest::theCustomerKeyIsAReadingANameACodeOrATelephoneEnding()
{
    QFETCH(QString, key);
    QFETCH(bool, prefix);
    QFETCH(qint64, staff);
    QFETCH(QList<qint64>, codes);
    MastersDatabase d;
    insertCustomers(d.connection());
    QCOMPARE(customerCodes(d.connection(), key, prefix, staff), codes);
}

void PartiesTest::customersAreListedUnderTheirShortOrCompanyName()
{
    MastersDatabase d;
    insertCustomers(d.connection());
    db::Transaction tx(d.connection());
    std::vector<Customer> customers = selectCustomers(tx);
    // Sorting by code with true gives descending codes here: 1234, 123, 8, 5, 0.
    sortCustomers(customers, CustomerSort::Code, true);
    QStringList shown;
    for (const Customer &c : customers)
        shown.append(QStringLiteral("%1 %2 | %3").arg(c.code).arg(c.displayName(), c.coverName()));
    QCOMPARE(shown,
             (QStringList{u"1234 ㈱山田不動産 | 株式会社 山田不動産"_qs,
                          u"123 田中一郎 | 田中 一郎 様邸"_qs,
                          u"8 100%ホーム | 100%ホーム"_qs,
                          u"5 鈴木工務店 | 有限会社 鈴木工務店"_qs,
                          u"0 諸口 | 諸口"_qs}));
}

void PartiesTest::suppliersAreFoundByKeyTelephoneOrWorkTypeWithTheirOrders_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("kousyu");
    QTest::addColumn<bool>("byReading");
    QTest::addColumn<QStringList>("found");

    // Without a work type no orders are counted, so every count is 0.
    QTest::newRow("no key, no work type: by code")
            << QString() << qint64(0) << false
            << QStringList{u"1:0"_qs, u"2:0"_qs, u"3:0"_qs, u"4:0"_qs};
    // Ordering by reading gives 1, 2, 4, 3, because supplier 4's reading sorts before supplier
    // 3's.
    QTest::newRow("50音順") << QString() << qint64(0) << true
                            << QStringList{u"1:0"_qs, u"2:0"_qs, u"4:0"_qs, u"3:0"_qs};
    // With work type 101, supplier 1 is listed as filed under it, while suppliers 2 and 3 appear
    // through their orders (2 and 1) even though supplier 3 is filed under 201.
    QTest::newRow("a work type: filed under it or ordered in it")
            << QString() << qint64(101) << false << QStringList{u"1:0"_qs, u"2:2"_qs, u"3:1"_qs};
    // A key overrides the work type, so supplier 2 is found alone and no orders are counted.
    QTest::newRow("a key wins over the work type")
            << u"ｷｿ"_qs << qint64(201) << false << QStringList{u"2:0"_qs};
    // A key with a hyphen is matched against the telephone ending, so only supplier 3 is found.
    QTest::newRow("a hyphen: the telephone ending")
            << u"-0003"_qs << qint64(0) << false << QStringList{u"3:0"_qs};
    QTest::newRow("a code") << u"4"_qs << qint64(0) << false << QStringList{u"4:0"_qs};
}

void PartiesTest::suppliersAreFoundByKeyTelephoneOrWorkTypeWithTheirOrders()
{
    QFETCH(QString, key);
    QFETCH(qint64, kousyu);
    QFETCH(bool, byReading);
    QFETCH(QStringList, found);
    MastersDatabase d;
    insertSuppliers(d.connection());
    SupplierSearch search;
    search.key = key;
    search.kousyu = kousyu;
    search.byReading = byReading;
    QCOMPARE(supplierTexts(d.connection(), search), found);
}

void PartiesTest::takingASupplierGivesItAShortNameAndAfterAYesTheWorkType()
{
    MastersDatabase d;
    insertSuppliers(d.connection());
    const auto supplier = [&](qint64 code) {
        db::Transaction tx(d.connection());
        SupplierSearch s;
        s.key = QString::number(code);
        // Searching by the code puts that supplier first.
        return searchSuppliers(tx, s).rows.front();
    };
    ScriptedMessages yes({true});
    QVERIFY(base::write(d.connection(), yes, [&](db::Transaction &tx) {
        // Supplier 2 has neither a short name nor a work type. Taking it writes its short name,
        // asks once and, after yes, stores work type 101; the call returns the supplier's code.
        QCOMPARE(takeSupplier(tx, supplier(2), 101, yes), 2);
    }));
    QCOMPARE(yes.shown, QStringList{u"株式会社 北辰基礎に工種をセットしますか？"_qs});
    ScriptedMessages no({false});
    QVERIFY(base::write(d.connection(), no, [&](db::Transaction &tx) {
        // Supplier 4 gets its short name, but the no leaves KU_KOUSYU empty, printed as 0.
        takeSupplier(tx, supplier(4), 101, no);
        // one with a work type of its own is not asked
        takeSupplier(tx, supplier(3), 101, no);
    }));
    QCOMPARE(no.shown.size(), 1);
    db::Transaction tx(d.connection());
    QStringList rows;
    for (const db::Row &r :
         tx.query(u"select T_CD,T_NAME03,KU_KOUSYU from MAS_SIIRE order by T_CD"_qs))
        rows.append(QStringLiteral("%1 %2 %3")
                            .arg(*r.int64(u"T_CD"_qs))
                            .arg(r.text(u"T_NAME03"_qs).value_or(u"-"_qs))
                            .arg(r.int64(u"KU_KOUSYU"_qs).value_or(0)));
    QCOMPARE(rows,
             (QStringList{u"1 - 101"_qs,
                          u"2 ㈱北辰基礎 101"_qs,
                          u"3 杉本木材 201"_qs,
                          u"4 中央設備 0"_qs}));
}

void PartiesTest::staffAreFoundByReadingOrCodeInSortOrder_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<StaffKeyMatch>("match");
    QTest::addColumn<QList<qint64>>("codes");

    // Code 3 has DATE_02 set and is left out. The rest follow CD_SORT: 2 (sort 1), 4 (sort 2), 1
    // (sort 3).
    QTest::newRow("everyone still employed, in sort order")
            << QString() << StaffKeyMatch::Start << QList<qint64>{2, 4, 1};
    QTest::newRow("the reading from its start")
            << u"ｻ"_qs << StaffKeyMatch::Start << QList<qint64>{4, 1};
    // Start matching needs the reading to begin with the key, so a key from inside a reading finds
    // nothing.
    QTest::newRow("not inside it while typing")
            << u"ﾄｳ"_qs << StaffKeyMatch::Start << QList<qint64>{};
    QTest::newRow("inside it on opening")
            << u"ﾄｳ"_qs << StaffKeyMatch::Anywhere << QList<qint64>{4, 1};
    QTest::newRow("a code") << u"2"_qs << StaffKeyMatch::Start << QList<qint64>{2};
    // A quote in the key is only text, so no reading matches it.
    QTest::newRow("a quote is only text") << u"ｻ'"_qs << StaffKeyMatch::Start << QList<qint64>{};
}

void PartiesTest::staffAreFoundByReadingOrCodeInSortOrder()
{
    QFETCH(QString, key);
    QFETCH(StaffKeyMatch, match);
    QFETCH(QList<qint64>, codes);
    MastersDatabase d;
    insertStaff(d.connection());
    db::Transaction tx(d.connection());
    QList<qint64> found;
    for (const StaffEntry &s : searchStaff(tx, key, match))
        found.append(s.code);
    QCOMPARE(found, codes);
    QList<qint64> sales;
    for (const StaffEntry &s : selectSalesStaff(tx))
        sales.append(s.code);
    // Sales staff are those with KU_E set who are still employed, so code 3 is left out here too.
    QCOMPARE(sales, (QList<qint64>{2, 4}));
}

void PartiesTest::registeringABranchWithAnExistingCodeReplacesIt()
{
    MastersDatabase d;
    // The answers feed the two delete questions in order; the refusal of Branch{} is a notice and
    // takes no answer.
    ScriptedMessages messages({false, true});
    const auto run = [&](const std::function<bool(db::Transaction &)> &operation) {
        return base::write(d.connection(), messages, operation);
    };
    const Branch first{1, u"本社"_qs, u"山本"_qs, u"160-0023"_qs, u"新宿区"_qs, {}, u"03"_qs, {}};
    const Branch second{1, u"本店"_qs, {}, {}, u"渋谷区"_qs, {}, {}, u"04"_qs};
    const Branch other{2, u"横浜支店"_qs, {}, {}, {}, {}, {}, {}};
    QVERIFY(run([&](db::Transaction &tx) { return registerBranch(tx, first, messages); }));
    QVERIFY(run([&](db::Transaction &tx) { return registerBranch(tx, other, messages); }));
    // Registering code 1 again replaces the whole row, so fields that second leaves empty are
    // cleared rather than kept from first.
    QVERIFY(run([&](db::Transaction &tx) { return registerBranch(tx, second, messages); }));
    // A branch with no code is refused with the message asking for the branch code.
    QVERIFY(!run([&](db::Transaction &tx) { return registerBranch(tx, Branch{}, messages); }));
    // The first delete question is answered no, so branch 2 stays and the operation returns false.
    QVERIFY(!run([&](db::Transaction &tx) { return deleteBranch(tx, 2, messages); }));
    {
        db::Transaction tx(d.connection());
        // Branches are listed by code, and code 1 holds second's values.
        QCOMPARE(selectBranches(tx), (std::vector<Branch>{second, other}));
    }
    QVERIFY(run([&](db::Transaction &tx) { return deleteBranch(tx, 2, messages); }));
    QCOMPARE(messages.shown,
             (QStringList{
                     u"支店CDを入力して下さい。"_qs, u"削除しますか？"_qs, u"削除しますか？"_qs}));
    db::Transaction tx(d.connection());
    QCOMPARE(selectBranches(tx), std::vector<Branch>{second});
    QCOMPARE(selectBranch(tx, 1), std::optional<Branch>(second));
}

namespace {
void writePostalFile(const QString &path, const QStringList &lines)
{
    // The file is written in CP932 and only commit finishes it, so a failed step fails the test.
    tools::TextFileWriter file(path, tools::Encoding::Cp932);
    QVERIFY(file.open());
    for (const QString &line : lines)
        QVERIFY(file.writeLine(line));
    QVERIFY(file.commit());
}

QStringList storedPostalCodes(db::Connection &c)
{
    db::Transaction tx(c);
    QStringList codes;
    for (const db::Row &r : tx.query(u"select ZIP_CD,KEN_NAME from LOOK_ZIP order by ZIP_CD"_qs))
        codes.append(r.textOrEmpty(u"ZIP_CD"_qs) + u' ' + r.textOrEmpty(u"KEN_NAME"_qs));
    return codes;
}
} // namespace

// A row already in LOOK_ZIP is replaced by the import; the unfiltered search below lists only the
// three imported codes.
void PartiesTest::thePostalDataIsImportedAndFound()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"KEN_ALL.CSV"_qs);
    writePostalFile(path,
                    {postalLine(u"1600022"_qs, u"新宿"_qs, u"ｼﾝｼﾞｭｸ"_qs),
                     postalLine(u"1600023"_qs, u"西新宿"_qs, u"ﾆｼｼﾝｼﾞｭｸ"_qs),
                     postalLine(u"1600000"_qs, u"以下に掲載がない場合"_qs, u"ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ"_qs)});
    MastersDatabase d;
    exec(d.connection(), u"INSERT INTO LOOK_ZIP (ZIP_CD,KEN_NAME) VALUES ('9999999','古い')"_qs);
    ScriptedMessages messages;
    std::vector<std::pair<qint64, qint64>> progress;
    std::optional<int> imported;
    QVERIFY(base::write(d.connection(), messages, [&](db::Transaction &tx) {
        // The callback gets bytes read and the file size; returning true lets the import go on.
        imported = importPostalFile(tx, path, [&](qint64 done, qint64 total) {
            progress.emplace_back(done, total);
            return true;
        });
    }));
    QCOMPARE(imported, 3);
    // The last progress call reports the whole file, as its size in bytes.
    QCOMPARE(progress.back(), std::make_pair(QFileInfo(path).size(), QFileInfo(path).size()));
    db::Transaction tx(d.connection());
    const auto found = [&](const PostalSearch &search) {
        return searchPostalCodes(tx, search).rows;
    };
    // A search result holds the zip, prefecture, city and town, the joined address, the joined
    // reading and the local code.
    QCOMPARE(found({u"1600023"_qs, {}}),
             (std::vector<PostalCode>{{u"1600023"_qs,
                                       u"東京都"_qs,
                                       u"新宿区"_qs,
                                       u"西新宿"_qs,
                                       u"東京都新宿区西新宿"_qs,
                                       u"ﾄｳｷｮｳﾄｼﾝｼﾞｭｸｸﾆｼｼﾝｼﾞｭｸ"_qs,
                                       u"13104"_qs}}));
    const auto zips = [&](const PostalSearch &search) {
        QStringList out;
        for (const PostalCode &c : found(search))
            out.append(zipPick(c).zip + u' ' + zipPick(c).town);
        return out;
    };
    // zipPick writes the zip with a hyphen. The town of the 1600000 entry comes out empty in the
    // pick.
    QCOMPARE(zips({}), (QStringList{u"160-0000 "_qs, u"160-0022 新宿"_qs, u"160-0023 西新宿"_qs}));
    // A zip key may contain a hyphen and matches from the start, so "160-002" finds 0022 and 0023.
    QCOMPARE(zips({u"160-002"_qs, {}}), (QStringList{u"160-0022 新宿"_qs, u"160-0023 西新宿"_qs}));
    QCOMPARE(zips({{}, u"西新宿"_qs}), QStringList{u"160-0023 西新宿"_qs});
    // A hiragana town key is matched against the half-width reading.
    QCOMPARE(zips({{}, u"にししんじゅく"_qs}), QStringList{u"160-0023 西新宿"_qs});
    // A zip key and a reading key together find all three, since each full reading contains the
    // key through the city's reading.
    QCOMPARE(zips({u"1600"_qs, u"ｼﾝｼﾞｭｸ"_qs}),
             (QStringList{u"160-0000 "_qs, u"160-0022 新宿"_qs, u"160-0023 西新宿"_qs}));
    QCOMPARE(zipPick(found({u"1600022"_qs, {}}).front()).address(), u"東京都新宿区新宿"_qs);
}

void PartiesTest::aMalformedPostalFileIsRefusedByLineAndImportsNothing_data()
{
    QTest::addColumn<QString>("badLine");
    QTest::addColumn<QString>("error");
    QTest::newRow("fourteen fields")
            << postalLine(u"1600023"_qs, u"西新宿"_qs, u"ﾆｼｼﾝｼﾞｭｸ"_qs, 14)
            << u"郵便番号データーの2行目を読めません（項目が15個ではありません）。何も取り込みませんでした。"_qs;
    QTest::newRow("a code of five digits")
            << postalLine(u"16000"_qs, u"西新宿"_qs, u"ﾆｼｼﾝｼﾞｭｸ"_qs)
            << u"郵便番号データーの2行目を読めません（郵便番号が7桁の数字ではありません）。何も取り込みませんでした。"_qs;
    // The appended field opens a quote that is never closed.
    const QString openQuote = postalLine(u"1600023"_qs, u"西新宿"_qs, u"ﾆｼｼﾝｼﾞｭｸ"_qs) + u",\"x"_qs;
    // The error gives the 1-based position of that opening quote within the line.
    QTest::newRow("an open quote")
            << openQuote
            << u"郵便番号データーの2行目を読めません（%1 文字目: 引用符（\"）が閉じていません）。"
               "何も取り込みませんでした。"_qs.arg(openQuote.lastIndexOf(u'"') + 1);
    // The town field holds 101 characters against a column of 100; the message quotes the first 20
    // followed by an ellipsis.
    QTest::newRow("a town longer than its column")
            << postalLine(u"1600023"_qs, QString(101, u'町'), u"ﾆｼｼﾝｼﾞｭｸ"_qs)
            << u"郵便番号データーの2行目を読めません（9 "
               u"列目（町域）「町町町町町町町町町町町町町町町町町町町町…」が 100 文字を"
               "超えています）。何も取り込みませんでした。"_qs;
}

void PartiesTest::aMalformedPostalFileIsRefusedByLineAndImportsNothing()
{
    QFETCH(QString, badLine);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"KEN_ALL.CSV"_qs);
    writePostalFile(path,
                    {postalLine(u"1600022"_qs, u"新宿"_qs, u"ｼﾝｼﾞｭｸ"_qs),
                     badLine,
                     postalLine(u"1600024"_qs, u"北新宿"_qs, u"ｷﾀｼﾝｼﾞｭｸ"_qs)});
    MastersDatabase d;
    exec(d.connection(), u"INSERT INTO LOOK_ZIP (ZIP_CD,KEN_NAME) VALUES ('9999999','古い')"_qs);
    ScriptedMessages messages;
    // Masters wraps the import in its own write and reports a refusal through messages, returning
    // false.
    Masters masters(d.connection(), messages);
    QVERIFY(!masters.importPostalFile(path));
    QCOMPARE(messages.shown, QStringList{error});
    // Only the row inserted before the import remains, so no line of the file was kept, not even
    // the valid first one.
    QCOMPARE(storedPostalCodes(d.connection()), QStringList{u"9999999 古い"_qs});

    // Bytes that are no Shift-JIS are refused with their line as well.
    QFile broken(dir.filePath(u"broken.csv"_qs));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The first line is encoded correctly and only the second carries an invalid byte.
    broken.write(tools::encodeCp932(postalLine(u"1600022"_qs, u"新宿"_qs, u"ｼﾝｼﾞｭｸ"_qs)).bytes);
    broken.write("\r\n13104,\"160\",\"1600023\",\"\x82\"\r\n");
    broken.close();
    messages.shown.clear();
    QVERIFY(!masters.importPostalFile(broken.fileName()));
    // Only the line number is checked, since the rest of this message depends on how the decoder
    // reports the byte.
    QVERIFY(messages.shown.first().contains(u"2行目"_qs));
    QCOMPARE(storedPostalCodes(d.connection()), QStringList{u"9999999 古い"_qs});
}

void PartiesTest::theMasterProgramStartsAfterItsQuestionOrIsSaidToBeMissing()
{
    QTemporaryDir programs;
    QTemporaryDir folder;
    const QStringList folders = {folder.path(), programs.path()};
    ScriptedMessages missing;
    // No program exists in either folder yet, so starting fails with the missing-program message
    // and asks nothing.
    QVERIFY(!startMasterProgram(MasterProgram::Materials, folders, folder.path(), missing));
    QCOMPARE(missing.shown, QStringList{masterProgramMissingMessage()});

    // A stand-in program that notes its arguments and folder.
    const QString program = QDir(programs.path()).filePath(masterProgramName());
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes its first two arguments and its working directory into started.txt.
    script.write("#!/bin/sh\necho \"$1 $2 $(pwd)\" > started.txt\n");
    script.close();
    // Without the owner execute bit the script could not be run.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    // The program is found in the second folder of the list.
    QCOMPARE(findMasterProgram(folders), std::optional<QString>(program));

    ScriptedMessages declined({false});
    // Declining the question shows it once and starts nothing.
    QVERIFY(!startMasterProgram(MasterProgram::Customers, folders, folder.path(), declined));
    QCOMPARE(declined.shown, QStringList{u"得意先マスター登録を起動しますか？"_qs});

    ScriptedMessages accepted({true});
    QVERIFY(startMasterProgram(MasterProgram::Staff, folders, folder.path(), accepted));
    QCOMPARE(accepted.shown, QStringList{u"社員マスター登録を起動しますか？"_qs});
    const auto note = [&] {
        QFile file(QDir(folder.path()).filePath(u"started.txt"_qs));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed()
                                              : QString();
    };
    // QTRY_COMPARE polls because the note is written by the started process, after
    // startMasterProgram has already returned. The expected text shows the arguments --page and
    // staff and that the working directory is the passed folder.
    QTRY_COMPARE(note(), u"--page staff "_qs + folder.path());
}

QTEST_GUILESS_MAIN(PartiesTest)
#include "partiestest.moc"
