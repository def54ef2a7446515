/*
 * Reads and writes composite masters: heads in MAS_SIAGE01 and their components in MAS_SIAGE02,
 * both keyed by part (BUI) and number (BANGOU), with part names in MAS_BUI. In memory, amounts are
 * whole yen and factors are fixed-point qint64 at factorScale, converted to and from the float
 * columns only at binding and reading. registerComposite, registerFactors and saveComposite each
 * write the components through insertComponents and then call sumIntoHead, so the head totals
 * equal the component sums. New heads are numbered by insertNumberedHead, which retries once on a
 * unique-key clash. All work runs in the caller's Transaction.
 */
#include "composites.h"

#include "db/dberror.h"
#include "db/likepattern.h"
#include "db/uniquekey.h"
#include "tools/japanesetext.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace vela::masters {

namespace {

// Products of two scaled values stay exact before they are divided.
__extension__ typedef __int128 Wide;

// The unit column of the composite tables holds six characters.
constexpr int unitLength = 6;

// llround takes a float column to the nearest whole yen, half away from zero, so 1234.5 becomes
// 1235; a null column stays null.
std::optional<qint64> wholeYen(std::optional<double> value)
{
    if (!value)
        return std::nullopt;
    return qint64(std::llround(*value));
}

// Turns a TAN_SUU float into factor units by rounding value × factorScale, the inverse of the
// division in asReal.
std::optional<qint64> factorUnits(std::optional<double> value)
{
    if (!value)
        return std::nullopt;
    return qint64(std::llround(*value * double(factorScale)));
}

// The float columns take whole yen and factors as they are: both are exact in a double.
db::Value asReal(std::optional<qint64> value, qint64 scale = 1)
{
    if (!value)
        return {};
    // With a scale other than 1, the units are divided back into a plain factor, as TAN_SUU is
    // bound with factorScale.
    return scale == 1 ? db::Value(double(*value)) : db::Value(double(*value) / double(scale));
}

bool hasText(const std::optional<QString> &text)
{
    // Whitespace-only text counts as no text, which is how isKept drops blank component lines.
    return text && !text->trimmed().isEmpty();
}

CompositeHead headFromRow(const db::Row &row)
{
    // A null BUI or BANGOU reads as 0, and the float totals are rounded to whole yen.
    return {row.int64(QStringLiteral("BUI")).value_or(0),
            row.int64(QStringLiteral("BANGOU")).value_or(0),
            row.text(QStringLiteral("NAME_01")),
            row.text(QStringLiteral("NAME_02")),
            row.text(QStringLiteral("TAN")),
            wholeYen(row.real(QStringLiteral("KIN_01"))),
            wholeYen(row.real(QStringLiteral("KIN_02")))};
}

ComponentSource sourceFromRow(const db::Row &row)
{
    return {row.int64(QStringLiteral("BL_KUBUN")),
            row.int64(QStringLiteral("BM_KUBUN")),
            row.int64(QStringLiteral("BS_KUBUN")),
            row.int64(QStringLiteral("KETA")),
            row.int64(QStringLiteral("T_CD_2")),
            row.int64(QStringLiteral("KOUSYU")),
            row.text(QStringLiteral("NAME_03")),
            row.real(QStringLiteral("WHSUU")),
            row.real(QStringLiteral("WHROS"))};
}

// quantity × price at factorScale, in whole yen truncated toward zero.
std::optional<qint64> perUnitAmount(std::optional<qint64> factor, std::optional<qint64> price)
{
    if (!factor || !price)
        return std::nullopt;
    // The product is held in 128 bits so it cannot overflow before the division, which truncates
    // toward zero: a factor of 2.5·factorScale units times 3 yen gives 7, the 7.5 cut down.
    return qint64((Wide(*factor) * *price) / factorScale);
}

// The name and specification conditions of a head: an empty text matches only null.
QString sameNameCondition(const std::optional<QString> &name01,
                          const std::optional<QString> &name02,
                          db::Params &params)
{
    // Appends conditions to the caller's SQL and values to the caller's params, so the text is
    // only valid with that params list. A null name is tested with "is null", because "=" against
    // NULL never matches.
    QString sql;
    if (name01) {
        sql += QStringLiteral(" and NAME_01=:NAME_01");
        params.emplace_back(QStringLiteral("NAME_01"), *name01);
    } else {
        sql += QStringLiteral(" and NAME_01 is null");
    }
    if (name02) {
        sql += QStringLiteral(" and NAME_02=:NAME_02");
        params.emplace_back(QStringLiteral("NAME_02"), *name02);
    } else {
        sql += QStringLiteral(" and NAME_02 is null");
    }
    return sql;
}

db::Params headKey(qint64 bui, qint64 bangou)
{
    return {{QStringLiteral("BUI"), bui}, {QStringLiteral("BANGOU"), bangou}};
}

void insertComponents(db::Transaction &tx,
                      qint64 bui,
                      qint64 bangou,
                      const std::vector<CompositeComponent> &components)
{
    // The statement is prepared once and re-bound for each component.
    db::Statement insert = tx.prepare(
            QStringLiteral("Insert into MAS_siage02"
                           "(CNT,"
                           "BUI,BANGOU,KAMOKU,"
                           "NAME_01,NAME_02,KIN_01,KIN_02,KIN_03,KIN_04,TAN_SUU,TAN,"
                           "BL_KUBUN,BM_KUBUN,BS_KUBUN,KETA,T_CD_2,KOUSYU,NAME_03,WHSUU,WHROS)"
                           "Values"
                           "(:CNT,"
                           ":BUI,:BANGOU,:KAMOKU,"
                           ":NAME_01,:NAME_02,:KIN_01,:KIN_02,:KIN_03,:KIN_04,:TAN_SUU,:TAN,"
                           ":BL_KUBUN,:BM_KUBUN,:BS_KUBUN,:KETA,:T_CD_2,:KOUSYU,:NAME_03,:WHSUU,"
                           ":WHROS)"));
    // CNT renumbers the kept components 1, 2, 3… in vector order, so blank lines leave no gap;
    // selectComponents reads them back by CNT.
    qint64 cnt = 0;
    for (const CompositeComponent &c : components) {
        // Lines with neither name nor specification are not stored; sumComponents skips the same
        // lines.
        if (!isKept(c))
            continue;
        // Names are shortened by display width through tools::cutToWidth, and null stays null.
        const auto cut = [](const std::optional<QString> &text, int width) {
            return text ? std::optional(tools::cutToWidth(*text, width)) : std::nullopt;
        };
        insert.bind({{QStringLiteral("CNT"), ++cnt},
                     {QStringLiteral("BUI"), bui},
                     {QStringLiteral("BANGOU"), bangou},
                     {QStringLiteral("KAMOKU"), c.kamoku},
                     {QStringLiteral("NAME_01"), cut(c.name01, tools::nameWidth)},
                     {QStringLiteral("NAME_02"), cut(c.name02, tools::nameWidth)},
                     {QStringLiteral("KIN_01"), asReal(c.kin01)},
                     {QStringLiteral("KIN_02"), asReal(c.kin02)},
                     {QStringLiteral("KIN_03"), asReal(c.kin03)},
                     {QStringLiteral("KIN_04"), asReal(c.kin04)},
                     {QStringLiteral("TAN_SUU"), asReal(c.factor, factorScale)},
                     {QStringLiteral("TAN"),
                      c.tan ? std::optional(c.tan->left(unitLength)) : std::nullopt},
                     {QStringLiteral("BL_KUBUN"), c.source.blKubun},
                     {QStringLiteral("BM_KUBUN"), c.source.bmKubun},
                     {QStringLiteral("BS_KUBUN"), c.source.bsKubun},
                     {QStringLiteral("KETA"), c.source.keta},
                     {QStringLiteral("T_CD_2"), c.source.tCd2},
                     {QStringLiteral("KOUSYU"), c.source.kousyu},
                     {QStringLiteral("NAME_03"), cut(c.source.name03, tools::nameWidth)},
                     {QStringLiteral("WHSUU"), c.source.whsuu},
                     {QStringLiteral("WHROS"), c.source.whros}});
        insert.execute();
    }
}

// The head made equal to its components: cost = Σ KIN_03, price = Σ KIN_04 (0 without any).
void sumIntoHead(db::Transaction &tx, qint64 bui, qint64 bangou)
{
    // The sums are cast to NUMERIC(18,0) so they arrive as integers rather than floats. With no
    // components SUM is null, and value_or gives 0.
    const db::Row sums = tx.queryOne(
            QStringLiteral("Select CAST(SUM(KIN_04) AS NUMERIC(18, 0)) AS KIN_04,"
                           "CAST(SUM(KIN_03) AS NUMERIC(18, 0)) AS KIN_03 from MAS_siage02 "
                           "where BUI=:BUI and BANGOU=:BANGOU"),
            headKey(bui, bangou));
    // KIN_01 takes the KIN_03 cost sum and KIN_02 the KIN_04 price sum, overwriting whatever
    // totals the head was inserted or updated with.
    db::Params params = headKey(bui, bangou);
    params.emplace_back(QStringLiteral("KIN_01"),
                        double(sums.int64(QStringLiteral("KIN_03")).value_or(0)));
    params.emplace_back(QStringLiteral("KIN_02"),
                        double(sums.int64(QStringLiteral("KIN_04")).value_or(0)));
    tx.exec(QStringLiteral("UPDATE MAS_siage01 set KIN_01=:KIN_01,KIN_02=:KIN_02 "
                           "where BUI=:BUI and BANGOU=:BANGOU"),
            params);
}

// The number and the display place after the part's highest (1 in an empty part).
std::pair<qint64, qint64> nextInPart(db::Transaction &tx, qint64 bui)
{
    // MAX over an empty part still yields one row, of nulls, so queryOne holds and value_or(0) + 1
    // gives 1 for both number and place.
    const db::Row max = tx.queryOne(QStringLiteral("Select max(BANGOU) as BANGOU,max(CNT) as "
                                                   "CNT from MAS_SIAGE01 where BUI=:BUI"),
                                    {{QStringLiteral("BUI"), bui}});
    return {max.int64(QStringLiteral("BANGOU")).value_or(0) + 1,
            max.int64(QStringLiteral("CNT")).value_or(0) + 1};
}

void insertHead(db::Transaction &tx, qint64 cnt, const CompositeHead &head);

// A new head under the next number of its part. Another workstation may store the same number
// meanwhile: the unique key refuses the second, which is numbered once more.
qint64 insertNumberedHead(db::Transaction &tx, CompositeHead head)
{
    // On the first unique-key refusal the loop takes a fresh maximum and tries again; any other
    // error, or a second refusal, goes to the caller. Example: two workstations both read max 7
    // and insert 8; the loser retries with 9.
    for (int attempt = 0;; ++attempt) {
        const auto [bangou, cnt] = nextInPart(tx, head.bui);
        head.bangou = bangou;
        try {
            insertHead(tx, cnt, head);
            return bangou;
        } catch (const db::DbError &e) {
            if (!db::isUniqueKeyViolation(e) || attempt > 0)
                throw;
        }
    }
}

void insertHead(db::Transaction &tx, qint64 cnt, const CompositeHead &head)
{
    // CNT is passed separately because insertNumberedHead takes it from nextInPart, while
    // registerComposite reuses the replaced head's place.
    tx.exec(QStringLiteral("Insert into MAS_siage01"
                           "(CNT,"
                           "BUI,BANGOU,"
                           "NAME_01,NAME_02,KIN_01,KIN_02,TAN)"
                           "Values"
                           "(:CNT,"
                           ":BUI,:BANGOU,"
                           ":NAME_01,:NAME_02,:KIN_01,:KIN_02,:TAN)"),
            {{QStringLiteral("CNT"), cnt},
             {QStringLiteral("BUI"), head.bui},
             {QStringLiteral("BANGOU"), head.bangou},
             {QStringLiteral("NAME_01"), head.name01},
             {QStringLiteral("NAME_02"), head.name02},
             {QStringLiteral("KIN_01"), asReal(head.kin01)},
             {QStringLiteral("KIN_02"), asReal(head.kin02)},
             {QStringLiteral("TAN"), head.tan}});
}

// The fixed ORDER BY fragments of the picker's column titles.
QString orderColumn(CompositeOrder order)
{
    // Each fragment ends in a comma because searchComposites puts it between "BUI," and
    // "NAME_01,NAME_02,BANGOU".
    switch (order) {
    case CompositeOrder::Name01:
        return QStringLiteral("NAME_01,");
    case CompositeOrder::Name02:
        return QStringLiteral("NAME_02,");
    case CompositeOrder::Tan:
        return QStringLiteral("TAN,");
    case CompositeOrder::Kin02:
        return QStringLiteral("KIN_02,");
    case CompositeOrder::Kin01:
        return QStringLiteral("KIN_01,");
    case CompositeOrder::Bangou:
        return QStringLiteral("BANGOU,");
    case CompositeOrder::Bui: // the part leads every order
    case CompositeOrder::Default:
        break;
    }
    // Bui and Default add nothing, giving "order by BUI,NAME_01,NAME_02,BANGOU".
    return {};
}

} // namespace

