#include "materialregistration.h"

#include "generators.h"

#include "worktypes.h"

#include "db/dberror.h"
#include "db/uniquekey.h"
#include "tools/columntext.h"
#include "tools/japanesetext.h"

#include <array>
#include <cmath>
#include <unordered_map>

namespace vela::masters {

namespace {

// The characters the remark (NAME03) and the material code (B_CD) of MAS_BUZAI hold.
constexpr int remarkLength = 60;
constexpr int codeLength = 20;
// Wider than every column of the match; the values are cut to the names' widths first.
constexpr int matchWidth = 100;

// One column of the triple match (name, specification, unit): an empty value matches only
// NULL; orEmpty lets it match an empty text as well. The value is declared wider than any of
// the columns: the server would otherwise take the column's width for it and fail on a unit
// longer than the components' unit column, where it should just match nothing.
QString matchColumn(const QString &column,
                    const std::optional<QString> &value,
                    db::Params &params,
                    bool orEmpty = false)
{
    if (!value)
        return orEmpty ? QStringLiteral("(%1 is null or %1='')").arg(column)
                       : column + QStringLiteral(" is null");
    const QString name = QStringLiteral("MATCH_") + column;
    params.emplace_back(name, *value);
    return QStringLiteral("%1=CAST(:%2 AS VARCHAR(%3))").arg(column, name).arg(matchWidth);
}

struct Triple
{
    std::optional<QString> name01, name02, unit;
};

QString buzaiMatch(const Triple &t, db::Params &params)
{
    return matchColumn(QStringLiteral("NAME01"), t.name01, params) + QStringLiteral(" and ")
           + matchColumn(QStringLiteral("NAME02"), t.name02, params) + QStringLiteral(" and ")
           + matchColumn(QStringLiteral("TANI"), t.unit, params);
}

QString siageMatch(const Triple &t, db::Params &params, bool orEmpty)
{
    return matchColumn(QStringLiteral("NAME_01"), t.name01, params, orEmpty)
           + QStringLiteral(" and ")
           + matchColumn(QStringLiteral("NAME_02"), t.name02, params, orEmpty)
           + QStringLiteral(" and ") + matchColumn(QStringLiteral("TAN"), t.unit, params, orEmpty);
}

// MAS_BUZAI keeps prices as floating-point whole yen.
db::Value yen(std::optional<qint64> amount)
{
    return amount ? db::Value(double(*amount)) : db::Value();
}

const QString materialGenerator = QStringLiteral("BUZAI_ID");

// The highest number any material holds.
qint64 highestStoredNumber(db::Transaction &tx)
{
    return tx.queryOne(QStringLiteral("select max(BS_KUBUN) as N from MAS_BUZAI"))
            .int64(QStringLiteral("N"))
            .value_or(0);
}

bool numberTaken(db::Transaction &tx, qint64 bl, qint64 bm, qint64 number)
{
    return tx
            .queryOptional(QStringLiteral("select first 1 1 as X from MAS_BUZAI where "
                                          "BL_KUBUN=:BL and BM_KUBUN=:BM and BS_KUBUN=:BS"),
                           {{QStringLiteral("BL"), bl},
                            {QStringLiteral("BM"), bm},
                            {QStringLiteral("BS"), number}})
            .has_value();
}

// The next number of BUZAI_ID that no material of the work type holds. The generator moves
// past every stored number first when it stands behind them (numbers typed, or stored by an
// older program).
qint64 nextNumber(db::Transaction &tx, qint64 bl, qint64 bm)
{
    for (;;) {
        advanceGenerator(tx, materialGenerator, highestStoredNumber(tx));
        const qint64 n = stepGenerator(tx, materialGenerator, 1);
        if (!numberTaken(tx, bl, bm, n))
            return n;
    }
}

// Appends ",COLUMN=:COLUMN" to an UPDATE's SET list with the value bound under the column's name.
auto setter(QString &sql, db::Params &params)
{
    return [&sql, &params](const char *column, const db::Value &value) {
        const QString c = QLatin1String(column);
        sql += QStringLiteral(",%1=:%1").arg(c);
        params.emplace_back(c, value);
    };
}

// The composite components of the registered material follow it.
void updateComponents(db::Transaction &tx, const MaterialForm &form, const Triple &t, qint64 number)
{
    QString sql = QStringLiteral("UPDATE MAS_SIAGE02 SET BS_kubun=:BS,BL_kubun=:BL,BM_kubun=:BM");
    db::Params params = {{QStringLiteral("BS"), number},
                         {QStringLiteral("BL"), form.bl},
                         {QStringLiteral("BM"), form.bm}};
    const auto set = setter(sql, params);
    if (form.keta)
        set("KETA", *form.keta);
    if (form.kin01)
        set("KIN_01", yen(form.kin01));
    if (form.kin02)
        set("KIN_02", yen(form.kin02));
    if (form.sCd)
        set("T_CD_2", *form.sCd);
    sql += QStringLiteral(" WHERE ") + siageMatch(t, params, false);
    tx.exec(sql, params);
}

} // namespace

QString registeredMessage()
{
    return QStringLiteral("登録しました。");
}

std::optional<qint64> registerMaterial(db::Transaction &tx,
                                       const MaterialForm &form,
                                       const QString &pcName,
                                       const QDateTime &now,
                                       base::Messages &messages)
{
    if (form.name01.isEmpty()) {
        messages.notice(QStringLiteral("名称を入力して下さい。"));
        return std::nullopt;
    }
    if (form.bl <= 0 || form.bm <= 0) {
        messages.notice(
                QStringLiteral("登録先の大区分・中区分を決めてから登録ボタンを押して下さい。"));
        return std::nullopt;
    }
    const Triple t{db::textOrNull(tools::cutToWidth(form.name01, tools::nameWidth)),
                   db::textOrNull(tools::cutToWidth(form.name02, tools::nameWidth)),
                   db::textOrNull(tools::cutToWidth(form.tani, unitWidth))};
    const QString remark = tools::firstCharacters(form.name03, remarkLength);
    const QString code = tools::firstCharacters(form.bCd, codeLength);

    db::Params findParams;
    const auto found = tx.queryOptional(
            QStringLiteral("select first 1 BL_KUBUN,BM_KUBUN,BS_KUBUN FROM MAS_BUZAI WHERE ")
                    + buzaiMatch(t, findParams) + QStringLiteral(" order by BS_KUBUN"),
            findParams);
    qint64 number = 0;
    if (found) {
        number = found->int64(QStringLiteral("BS_KUBUN")).value_or(0);
        const bool moves = found->int64(QStringLiteral("BL_KUBUN")) != form.bl
                           || found->int64(QStringLiteral("BM_KUBUN")) != form.bm;
        // Filed under another work type, it keeps its number unless that is taken there.
        if (moves && numberTaken(tx, form.bl, form.bm, number))
            number = nextNumber(tx, form.bl, form.bm);
        QString sql = QStringLiteral("UPDATE MAS_BUZAI Set BL_kubun=:BL_kubun,BM_kubun=:BM_kubun,"
                                     "BS_KUBUN=:BS_KUBUN");
        db::Params params = {{QStringLiteral("BL_kubun"), form.bl},
                             {QStringLiteral("BM_kubun"), form.bm},
                             {QStringLiteral("BS_KUBUN"), number}};
        const auto set = setter(sql, params);
        if (form.keta)
            set("KETA", *form.keta);
        if (form.kamoku)
            set("KU_KAMOKU", *form.kamoku);
        set("NAME03", db::textOrNull(remark));
        if (t.unit)
            set("TANI", *t.unit);
        if (form.kin01)
            set("KIN_01", yen(form.kin01));
        if (form.kin02)
            set("KIN_02", yen(form.kin02));
        if (form.kin06)
            set("KIN_06", yen(form.kin06));
        if (!code.isEmpty())
            set("B_CD", code);
        if (form.sCd)
            set("S_CD", *form.sCd);
        set("e_date02", now);
        set("PC_NAME", pcName);
        // by the key of the row found: that row alone
        sql += QStringLiteral(" where BL_KUBUN=:OLD_BL and BM_KUBUN=:OLD_BM and BS_KUBUN=:OLD_BS");
        params.emplace_back(QStringLiteral("OLD_BL"), found->value(QStringLiteral("BL_KUBUN")));
        params.emplace_back(QStringLiteral("OLD_BM"), found->value(QStringLiteral("BM_KUBUN")));
        params.emplace_back(QStringLiteral("OLD_BS"), found->value(QStringLiteral("BS_KUBUN")));
        if (tx.exec(sql, params) != 1) {
            messages.notice(QStringLiteral("この部材は他の端末で変更されました。"
                                           "もう一度登録してください。"));
            return std::nullopt;
        }
    } else {
        const bool typed = form.number && *form.number != 0;
        if (!typed) {
            number = nextNumber(tx, form.bl, form.bm);
        } else if (numberTaken(tx, form.bl, form.bm, *form.number)) {
            // A number typed (or carried over from the line, a copy of another material's) that
            // another material of the work type holds is not taken over.
            number = nextNumber(tx, form.bl, form.bm);
            messages.notice(
                    QStringLiteral("番号 %1 は他の部材が使っているため、番号 %2 で登録します。")
                            .arg(*form.number)
                            .arg(number));
        } else {
            number = *form.number;
            if (number >= 1)
                advanceGenerator(tx, materialGenerator, number + 999);
        }
        db::Params params = {{QStringLiteral("BL_kubun"), form.bl},
                             {QStringLiteral("BM_kubun"), form.bm},
                             {QStringLiteral("NAME01"), t.name01},
                             {QStringLiteral("NAME02"), t.name02},
                             {QStringLiteral("KETA"), form.keta},
                             {QStringLiteral("TANI"), t.unit},
                             {QStringLiteral("KU_KAMOKU"), form.kamoku},
                             {QStringLiteral("KIN_01"), yen(form.kin01)},
                             {QStringLiteral("KIN_02"), yen(form.kin02)},
                             {QStringLiteral("KIN_06"), yen(form.kin06)},
                             {QStringLiteral("NAME03"), db::textOrNull(remark)},
                             {QStringLiteral("e_date02"), now},
                             {QStringLiteral("PC_NAME"), pcName},
                             {QStringLiteral("B_CD"), db::textOrNull(code)},
                             {QStringLiteral("S_CD"), form.sCd}};
        const auto insert = [&] {
            db::Params withNumber = params;
            withNumber.emplace_back(QStringLiteral("BS_KUBUN"), number);
            tx.exec(QStringLiteral("INSERT INTO MAS_BUZAI "
                                   "(BL_kubun,BM_kubun,BS_KUBUN,NAME01,NAME02,KETA,TANI,"
                                   "KU_KAMOKU,KIN_01,KIN_02,KIN_06,NAME03,e_date02,PC_NAME,"
                                   "B_CD,S_CD) "
                                   "values "
                                   "(:BL_kubun,:BM_kubun,:BS_KUBUN,:NAME01,:NAME02,:KETA,:TANI,"
                                   ":KU_KAMOKU,:KIN_01,:KIN_02,:KIN_06,:NAME03,:e_date02,"
                                   ":PC_NAME,:B_CD,:S_CD)"),
                    withNumber);
        };
        try {
            insert();
        } catch (const db::DbError &e) {
            // another workstation stored the number since it was checked: the next one, once
            if (!db::isUniqueKeyViolation(e))
                throw;
            number = nextNumber(tx, form.bl, form.bm);
            insert();
        }
    }
    updateComponents(tx, form, t, number);
    return number;
}

bool confirmTransfer(base::Messages &messages,
                     TransferMode mode,
                     qint64 kousyu,
                     const QString &name)
{
    if (!messages.ask(QStringLiteral("表示中の部材を全て追加登録しますか？")))
        return false;
    if (mode == TransferMode::Replace
        && !messages.ask(QStringLiteral("表示中の部材を全て入替登録しますか？")))
        return false;
    if (kousyu <= 0 || name.isEmpty()) {
        messages.notice(QStringLiteral("正しい工種区分をセットしてください。？"));
        return false;
    }
    return true;
}

namespace {

// A name, specification or unit as the match compares it: an empty text is none, and trailing
// spaces count for nothing (as the database compares texts).
QString matchKey(const std::optional<QString> &text)
{
    if (!text)
        return {};
    QString t = *text;
    while (t.endsWith(u' '))
        t.chop(1);
    return t;
}

QString tripleKey(const std::optional<QString> &a,
                  const std::optional<QString> &b,
                  const std::optional<QString> &c)
{
    return matchKey(a) + QChar(0) + matchKey(b) + QChar(0) + matchKey(c);
}

// A numeric value of a floating-point price column, for comparing with what would be written.
std::optional<qint64> storedYen(const db::Row &row, const QString &column)
{
    const std::optional<double> v = row.real(column);
    if (!v)
        return std::nullopt;
    return qint64(std::llround(*v));
}

} // namespace

void transferMaterials(db::Transaction &tx,
                       const std::vector<TransferRow> &rows,
                       qint64 kousyu,
                       TransferMode mode,
                       const QString &pcName,
                       const QDateTime &now,
                       const std::function<void(int, int)> &progress)
{
    const qint64 l = largeOf(kousyu);
    const qint64 m = middleOf(kousyu);
    const db::Params target = {{QStringLiteral("L"), l}, {QStringLiteral("M"), m}};
    if (mode == TransferMode::Replace)
        tx.exec(QStringLiteral("DELETE FROM MAS_BUZAI where BL_KUBUN=:L and BM_KUBUN=:M"), target);

    // The master is read once and matched here: the materials of the transferred names are
    // replaced by key, and no other row is written (or locked against other workstations).
    std::unordered_map<QString, std::vector<std::array<qint64, 3>>> stored;
    qint64 highestNumber = 0;
    tx.forEachRow(QStringLiteral("select BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,TANI "
                                 "from MAS_BUZAI"),
                  {},
                  [&](const db::Row &row) {
                      const qint64 bs = row.int64(QStringLiteral("BS_KUBUN")).value_or(0);
                      highestNumber = std::max(highestNumber, bs);
                      stored[tripleKey(row.text(QStringLiteral("NAME01")),
                                       row.text(QStringLiteral("NAME02")),
                                       row.text(QStringLiteral("TANI")))]
                              .push_back({row.int64(QStringLiteral("BL_KUBUN")).value_or(0),
                                          row.int64(QStringLiteral("BM_KUBUN")).value_or(0),
                                          bs});
                  });
    // In add mode the rows take their numbers from BUZAI_ID, all at once, after every number
    // stored: the same numbering as every other way a material is added. Replace mode numbers
    // the emptied work type 1, 2, … in sheet order.
    const qint64 total = qint64(rows.size());
    qint64 first = 1;
    if (mode == TransferMode::Add && total > 0) {
        advanceGenerator(tx, materialGenerator, highestNumber);
        first = stepGenerator(tx, materialGenerator, total) - total + 1;
    }

    struct Component
    {
        db::Params key;
        QString match;
        std::optional<qint64> kin01, kin02, kamoku, kousyu;
    };
    std::unordered_map<QString, std::vector<Component>> components;
    tx.forEachRow(QStringLiteral("select BUI,BANGOU,CNT,NAME_01,NAME_02,TAN,KIN_01,KIN_02,"
                                 "KAMOKU,KOUSYU from MAS_SIAGE02 where KOUSYU is not null"),
                  {},
                  [&](const db::Row &row) {
                      Component c;
                      c.key = {{QStringLiteral("BUI"), row.value(QStringLiteral("BUI"))},
                               {QStringLiteral("BANGOU"), row.value(QStringLiteral("BANGOU"))},
                               {QStringLiteral("CNT"), row.value(QStringLiteral("CNT"))}};
                      c.kin01 = storedYen(row, QStringLiteral("KIN_01"));
                      c.kin02 = storedYen(row, QStringLiteral("KIN_02"));
                      c.kamoku = row.int64(QStringLiteral("KAMOKU"));
                      c.kousyu = row.int64(QStringLiteral("KOUSYU"));
                      components[tripleKey(row.text(QStringLiteral("NAME_01")),
                                           row.text(QStringLiteral("NAME_02")),
                                           row.text(QStringLiteral("TAN")))]
                              .push_back(std::move(c));
                  });

    db::Statement remove = tx.prepare(QStringLiteral("delete from MAS_BUZAI where BL_KUBUN=:BL "
                                                     "and BM_KUBUN=:BM and BS_KUBUN=:BS"));
    db::Statement insert = tx.prepare(
            QStringLiteral("INSERT INTO MAS_BUZAI "
                           "(BL_kubun,BM_kubun,BS_KUBUN,NAME01,NAME02,TANI,KU_KAMOKU,KIN_01,KIN_02,"
                           "KIN_05,NAME03,e_date02,e_date04,PC_NAME,B_CD) "
                           "values "
                           "(:BL_kubun,:BM_kubun,:BS_KUBUN,:NAME01,:NAME02,:TANI,:KU_KAMOKU,"
                           ":KIN_01,:KIN_02,:KIN_05,:NAME03,:e_date02,:e_date04,:PC_NAME,:B_CD)"));
    // A component of the same name takes the material's prices, account and work type, written
    // only where one of them differs.
    for (qint64 k = 0; k < total; ++k) {
        const TransferRow &row = rows[size_t(k)];
        const Triple t{
                db::textOrNull(row.name01), db::textOrNull(row.name02), db::textOrNull(row.tan)};
        const QString key = tripleKey(t.name01, t.name02, t.unit);
        if (const auto found = stored.find(key); found != stored.end()) {
            for (const auto &[bl, bm, bs] : found->second) {
                remove.clearBindings();
                remove.bind({{QStringLiteral("BL"), bl},
                             {QStringLiteral("BM"), bm},
                             {QStringLiteral("BS"), bs}});
                remove.execute();
            }
            stored.erase(found);
        }
        insert.clearBindings();
        insert.bind({{QStringLiteral("BL_kubun"), l},
                     {QStringLiteral("BM_kubun"), m},
                     {QStringLiteral("BS_KUBUN"), first + k},
                     {QStringLiteral("NAME01"), t.name01},
                     {QStringLiteral("NAME02"), t.name02},
                     {QStringLiteral("TANI"), t.unit},
                     {QStringLiteral("KU_KAMOKU"), row.kamoku},
                     {QStringLiteral("KIN_01"), yen(row.kin01)},
                     {QStringLiteral("KIN_02"), yen(row.kin02)},
                     {QStringLiteral("NAME03"), db::textOrNull(row.name03)},
                     {QStringLiteral("e_date02"), now},
                     {QStringLiteral("PC_NAME"), pcName},
                     {QStringLiteral("B_CD"), db::textOrNull(row.bCd)}});
        insert.execute();
        if (const auto found = components.find(key); found != components.end())
            for (const Component &c : found->second) {
                const qint64 kousyuCodeNow = kousyuCode(l, m);
                if (c.kin01 == row.kin01 && c.kin02 == row.kin02 && c.kamoku == row.kamoku
                    && c.kousyu == kousyuCodeNow)
                    continue;
                db::Params params = c.key;
                params.emplace_back(QStringLiteral("KIN_01"), yen(row.kin01));
                params.emplace_back(QStringLiteral("KIN_02"), yen(row.kin02));
                params.emplace_back(QStringLiteral("KAMOKU"), row.kamoku);
                params.emplace_back(QStringLiteral("KOUSYU"), kousyuCodeNow);
                // a composite may number two components alike: the names are part of the key
                tx.exec(QStringLiteral("UPDATE MAS_SIAGE02 set KIN_01=:KIN_01,KIN_02=:KIN_02,"
                                       "KAMOKU=:KAMOKU,KOUSYU=:KOUSYU where BUI=:BUI and "
                                       "BANGOU=:BANGOU and CNT=:CNT and KOUSYU is not null and ")
                                + siageMatch(t, params, true),
                        params);
            }
        if (progress)
            progress(int(k + 1), int(total));
    }
}

} // namespace vela::masters
