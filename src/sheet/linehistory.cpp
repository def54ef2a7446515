/*
 * Appends the rows of M_2W to the local history table DAT_M_M through the single INSERT…SELECT
 * that schema::lineCopySql builds, ordered by the row key and CNT.
 */
#include "linehistory.h"

#include "schema/tablelayouts.h"

namespace vela::sheet {

void appendLineHistory(db::Transaction &localTx,
                       std::optional<qint64> number,
                       const QDateTime &stamp,
                       const std::optional<QString> &workstation)
{
    // Three columns are overridden: M_NO from number, E_DATE04 from stamp, and PC_NAME from
    // workstation. The casts give each parameter a type, and coalesce keeps the row's own PC_NAME
    // when workstation is null.
    localTx.exec(
            schema::lineCopySql(
                    QStringLiteral("DAT_M_M"),
                    QStringLiteral("M_2W"),
                    {{QStringLiteral("M_NO"), QStringLiteral("cast(:M_NO as INTEGER)")},
                     {QStringLiteral("E_DATE04"), QStringLiteral("cast(:E_DATE04 as TIMESTAMP)")},
                     {QStringLiteral("PC_NAME"),
                      QStringLiteral("coalesce(cast(:PC_NAME as VARCHAR(40)), PC_NAME)")}})
                    + QStringLiteral(" order by L_KUBUN,M_KUBUN,S_KUBUN,CNT"),
            {{QStringLiteral("M_NO"), number},
             {QStringLiteral("E_DATE04"), stamp},
             {QStringLiteral("PC_NAME"), workstation}});
}

} // namespace vela::sheet