std::vector<Part> selectParts(db::Transaction &tx)
{
    std::vector<Part> parts;
    // Parts are listed in CNT order, and a null BUI reads as 0.
    tx.forEachRow(QStringLiteral("select * from MAS_BUI order by CNT"), {}, [&](const db::Row &r) {
        parts.push_back({r.int64(QStringLiteral("BUI")).value_or(0),
                         r.textOrEmpty(QStringLiteral("NAME_01"))});
    });
    return parts;
}

std::optional<QString> partName(db::Transaction &tx, qint64 bui)
{
    const auto row = tx.queryOptional(QStringLiteral("select first 1 NAME_01 from MAS_BUI "
                                                     "where BUI=:BUI"),
                                      {{QStringLiteral("BUI"), bui}});
    // Returns null only when no part row has that BUI; a part with a null name gives empty text,
    // which saveComposite still accepts as an existing part.
    if (!row)
        return std::nullopt;
    return row->textOrEmpty(QStringLiteral("NAME_01"));
}

std::vector<CompositeHead> searchComposites(db::Transaction &tx, const CompositeSearch &search)
{
    QString sql = QStringLiteral(
            "select * from MAS_SIAGE01 where (NAME_01 is not null or NAME_02 is not null)");
    db::Params params;
    // A part of 0 searches every part.
    if (search.bui != 0) {
        sql += QStringLiteral(" and BUI=:BUI");
        params.emplace_back(QStringLiteral("BUI"), search.bui);
    }
    int n = 0;
    // Each non-empty key, trimmed, must appear in its half-width or its full-width form in either
    // name column, and the conditions for the two keys are ANDed.
    for (const QString &typed : {search.key1, search.key2}) {
        const QString key = typed.trimmed();
        if (key.isEmpty())
            continue;
        // n counts only the keys in use, so the parameters are H1/F1, then H2/F2, with no gap when
        // the first key is blank.
        ++n;
        const QString half = QStringLiteral("H%1").arg(n);
        const QString full = QStringLiteral("F%1").arg(n);
        params.emplace_back(half, db::likeContains(tools::toHalfWidth(key)));
        params.emplace_back(full, db::likeContains(tools::toFullWidth(key)));
        sql += QStringLiteral(" and (NAME_01 like %1 %3 or NAME_01 like %2 %3 "
                              "or NAME_02 like %1 %3 or NAME_02 like %2 %3)")
                       .arg(db::likeParameter(half), db::likeParameter(full), db::likeEscape);
    }
    sql += QStringLiteral(" order by BUI,") + orderColumn(search.order)
           + QStringLiteral("NAME_01,NAME_02,BANGOU");
    std::vector<CompositeHead> heads;
    tx.forEachRow(sql, params, [&](const db::Row &row) { heads.push_back(headFromRow(row)); });
    return heads;
}

