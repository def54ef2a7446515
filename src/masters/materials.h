#pragma once

#include "db/transaction.h"

#include <QString>

#include <optional>
#include <vector>

namespace vela::masters {

// A material (部材) of MAS_BUZAI as the material picker lists it: an empty text stands for
// none. Prices are whole yen.
struct Material
{
    qint64 bl = 0;
    qint64 bm = 0;
    std::optional<qint64> bs;
    QString name01;               // 名称
    QString name02;               // 摘要
    QString name03;               // 備考
    QString tani;                 // 単位
    QString bCd;                  // 部材CD
    std::optional<qint64> kin01;  // 原価
    std::optional<qint64> kin02;  // 単価
    std::optional<qint64> kamoku; // KU_KAMOKU
    std::optional<qint64> sCd;    // 業者CD
    std::optional<qint64> keta;   // decimal places of the quantity
};

// A middle work type by its codes.
struct WorkTypeCode
{
    qint64 bl = 0;
    qint64 bm = 0;
};

// The active materials of one middle work type, or with none given of every work type (区分
// ＡＬＬ), in code order. The picker reads them once and narrows them as the keys are typed, so
// that a keystroke never waits for the database, however large the master.
std::vector<Material> selectMaterials(db::Transaction &tx, const std::optional<WorkTypeCode> &of);

// The places in `materials` of those whose name or specification holds each non-empty key (both
// keys: AND), in list order. A key is taken literally.
std::vector<int>
findMaterials(const std::vector<Material> &materials, const QString &key1, const QString &key2);

// What the material picker takes: work types of the large page (1), of the middle page (2) or
// materials (3).
enum class PickMode { LargeWorkTypes = 1, MiddleWorkTypes = 2, Materials = 3 };

// One row handed back by the picker: its place in the picker's list (CNT; none when the row
// was taken alone) and what the sheet line takes from it.
struct PickedRow
{
    std::optional<qint64> cnt;
    qint64 bl = 0;
    qint64 bm = 0;
    std::optional<qint64> bs;
    std::optional<QString> name01, name02, name03;
    std::optional<QString> bCd;
    std::optional<QString> tan;
    std::optional<qint64> kin01, kin02;
    std::optional<qint64> kamoku;
    std::optional<qint64> sCd;
    qint64 keta = 2; // the material's decimal places, 2 where it has none
};

PickedRow pickedWorkType(qint64 bl, qint64 bm, const QString &name, std::optional<qint64> cnt);
PickedRow pickedMaterial(const Material &material, std::optional<qint64> cnt);

// What the picker hands back: the mode and the rows taken, in list order of their CNT.
struct MaterialPick
{
    PickMode mode = PickMode::Materials;
    std::vector<PickedRow> rows;
};

} // namespace vela::masters
