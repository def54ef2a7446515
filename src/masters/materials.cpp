/*
 * Reads the active materials of MAS_BUZAI into the picker's list, narrows that list in memory by
 * two keys, and turns a chosen work type or material into the row the sheet line takes.
 * selectMaterials fills the vector once, findMaterials returns positions into that same vector,
 * and pickedMaterial converts the entry at such a position, so the vector must stay unchanged
 * between these calls.
 */
#include "materials.h"

#include "tools/japanesetext.h"

#include <cmath>

namespace vela::masters {

namespace {

// MAS_BUZAI keeps its prices as floating-point numbers of whole yen.
std::optional<qint64> yenOf(const db::Row &row, const QString &column)
{
    const auto value = row.real(column);
    // row.real gives none for a null column; NaN or infinity also give none instead of reaching
    // llround.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    // llround rounds halves away from zero, so 1200.5 becomes 1201.
    return qint64(std::llround(*value));
}

Material materialFromRow(const db::Row &row)
{
    const auto text = [&row](const char *column) {
        return row.text(QLatin1String(column)).value_or(QString());
    };
    Material m;
    // Only the two work type codes fall back to 0 when null; every other number keeps none.
    m.bl = row.int64(QStringLiteral("BL_KUBUN")).value_or(0);
    m.bm = row.int64(QStringLiteral("BM_KUBUN")).value_or(0);
    m.bs = row.int64(QStringLiteral("BS_KUBUN"));
    m.name01 = text("NAME01");
    m.name02 = text("NAME02");
    m.name03 = text("NAME03");
    m.tani = text("TANI");
    m.bCd = text("B_CD");
    m.kin01 = yenOf(row, QStringLiteral("KIN_01"));
    m.kin02 = yenOf(row, QStringLiteral("KIN_02"));
    m.kamoku = row.int64(QStringLiteral("KU_KAMOKU"));
    m.sCd = row.int64(QStringLiteral("S_CD"));
    m.keta = row.int64(QStringLiteral("KETA"));
    return m;
}

} // namespace

std::vector<Material> selectMaterials(db::Transaction &tx, const std::optional<WorkTypeCode> &of)
{
    // Only the columns the list shows and the line takes.
    QString sql = QStringLiteral(
            "select BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,NAME03,TANI,KIN_01,KIN_02,B_CD,"
            "KU_KAMOKU,S_CD,KETA from MAS_BUZAI "
            "where E_DATE04 is null ");
    db::Params params;
    // Without a work type the parameters stay empty and every active material is listed.
    if (of) {
        sql += QStringLiteral("and BL_KUBUN=:BL_KUBUN and BM_KUBUN=:BM_KUBUN ");
        params = {{QStringLiteral("BL_KUBUN"), of->bl}, {QStringLiteral("BM_KUBUN"), of->bm}};
    }
    // Sorting by the codes first keeps the materials of one work type together, then orders them
    // by name, specification and unit.
    sql += QStringLiteral("order by BL_KUBUN,BM_KUBUN,BS_KUBUN,NAME01,NAME02,TANI");
    std::vector<Material> materials;
    tx.forEachRow(
            sql, params, [&](const db::Row &row) { materials.push_back(materialFromRow(row)); });
    return materials;
}

std::vector<int>
findMaterials(const std::vector<Material> &materials, const QString &key1, const QString &key2)
{
    const auto holds = [](const Material &m, const QString &key) {
        // An empty key matches everything, so with both keys empty every position is returned;
        // contains compares case-sensitively.
        return key.isEmpty() || m.name01.contains(key) || m.name02.contains(key);
    };
    std::vector<int> found;
    for (int i = 0; i < int(materials.size()); ++i) {
        const Material &m = materials[size_t(i)];
        if (holds(m, key1) && holds(m, key2))
            found.push_back(i);
    }
    return found;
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
std::optional<QString> cut(const QString &text, int width)
{
    // An empty text gives none, so the line receives no value instead of an empty string.
    if (text.isEmpty())
        return std::nullopt;
    return tools::cutToWidth(text, width);
}

} // namespace

PickedRow pickedMaterial(const Material &material, std::optional<qint64> cnt)
{
    PickedRow row;
    row.cnt = cnt;
    row.bl = material.bl;
    row.bm = material.bm;
    row.bs = material.bs;
    // The name is given twice the specification's width.
    row.name01 = cut(material.name01, 2 * tools::nameWidth);
    row.name02 = cut(material.name02, tools::nameWidth);
    row.name03 = cut(material.name03, tools::remarkWidth);
    row.bCd = db::textOrNull(material.bCd);
    row.tan = db::textOrNull(material.tani);
    row.kin01 = material.kin01;
    row.kin02 = material.kin02;
    row.kamoku = material.kamoku;
    row.sCd = material.sCd;
    // A material without decimal places takes 2, the same as the PickedRow default.
    row.keta = material.keta.value_or(2);
    return row;
}

} // namespace vela::masters
