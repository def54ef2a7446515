/*
 * Copies the current working lines of M_2W into the line history table DAT_M_M, inside the
 * caller's transaction on the local database.
 */
#include "history.h"

namespace vela::app {

// Every copied row takes number as M_NO and stamp as E_DATE04. When no workstation is given,
// coalesce keeps each row's own PC_NAME. Rows go in L_KUBUN, M_KUBUN, S_KUBUN, CNT order.
void appendLineHistory(db::Transaction &localTx,
                       std::optional<qint64> number,
                       const QDateTime &stamp,
                       const std::optional<QString> &workstation)
{
    // The insert names no columns: DAT_M_M keeps the working layout column for column.
    localTx.exec(
            QStringLiteral("Insert into DAT_M_M "
                           "select CNT, cast(:M_NO as INTEGER) as M_NO, L_kubun, M_kubun, S_kubun, "
                           "BL_kubun, BM_kubun, "
                           "BS_kubun, S_KETA, NAME01, NAME02, NAME03, B_CD, TAN, J_KAZU, M_KAZU, "
                           "KIN_01, KIN_02, KIN_03, KIN_04, KIN_05, KIN_06, G_MODE, KAMOKU, S_CD, "
                           "KEISAN_1, KEISAN_2, KU_S_KETA, KU_TAX, KU_TAX_K, S_NAME, E_DATE01, "
                           "E_DATE02, E_DATE03, cast(:E_DATE04 as TIMESTAMP) as E_DATE04, "
                           "coalesce(cast(:PC_NAME as VARCHAR(40)), PC_NAME) "
                           "from M_2W "
                           "order by L_KUBUN,M_KUBUN,S_KUBUN,CNT"),
            {{QStringLiteral("M_NO"), number},
             {QStringLiteral("E_DATE04"), stamp},
             {QStringLiteral("PC_NAME"), workstation}});
}

} // namespace vela::app