std::vector<CompositeComponent> selectComponents(db::Transaction &tx, qint64 bui, qint64 bangou)
{
    std::vector<CompositeComponent> components;
    // Components come in stored CNT order; TAN_SUU becomes factor units and the four amounts
    // become whole yen.
    tx.forEachRow(QStringLiteral("select * from MAS_SIAGE02 where BUI=:BUI "
                                 "and BANGOU=:BANGOU "
                                 "order by CNT"),
                  headKey(bui, bangou),
                  [&](const db::Row &row) {
                      components.push_back({row.int64(QStringLiteral("KAMOKU")),
                                            row.text(QStringLiteral("NAME_01")),
                                            row.text(QStringLiteral("NAME_02")),
                                            row.text(QStringLiteral("TAN")),
                                            factorUnits(row.real(QStringLiteral("TAN_SUU"))),
                                            wholeYen(row.real(QStringLiteral("KIN_01"))),
                                            wholeYen(row.real(QStringLiteral("KIN_02"))),
                                            wholeYen(row.real(QStringLiteral("KIN_03"))),
                                            wholeYen(row.real(QStringLiteral("KIN_04"))),
                                            sourceFromRow(row)});
                  });
    return components;
}

std::optional<Composite> selectComposite(db::Transaction &tx, qint64 bui, qint64 bangou)
{
    const auto head = tx.queryOptional(QStringLiteral("select first 1 * from MAS_SIAGE01 "
                                                      "where BUI=:BUI and BANGOU=:BANGOU"),
                                       headKey(bui, bangou));
    // No head means no composite, even if components remain under that key.
    if (!head)
        return std::nullopt;
    return Composite{headFromRow(*head), selectComponents(tx, bui, bangou)};
}

