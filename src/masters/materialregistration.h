#pragma once

#include "base/messages.h"
#include "db/transaction.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vela::masters {

// The fields of the quick registration dialog (部材簡単登録) as the user left them. A number
// field left empty is none; texts are kept as typed.
struct MaterialForm
{
    qint64 bl = 0;  // 大項目
    qint64 bm = 0;  // 中項目
    QString name01; // 名称
    QString name02; // 摘要
    QString tani;   // 単位
    std::optional<qint64> keta;
    std::optional<qint64> kamoku; // 科目
    std::optional<qint64> kin01;  // 原価
    std::optional<qint64> kin02;  // 単価
    std::optional<qint64> kin06;  // 定価
    QString name03;               // 備考
    QString bCd;                  // 部材CD
    std::optional<qint64> number; // 番号 (BS_KUBUN); none for the next automatic number
    std::optional<qint64> sCd;    // 業者CD
};

// The widths (in half-width units) the registration keeps: the line's name columns, and the
// unit as its column shows it.
constexpr int unitWidth = 8;

// 登録 of the dialog: the material with the same name, specification and unit (an empty one
// matching only an empty one) is updated in place and keeps its number; otherwise a new one is
// stored under the typed number or the next number of BUZAI_ID. A typed number N moves
// BUZAI_ID on to N + 999 so that automatic numbers keep clear of it; it never moves back. The
// composite components (MAS_SIAGE02) of the same material take its number, work type and the
// values given. Names are cut to their widths and the remark and the code to their columns
// first. Returns the number the material has, or none when a refusal was told (nothing changed).
std::optional<qint64> registerMaterial(db::Transaction &estimate,
                                       const MaterialForm &form,
                                       const QString &pcName,
                                       const QDateTime &now,
                                       base::Messages &messages);

// "登録しました。"
QString registeredMessage();

// One row of the shown sheet as the transfer (部材転送) files it: the lines with the same
// name, specification and unit taken once, at the place of the first, with the highest cost
// and price.
struct TransferRow
{
    std::optional<QString> name01, name02, tan;
    std::optional<QString> name03;
    std::optional<QString> bCd;
    std::optional<qint64> kin01, kin02;
    std::optional<qint64> kamoku;
};

enum class TransferMode { Replace = 0, Add = 1 };

// The questions of the transfer: "表示中の部材を全て追加登録しますか？", and in replace mode
// "表示中の部材を全て入替登録しますか？" as well; then a work type must be set ("正しい工種区分を
// セットしてください。？"). Returns whether to go on.
bool confirmTransfer(base::Messages &messages,
                     TransferMode mode,
                     qint64 kousyu,
                     const QString &name);

// The transfer into the middle work type `kousyu`: in replace mode its materials are deleted
// first and the rows numbered 1, 2, … in their order; in add mode they follow the highest
// number of the work type. A material with the same name, specification and unit elsewhere in
// the master is replaced by the transferred one. The composite components of each material
// take its cost, price, account and work type. progress is told after each row. Runs in the
// caller's transaction, so a failure half way leaves the master as it was.
void transferMaterials(db::Transaction &estimate,
                       const std::vector<TransferRow> &rows,
                       qint64 kousyu,
                       TransferMode mode,
                       const QString &pcName,
                       const QDateTime &now,
                       const std::function<void(int done, int total)> &progress = {});

} // namespace vela::masters
