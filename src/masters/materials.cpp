#include "materials.h"

#include "db/likepattern.h"
#include "tools/japanesetext.h"

#include <cmath>

namespace vela::masters {

namespace {

// MAS_BUZAI keeps its prices as floating-point numbers of whole yen.
std::optional<qint64> yenOf(const db::Row &row, const QString &column)
{
    const auto value = row.real(column);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return qint64(std::llround(*value));
}

Material materialFromRow(const db::Row &row)
{
    Material m;
    m.bl = row.int64(QStringLiteral("BL_KUBUN")).value_or(0);
    m.bm = row.int64(QStringLiteral("BM_KUBUN")).value_or(0);
    m.bs = row.int64(QStringLiteral("BS_KUBUN"));
    m.name01 = row.text(QStringLiteral("NAME01"));
    m.name02 = row.text(QStringLiteral("NAME02"));
    m.name03 = row.text(QStringLiteral("NAME03"));
    m.tani = row.text(QStringLiteral("TANI"));
    m.kin01 = yenOf(row, QStringLiteral("KIN_01"));
    m.kin02 = yenOf(row, QStringLiteral("KIN_02"));
    m.kin06 = yenOf(row, QStringLiteral("KIN_06"));
    m.bCd = row.text(QStringLiteral("B_CD"));
    m.kamoku = row.int64(QStringLiteral("KU_KAMOKU"));
    m.sCd = row.int64(QStringLiteral("S_CD"));
    m.keta = row.int64(QStringLiteral("KETA"));
    return m;
}

} // namespace

Listing<Material>
searchMaterials(db::Transaction &tx, const MaterialSearch &search, int limit, int skip)
{
    // Only the columns the list shows and the line takes, so that sorting a large master
    // moves little.
    QString sql = QStringLiteral(
            "select BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,NAME03,TANI,KIN_01,KIN_02,KIN_06,"
            "B_CD,KU_KAMOKU,S_CD,KETA from MAS_BUZAI "
            "where E_DATE04 is null ");
    db::Params params;
    if (!search.allWorkTypes) {
        sql += QStringLiteral("and BL_KUBUN=:BL_KUBUN and BM_KUBUN=:BM_KUBUN ");
        params.emplace_back(QStringLiteral("BL_KUBUN"), search.bl);
        params.emplace_back(QStringLiteral("BM_KUBUN"), search.bm);
    }
    int n = 0;
    for (const QString &key : {search.key1, search.key2}) {
        ++n;
        if (key.isEmpty())
            continue;
        const QString name = QStringLiteral("KEY%1").arg(n);
        sql += QStringLiteral("and (NAME01 like :%1 %2 or NAME02 like :%1 %2) ")
                       .arg(name, db::likeEscape);
        params.emplace_back(name, db::likeContains(key));
    }
    sql += QStringLiteral("order by BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,TANI");
    return fetchListing<Material>(tx, sql, params, limit, skip, materialFromRow);
}

PickedRow pickedWorkType(qint64 bl, qint64 bm, const QString &name, std::optional<qint64> cnt)
{
    PickedRow row;
    row.cnt = cnt;
    row.bl = bl;
    row.bm = bm;
    row.name01 = name;
    return row;
}

namespace {

// The master holds longer texts than a line: they are cut by width to what the line shows (a
// long name still continues in a blank specification, as a typed one does).
std::optional<QString> cut(const std::optional<QString> &text, int width)
{
    if (!text)
        return text;
    return tools::cutToWidth(*text, width);
}

} // namespace

PickedRow pickedMaterial(const Material &material, std::optional<qint64> cnt)
{
    PickedRow row;
    row.cnt = cnt;
    row.bl = material.bl;
    row.bm = material.bm;
    row.bs = material.bs;
    row.name01 = cut(material.name01, 2 * tools::nameWidth);
    row.name02 = cut(material.name02, tools::nameWidth);
    row.name03 = cut(material.name03, tools::remarkWidth);
    row.bCd = material.bCd;
    row.tan = material.tani;
    row.kin01 = material.kin01;
    row.kin02 = material.kin02;
    row.kamoku = material.kamoku;
    row.sCd = material.sCd;
    row.keta = material.keta.value_or(2);
    return row;
}

void clearPicks(db::Transaction &work)
{
    work.exec(QStringLiteral("delete from M_2X"));
}

void handBackPicks(db::Transaction &work, const std::vector<PickedRow> &rows)
{
    clearPicks(work);
    // The line's decimal places travel in S_KETA: KU_S_KETA says what kind of row a line is.
    db::Statement insert = work.prepare(
            QStringLiteral("Insert into M_2X "
                           "(CNT,BL_kubun,BM_kubun,BS_kubun,NAME01,NAME02,NAME03,B_CD,TAN,"
                           "KIN_01,KIN_02,KAMOKU,S_CD,S_KETA) "
                           "Values "
                           "(:CNT,:BL_kubun,:BM_kubun,:BS_kubun,:NAME01,:NAME02,:NAME03,:B_CD,:TAN,"
                           ":KIN_01,:KIN_02,:KAMOKU,:S_CD,:S_KETA)"));
    for (const PickedRow &row : rows) {
        insert.bind({{QStringLiteral("CNT"), row.cnt},
                     {QStringLiteral("BL_kubun"), row.bl},
                     {QStringLiteral("BM_kubun"), row.bm},
                     {QStringLiteral("BS_kubun"), row.bs},
                     {QStringLiteral("NAME01"), row.name01},
                     {QStringLiteral("NAME02"), row.name02},
                     {QStringLiteral("NAME03"), row.name03},
                     {QStringLiteral("B_CD"), row.bCd},
                     {QStringLiteral("TAN"), row.tan},
                     {QStringLiteral("KIN_01"), row.kin01},
                     {QStringLiteral("KIN_02"), row.kin02},
                     {QStringLiteral("KAMOKU"), row.kamoku},
                     {QStringLiteral("S_CD"), row.sCd},
                     {QStringLiteral("S_KETA"), row.keta}});
        insert.execute();
    }
}

} // namespace vela::masters