CompositePick compositePick(std::vector<CompositeHead> taken)
{
    CompositePick pick;
    // One taken head gives its key, several give severalPicked in both fields, and none leaves
    // CompositePick's defaults; the heads travel along in every case.
    if (taken.size() == 1) {
        pick.bui = taken.front().bui;
        pick.bangou = taken.front().bangou;
    } else if (taken.size() > 1) {
        pick.bui = CompositePick::severalPicked;
        pick.bangou = CompositePick::severalPicked;
    }
    pick.heads = std::move(taken);
    return pick;
}

CompositeComponent componentOf(const ChildLine &child, std::optional<qint64> headQuantity)
{
    // The child's quantity is spread over the head's quantity. A null or zero head quantity
    // divides by factorScale itself, so the factor equals mKazu unchanged.
    const qint64 per = headQuantity.value_or(0) != 0 ? *headQuantity : factorScale;
    std::optional<qint64> factor;
    if (child.mKazu) {
        // Half away from zero at the fourth decimal.
        const Wide scaled = Wide(*child.mKazu) * factorScale * 2;
        const Wide q = scaled / per;
        factor = qint64((q + (q >= 0 ? 1 : -1)) / 2);
    }
    // Cost and price per head unit come from the rounded factor; the source fields stay empty.
    return {child.kamoku,
            child.name01,
            child.name02,
            child.tan,
            factor,
            child.kin01,
            child.kin02,
            perUnitAmount(factor, child.kin01),
            perUnitAmount(factor, child.kin02),
            {}};
}

