#include "masters/composites.h"
#include "masters/mastereditor.h"
#include "masters/masters.h"
#include "masters/materialregistration.h"
#include "masters/memobook.h"

#include "db/transaction.h"
#include "fixedclock.h"
#include "hostiletext.h"
#include "mastersdatabase.h"
#include "schema/catalog.h"
#include "schema/tablelayouts.h"
#include "scriptedmessages.h"
#include "tools/columntext.h"
#include "tools/japanesetext.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace vela;
using namespace vela::masters;
using test::hostileTexts;
using test::keptOrCut;
using test::printable;
using test::typedRecord;

Q_DECLARE_METATYPE(vela::masters::MasterKind)

namespace {

const QDateTime now(QDate(2026, 12, 1), QTime(10, 0));
const QString ordinary = QStringLiteral("基準の行");

// The refusals the master editor gives for a value it does not take.
bool editorRefusal(const QString &shown)
{
    static const QRegularExpression known(QStringLiteral(
            "^(.+は\\d+文字までです。|.+を入力して下さい。|.+ は既に登録されています。)$"));
    return known.match(shown).hasMatch();
}

// The text fields of a stored row against the values typed: each as typed.
void verifyTexts(const MasterTable &table, const MasterRecord &stored, const MasterRecord &typed)
{
    for (size_t i = 0; i < table.fields.size(); ++i)
        if (table.fields[i].kind == FieldKind::Text && !typed.values[i].isNull())
            QCOMPARE(stored.values[i], typed.values[i]);
}

QString text(const MasterTable &table, const MasterRecord &r, const QString &column)
{
    return fieldText(table.field(column), r.value(table, column));
}

} // namespace

// Hostile text through the registration of the masters: the master program's editor (add, save
// and the picker's search of every master) and the quick registrations of the estimate window
// (material, composite, transfer of a sheet's materials, memo phrases). Each value is stored as
// typed, cut where the registration cuts, or refused with the program's own message; never a
// database error, another row changed, or a search that finds rows without the key.
class HostileMastersTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_database = std::make_unique<test::MastersDatabase>();
        // the register, where a renamed unit is looked for before its name changes
        for (const char *table : {"DAT_MITUMORI_H", "DAT_MITUMORI_M"}) {
            const QString name = QLatin1String(table);
            schema::runDdl(m_database->connection(),
                           name.endsWith(u'H') ? schema::headerTableDdl(name)
                                               : schema::lineTableDdl(name));
        }
    }
    void eachTextIsStoredOrRefusedByTheMasterEditor_data();
    void eachTextIsStoredOrRefusedByTheMasterEditor();
    void eachTextIsStoredOrCutByTheQuickRegistrations_data();
    void eachTextIsStoredOrCutByTheQuickRegistrations();

private:
    std::unique_ptr<test::MastersDatabase> m_database;
};

void HostileMastersTest::eachTextIsStoredOrRefusedByTheMasterEditor_data()
{
    QTest::addColumn<MasterKind>("kind");
    QTest::addColumn<QString>("typed");
    const QStringList texts = hostileTexts();
    for (const MasterKind kind : {MasterKind::LargeWorkTypes,
                                  MasterKind::MiddleWorkTypes,
                                  MasterKind::Materials,
                                  MasterKind::Units,
                                  MasterKind::Customers,
                                  MasterKind::Suppliers,
                                  MasterKind::Staff,
                                  MasterKind::Branches})
        for (int i = 0; i < texts.size(); ++i)
            QTest::addRow("%s %d %s",
                          qPrintable(masterTable(kind).table),
                          i,
                          qPrintable(printable(texts[i])))
                    << kind << texts[i];
}

