#include "materialregistration.h"

#include "worktypes.h"

#include "tools/columntext.h"
#include "tools/japanesetext.h"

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

// Moves BUZAI_ID on to at least `target`. A sequence takes no part in the transaction, so it
// is moved by an increment, never set back: numbers handed out meanwhile stay unique.
void advanceGenerator(db::Transaction &tx, qint64 target)
{
    const qint64 current = tx.queryOne(QStringLiteral("select gen_id(BUZAI_ID,0) as N "
                                                      "from rdb$database"))
                                   .int64(QStringLiteral("N"))
                                   .value_or(0);
    if (current < target)
        tx.queryOne(QStringLiteral("select gen_id(BUZAI_ID,cast(:STEP as bigint)) as N "
                                   "from rdb$database"),
                    {{QStringLiteral("STEP"), target - current}});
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
    const auto found = tx.query(QStringLiteral("select BS_KUBUN FROM MAS_BUZAI WHERE ")
                                        + buzaiMatch(t, findParams),
                                findParams);
    qint64 number = 0;
    if (!found.empty()) {
        number = found.front().int64(QStringLiteral("BS_KUBUN")).value_or(0);
        QString sql = QStringLiteral("UPDATE MAS_BUZAI Set BL_kubun=:BL_kubun,BM_kubun=:BM_kubun");
        db::Params params
                = {{QStringLiteral("BL_kubun"), form.bl}, {QStringLiteral("BM_kubun"), form.bm}};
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
        // NAME01 and NAME02 are the match itself: setting them would change nothing.
        sql += QStringLiteral(" where ") + buzaiMatch(t, params);
        tx.exec(sql, params);
    } else {
        const bool typed = form.number && *form.number != 0;
        if (typed && *form.number >= 1)
            advanceGenerator(tx, *form.number + 999);
        const QString numberValue
                = typed ? QStringLiteral(":BS_KUBUN") : QStringLiteral("GEN_ID(BUZAI_ID,1)");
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
        if (typed)
            params.emplace_back(QStringLiteral("BS_KUBUN"), *form.number);
        number = tx.execReturning(
                           QStringLiteral("INSERT INTO MAS_BUZAI "
                                          "(BL_kubun,BM_kubun,BS_KUBUN,NAME01,NAME02,KETA,TANI,"
                                          "KU_KAMOKU,KIN_01,KIN_02,KIN_06,NAME03,e_date02,PC_NAME,"
                                          "B_CD,S_CD) "
                                          "values "
                                          "(:BL_kubun,:BM_kubun,%1,:NAME01,:NAME02,:KETA,:TANI,"
                                          ":KU_KAMOKU,:KIN_01,:KIN_02,:KIN_06,:NAME03,:e_date02,"
                                          ":PC_NAME,:B_CD,:S_CD) "
                                          "returning BS_KUBUN")
                                   .arg(numberValue),
                           params)
                         .int64(QStringLiteral("BS_KUBUN"))
                         .value_or(0);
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
    // Empty texts count as none in the match.
    tx.exec(QStringLiteral("UPDATE MAS_BUZAI set NAME01=null where NAME01=''"));
    tx.exec(QStringLiteral("UPDATE MAS_BUZAI set NAME02=null where NAME02=''"));
    tx.exec(QStringLiteral("UPDATE MAS_BUZAI set TANI=null where TANI=''"));
    const qint64 highest = tx.queryOne(QStringLiteral("select max(BS_KUBUN) as BS_KUBUN "
                                                      "from MAS_BUZAI "
                                                      "where BL_KUBUN=:L and BM_KUBUN=:M"),
                                       target)
                                   .int64(QStringLiteral("BS_KUBUN"))
                                   .value_or(0);
    db::Statement insert = tx.prepare(
            QStringLiteral("INSERT INTO MAS_BUZAI "
                           "(BL_kubun,BM_kubun,BS_KUBUN,NAME01,NAME02,TANI,KU_KAMOKU,KIN_01,KIN_02,"
                           "KIN_05,NAME03,e_date02,e_date04,PC_NAME,B_CD) "
                           "values "
                           "(:BL_kubun,:BM_kubun,:BS_KUBUN,:NAME01,:NAME02,:TANI,:KU_KAMOKU,"
                           ":KIN_01,:KIN_02,:KIN_05,:NAME03,:e_date02,:e_date04,:PC_NAME,:B_CD)"));
    const int total = int(rows.size());
    for (int k = 1; k <= total; ++k) {
        const TransferRow &row = rows[size_t(k - 1)];
        const Triple t{
                db::textOrNull(row.name01), db::textOrNull(row.name02), db::textOrNull(row.tan)};
        db::Params deleteParams;
        tx.exec(QStringLiteral("delete from MAS_BUZAI where ") + buzaiMatch(t, deleteParams),
                deleteParams);
        insert.clearBindings();
        insert.bind({{QStringLiteral("BL_kubun"), l},
                     {QStringLiteral("BM_kubun"), m},
                     {QStringLiteral("BS_KUBUN"), mode == TransferMode::Replace ? k : highest + k},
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
        db::Params params = {{QStringLiteral("KIN_01"), yen(row.kin01)},
                             {QStringLiteral("KIN_02"), yen(row.kin02)},
                             {QStringLiteral("KAMOKU"), row.kamoku},
                             {QStringLiteral("KOUSYU"), kousyuCode(l, m)}};
        tx.exec(QStringLiteral("UPDATE MAS_SIAGE02 set KIN_01=:KIN_01,KIN_02=:KIN_02,"
                               "KAMOKU=:KAMOKU,KOUSYU=:KOUSYU where KOUSYU is not null and ")
                        + siageMatch(t, params, true),
                params);
        if (progress)
            progress(k, total);
    }
}

} // namespace vela::masters