std::optional<qint64> registerComposite(db::Transaction &tx,
                                        const CompositeForm &form,
                                        const std::vector<CompositeComponent> &components)
{
    // Names are trimmed, cut to display width and turned to null when empty before any query, so
    // the comparisons use the stored form.
    const std::optional<QString> name01
            = db::textOrNull(tools::cutToWidth(form.name01.trimmed(), tools::nameWidth));
    const std::optional<QString> name02
            = db::textOrNull(tools::cutToWidth(form.name02.trimmed(), tools::nameWidth));
    // Nothing is written without a name or specification, or without a part above 0.
    if ((!name01 && !name02) || form.bui <= 0)
        return std::nullopt;

    db::Params findParams = {{QStringLiteral("BUI"), form.bui}};
    const QString same = sameNameCondition(name01, name02, findParams);
    // The lowest-numbered head with the same names supplies the number and display place that the
    // new head takes over.
    const auto found = tx.queryOptional(
            QStringLiteral("Select first 1 BANGOU,CNT from MAS_SIAGE01 where BUI=:BUI") + same
                    + QStringLiteral(" order by BANGOU"),
            findParams);
    qint64 bangou = 0;
    qint64 cnt = 0;
    if (found) {
        bangou = found->int64(QStringLiteral("BANGOU")).value_or(0);
        cnt = found->int64(QStringLiteral("CNT")).value_or(0);
    }
    // The head replaced and every other head of the same name and specification in the part,
    // with their components, so that none is left without its head.
    tx.exec(QStringLiteral("Delete from MAS_SIAGE02 where BUI=:BUI and BANGOU in "
                           "(select BANGOU from MAS_SIAGE01 where BUI=:BUI")
                    + same + QStringLiteral(") or (BUI=:BUI and BANGOU=:BANGOU)"),
            [&] {
                // The component delete also needs BANGOU; when no head was found it is 0.
                db::Params p = findParams;
                p.emplace_back(QStringLiteral("BANGOU"), bangou);
                return p;
            }());
    // The heads go only after their components.
    tx.exec(QStringLiteral("Delete from MAS_SIAGE01 where BUI=:BUI") + same, findParams);
    tx.exec(QStringLiteral("Delete from MAS_SIAGE01 where BUI=:BUI and BANGOU=:BANGOU"),
            headKey(form.bui, bangou));
    // The head is written with the form's totals; sumIntoHead replaces them with the component
    // sums once the components are in.
    const CompositeHead head{form.bui,
                             bangou,
                             name01,
                             name02,
                             db::textOrNull(form.tan.trimmed().left(unitLength)),
                             form.kin01,
                             form.kin02};
    // A found head is re-inserted under its old number and place; otherwise a fresh number is
    // drawn.
    if (found)
        insertHead(tx, cnt, head);
    else
        bangou = insertNumberedHead(tx, head);
    insertComponents(tx, form.bui, bangou, components);
    sumIntoHead(tx, form.bui, bangou);
    return bangou;
}