void HostileMastersTest::eachTextIsStoredOrRefusedByTheMasterEditor()
{
    QFETCH(MasterKind, kind);
    QFETCH(QString, typed);
    const MasterTable &table = masterTable(kind);
    test::exec(m_database->connection(), u"delete from "_qs + table.table);
    test::ScriptedMessages messages;
    test::FixedClock clock(now);
    MasterEditor editor(m_database->connection(), messages, clock, QStringLiteral("PC-HOSTILE"));
    const auto kept = editor.add(table, typedRecord(table, ordinary));
    QVERIFY2(kept, qPrintable(messages.shown.join(u'|')));
    const auto refusedOrNone = [&] {
        for (const QString &shown : messages.shown)
            QVERIFY2(editorRefusal(shown), qPrintable(shown));
        messages.shown.clear();
    };

    // A new row holding the text in every text field.
    const MasterRecord hostile = typedRecord(table, typed);
    const auto added = editor.add(table, hostile);
    refusedOrNone();
    if (added)
        verifyTexts(table, *added, hostile);

    // An ordinary row edited to hold it.
    const auto plain = editor.add(table, typedRecord(table, QStringLiteral("平文")));
    QVERIFY2(plain, qPrintable(messages.shown.join(u'|')));
    MasterRecord edited = *plain;
    for (size_t i = 0; i < table.fields.size(); ++i)
        if (table.fields[i].kind == FieldKind::Text)
            edited.values[i] = hostile.values[i];
    const SaveResult saved = editor.save(table, *plain, edited);
    refusedOrNone();
    QVERIFY(saved.stored);
    if (saved.saved)
        verifyTexts(table, *saved.stored, edited);

    // Read back as stored; the ordinary row as it was.
    const auto rows = editor.read(table, {{}, true});
    QVERIFY(rows);
    QVERIFY(std::find(rows->begin(), rows->end(), *kept) != rows->end());
    if (added)
        QVERIFY(std::find(rows->begin(), rows->end(), *added) != rows->end());
    QVERIFY(std::find(rows->begin(), rows->end(), *saved.stored) != rows->end());

    // The picker's search for the text finds the rows that hold it and never the ordinary one.
    const QString key = typed.trimmed();
    if (key.isEmpty())
        return;
    const std::vector<int> found = findRecords(table, *rows, typed);
    for (const int place : found)
        QVERIFY2((*rows)[size_t(place)] != *kept, qPrintable(printable(typed)));
    if (added && !table.searchColumns.isEmpty()
        && text(table, *added, table.searchColumns.first()) == key)
        QVERIFY(std::any_of(found.begin(), found.end(), [&](int place) {
            return (*rows)[size_t(place)] == *added;
        }));
}

void HostileMastersTest::eachTextIsStoredOrCutByTheQuickRegistrations_data()
{
    QTest::addColumn<QString>("typed");
    const QStringList texts = hostileTexts();
    for (int i = 0; i < texts.size(); ++i)
        QTest::addRow("%d %s", i, qPrintable(printable(texts[i]))) << texts[i];
}

void HostileMastersTest::eachTextIsStoredOrCutByTheQuickRegistrations()
{
    QFETCH(QString, typed);
    db::Connection &c = m_database->connection();
    for (const char *table : {"MAS_BUZAI", "MAS_SIAGE01", "MAS_SIAGE02", "LOOK_MEMO"})
        test::exec(c, u"delete from "_qs + QLatin1String(table));
    test::insertMaterials(c, {{1, 1, 1, ordinary, ordinary, u"式"_qs, 100, 200}});
    test::exec(c,
               u"insert into MAS_SIAGE01 (CNT, BUI, BANGOU, NAME_01, NAME_02, TAN) "
               "values (1, 1, 1, :N, :N, '式')"_qs,
               {{u"N"_qs, ordinary}});
    test::exec(c,
               u"insert into LOOK_MEMO (CD, CNT, NAME) values (1, 1, :N)"_qs,
               {{u"N"_qs, ordinary}});
    const QStringList before = test::materialRows(c);
    test::ScriptedMessages messages;
    Masters masters(c, messages);
    const auto noDatabaseError = [&] {
        for (const QString &shown : messages.shown)
            QVERIFY2(shown == registeredMessage() || shown == u"名称を入力して下さい。"_qs,
                     qPrintable(shown));
        messages.shown.clear();
    };

    // 部材簡単登録: every text of the form.
    MaterialForm form;
    form.bl = 2;
    form.bm = 1;
    form.name01 = form.name02 = form.tani = form.name03 = form.bCd = typed;
    const std::optional<qint64> material = masters.registerMaterial(form, u"PC-HOSTILE"_qs, now);
    noDatabaseError();
    QCOMPARE(bool(material), !typed.isEmpty());
    const auto materials = masters.materials(WorkTypeCode{2, 1});
    QVERIFY(materials);
    QCOMPARE(materials->size(), size_t(material ? 1 : 0));
    if (material) {
        const Material &m = materials->front();
        for (const QString *stored : {&m.name01, &m.name02, &m.tani, &m.name03, &m.bCd})
            QVERIFY2(stored->isEmpty() ? typed.trimmed().isEmpty() || typed.isEmpty()
                                       : keptOrCut(*stored, typed),
                     qPrintable(printable(*stored)));
    }

    // 複合単価マスター登録: the form and a component holding the text.
    CompositeForm composite{1, typed, typed, typed, 100, 200};
    CompositeComponent component;
    component.name01 = component.name02 = component.tan = typed;
    component.factor = factorScale;
    component.kin01 = component.kin03 = 100;
    component.kin02 = component.kin04 = 200;
    const std::optional<qint64> head = masters.registerComposite(composite, {component});
    noDatabaseError();
    if (head) {
        const auto stored = masters.composite(1, *head);
        QVERIFY(stored);
        QVERIFY(keptOrCut(stored->head.name01.value_or(QString()), typed.trimmed()));
        QCOMPARE(stored->components.size(), size_t(1));
        QVERIFY(keptOrCut(stored->components[0].name01.value_or(QString()), typed));
    }
    // The composite picker's search: the key as typed, never a wildcard.
    if (!typed.trimmed().isEmpty()) {
        const auto heads = masters.composites({0, typed, {}, CompositeOrder::Default});
        QVERIFY(heads);
        for (const CompositeHead &h : *heads)
            QVERIFY2(h.name01 != ordinary, qPrintable(printable(typed)));
    }

    // 部材転送: a sheet row holding the text as far as the sheet's columns hold it, added to the
    // work type 2-2.
    TransferRow row;
    row.name01 = row.name02 = tools::cutToWidth(typed, tools::nameWidth);
    row.name03 = tools::cutToWidth(typed, tools::remarkWidth);
    row.tan = tools::cutToWidth(typed, unitWidth);
    row.bCd = tools::firstCharacters(typed, 20);
    row.kin01 = 100;
    row.kin02 = 200;
    QVERIFY(masters.transferMaterials({row}, 202, TransferMode::Add, u"PC-HOSTILE"_qs, now));
    noDatabaseError();
    const auto transferred = masters.materials(WorkTypeCode{2, 2});
    QVERIFY(transferred && transferred->size() == 1);
    QVERIFY(keptOrCut(transferred->front().name01, typed));

    // Nothing else of the master changed.
    const QStringList after = test::materialRows(c);
    QCOMPARE(after.first(), before.first());

    // メモ: a phrase added, and the ordinary phrase edited to the text.
    MemoBook memos(c, messages);
    QVERIFY(memos.open(1));
    if (memos.addPhrase(typed))
        QVERIFY(std::any_of(memos.rows().begin(), memos.rows().end(), [&](const MemoRow &r) {
            return r.name && r.name != ordinary && keptOrCut(*r.name, typed);
        }));
    noDatabaseError();
    MemoRow edited = memos.rows().front();
    edited.name = typed;
    QVERIFY(memos.writeRow(0, edited));
    noDatabaseError();
    QVERIFY(memos.open(1));
    const auto &phrases = memos.rows();
    QVERIFY(std::all_of(phrases.begin(),
                        phrases.end(),
                        [&](const MemoRow &r) {
                            return r.name && r.name != ordinary && keptOrCut(*r.name, typed);
                        })
            || typed.isEmpty());
}

QTEST_GUILESS_MAIN(HostileMastersTest)
#include "hostilemasterstest.moc"