QString compositeDeletedMessage()
{
    return QStringLiteral("この複合部材は他の端末で削除されています。\n変更は登録していません。");
}

QString factorQuestion(const QString &lineName)
{
    return lineName + QStringLiteral("\n\r　　　\n\r指定区分の歩掛マスターを登録しますか？");
}

bool registerFactors(db::Transaction &tx,
                     qint64 bui,
                     qint64 bangou,
                     const std::vector<CompositeComponent> &components,
                     base::Messages &messages)
{
    // Components are written only under an existing head.
    if (!tx.queryOptional(QStringLiteral("select first 1 BANGOU from MAS_SIAGE01 "
                                         "where BUI=:BUI and BANGOU=:BANGOU"),
                          headKey(bui, bangou))) {
        messages.notice(QStringLiteral("この行の仕上は仕上マスターにありません。"));
        return false;
    }
    // The existing components are replaced wholesale, then the head totals are redone.
    tx.exec(QStringLiteral("delete from MAS_siage02 where BUI=:BUI and BANGOU=:BANGOU"),
            headKey(bui, bangou));
    insertComponents(tx, bui, bangou, components);
    sumIntoHead(tx, bui, bangou);
    return true;
}

std::vector<CompositeHead> selectHeads(db::Transaction &tx, qint64 bui)
{
    std::vector<CompositeHead> heads;
    // Heads of a part come in display order, with the number breaking ties.
    tx.forEachRow(QStringLiteral("select * from MAS_SIAGE01 where BUI=:BUI order by CNT,BANGOU"),
                  {{QStringLiteral("BUI"), bui}},
                  [&](const db::Row &row) { heads.push_back(headFromRow(row)); });
    return heads;
}

void recalculate(CompositeComponent &component)
{
    // Recomputes per-unit cost and price from the factor with the same truncation used when a
    // component is made; a null factor or price gives null.
    component.kin03 = perUnitAmount(component.factor, component.kin01);
    component.kin04 = perUnitAmount(component.factor, component.kin02);
}

bool isKept(const CompositeComponent &component)
{
    return hasText(component.name01) || hasText(component.name02);
}

void sumComponents(Composite &composite)
{
    // Only kept components count, as only they are stored, so these totals agree with what
    // sumIntoHead writes; null amounts count as 0.
    qint64 cost = 0;
    qint64 price = 0;
    for (const CompositeComponent &c : composite.components)
        if (isKept(c)) {
            cost += c.kin03.value_or(0);
            price += c.kin04.value_or(0);
        }
    composite.head.kin01 = cost;
    composite.head.kin02 = price;
}

CompositeSave saveComposite(db::Transaction &tx,
                            const std::optional<Composite> &asSeen,
                            Composite edited,
                            base::Messages &messages)
{
    CompositeSave result;
    CompositeHead &head = edited.head;
    // Trims, cuts to width and turns empty to null, the cleaning registerComposite applies, so the
    // duplicate check compares stored forms.
    const auto cleaned = [](const std::optional<QString> &text, int width) {
        return db::textOrNull(text ? tools::cutToWidth(text->trimmed(), width) : QString());
    };
    head.name01 = cleaned(head.name01, tools::nameWidth);
    head.name02 = cleaned(head.name02, tools::nameWidth);
    head.tan = cleaned(head.tan, unitLength);
    if (asSeen) {
        // An existing composite stays in its part under its number.
        head.bui = asSeen->head.bui;
        head.bangou = asSeen->head.bangou;
        // The existing composite is re-read and compared with the copy the user edited. A deletion
        // or any change by another workstation stops the save, and result.stored carries the
        // current state back to the caller.
        result.stored = selectComposite(tx, head.bui, head.bangou);
        if (!result.stored) {
            messages.notice(compositeDeletedMessage());
            return result;
        }
        if (!(*result.stored == *asSeen)) {
            messages.notice(QStringLiteral("この複合部材はたった今、他の端末で変更されました。\n"
                                           "変更は登録していません。もう一度確かめてください。"));
            return result;
        }
    }
    // This is checked after the concurrency check, so a vanished composite is reported first.
    if (!head.name01 && !head.name02) {
        messages.notice(QStringLiteral("名称か摘要を入力して下さい。"));
        return result;
    }
    if (!partName(tx, head.bui)) {
        messages.notice(QStringLiteral("部位を選んで下さい。"));
        return result;
    }
    // A new composite compares against BANGOU 0, so every head with the same names counts as a
    // duplicate; an existing one leaves itself out.
    db::Params sameParams = {{QStringLiteral("BUI"), head.bui},
                             {QStringLiteral("BANGOU"), asSeen ? head.bangou : 0}};
    const QString same = sameNameCondition(head.name01, head.name02, sameParams);
    if (tx.queryOptional(QStringLiteral("select first 1 BANGOU from MAS_SIAGE01 "
                                        "where BUI=:BUI and BANGOU<>:BANGOU")
                                 + same,
                         sameParams)) {
        messages.notice(
                QStringLiteral("%1 %2 は既に登録されています。")
                        .arg(head.name01.value_or(QString()), head.name02.value_or(QString())));
        return result;
    }
    if (asSeen) {
        // It keeps its number and its place in the list.
        tx.exec(QStringLiteral("UPDATE MAS_siage01 set NAME_01=:NAME_01,NAME_02=:NAME_02,"
                               "TAN=:TAN where BUI=:BUI and BANGOU=:BANGOU"),
                {{QStringLiteral("NAME_01"), head.name01},
                 {QStringLiteral("NAME_02"), head.name02},
                 {QStringLiteral("TAN"), head.tan},
                 {QStringLiteral("BUI"), head.bui},
                 {QStringLiteral("BANGOU"), head.bangou}});
        tx.exec(QStringLiteral("Delete from MAS_SIAGE02 where BUI=:BUI and BANGOU=:BANGOU"),
                headKey(head.bui, head.bangou));
    } else {
        // A new head draws the next number, retrying once on a clash.
        head.bangou = insertNumberedHead(tx, head);
    }
    // Components go in once the head exists, and the totals follow.
    insertComponents(tx, head.bui, head.bangou, edited.components);
    sumIntoHead(tx, head.bui, head.bangou);
    result.saved = true;
    // The saved composite is read back so the caller shows what was stored, including the
    // renumbered CNT and the summed totals.
    result.stored = selectComposite(tx, head.bui, head.bangou);
    return result;
}

QStringList compositeUses(db::Transaction &tx, const CompositeHead &head)
{
    // A composite line of an estimate names its part and number.
    if (tx.queryOptional(QStringLiteral("select first 1 1 as X from DAT_MITUMORI_M "
                                        "where KAMOKU=777 and BM_KUBUN=:BUI and BS_KUBUN=:BANGOU"),
                         headKey(head.bui, head.bangou)))
        return {QStringLiteral("登録済みの見積で使われています。")};
    return {};
}

bool deleteComposite(db::Transaction &tx, const CompositeHead &head, base::Messages &messages)
{
    // A composite still used by an estimate is refused before anything is deleted.
    const QStringList uses = compositeUses(tx, head);
    if (!uses.isEmpty()) {
        messages.notice(QStringLiteral("削除できません。\n") + uses.join(u'\n'));
        return false;
    }
    tx.exec(QStringLiteral("Delete from MAS_SIAGE02 where BUI=:BUI and BANGOU=:BANGOU"),
            headKey(head.bui, head.bangou));
    // exec returns the count of deleted rows; anything but 1 means no head had that key, and false
    // is returned even though the component delete has already run in this transaction.
    if (tx.exec(QStringLiteral("Delete from MAS_SIAGE01 where BUI=:BUI and BANGOU=:BANGOU"),
                headKey(head.bui, head.bangou))
        != 1) {
        messages.notice(compositeDeletedMessage());
        return false;
    }
    return true;
}

} // namespace vela::masters
