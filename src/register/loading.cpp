/*
 * Loads a registered estimate from the estimate connection into the working tables M_1 and M_2W,
 * either as it stands or as a template, and also empties the working set for a new estimate, drops
 * its number, or restores its lines from the workstation's local copy. loadEstimate reads the
 * header, the line count and the grouped lines from one read-only snapshot. It then rebuilds the
 * working set in a single work transaction: insert the lines, clean up quantities, mark subtotals
 * again, store the cover and, for a normal load, refresh the local copy. The work transaction
 * commits before the snapshot does, so every row written came from one version.
 */
#include "loading.h"

#include "db/dberror.h"
#include "db/transaction.h"
#include "masters/taxrates.h"
#include "schema/tablelayouts.h"
#include "sheet/line.h"
#include "tools/japanesetext.h"
#include "tools/numberformat.h"

namespace vela::reg {

namespace {

// Identical registered rows collapse into one; rows that differ only in their position, their
// master keys or their material code collapse too, keeping the smallest of each.
const QString groupedLinesSql = QStringLiteral(
        "SELECT min(a.CNT) as CNT, min(a.BL_KUBUN) as BL_KUBUN,min(a.BM_KUBUN) as BM_KUBUN,"
        "min(a.BS_KUBUN) as BS_KUBUN,min(a.B_CD) as B_CD,"
        "a.M_NO, a.L_KUBUN, a.M_KUBUN, a.S_KUBUN,a.NAME01, a.NAME02, a.NAME03, a.TAN, a.J_KAZU, "
        "a.M_KAZU, a.KIN_01, a.KIN_02, a.KIN_03, a.KIN_04,"
        "a.KIN_05, a.KIN_06, a.G_MODE, a.KAMOKU, a.S_CD, a.KEISAN_1, a.KEISAN_2, a.KU_S_KETA, "
        "a.KU_TAX, a.KU_TAX_K, a.E_DATE01, a.E_DATE02, a.E_DATE03, a.E_DATE04, a.PC_NAME "
        "FROM DAT_MITUMORI_M a "
        "where E_DATE04 is null and M_NO=:M_NO "
        "group by a.M_NO, a.L_KUBUN, a.M_KUBUN, a.S_KUBUN,a.NAME01, a.NAME02, a.NAME03, a.TAN, "
        "a.J_KAZU, a.M_KAZU, a.KIN_01, a.KIN_02, a.KIN_03, a.KIN_04,"
        "a.KIN_05, a.KIN_06, a.G_MODE, a.KAMOKU, a.S_CD, a.KEISAN_1, a.KEISAN_2, a.KU_S_KETA, "
        "a.KU_TAX, a.KU_TAX_K, a.E_DATE01, a.E_DATE02, a.E_DATE03, a.E_DATE04, a.PC_NAME");

// These run before subtotalRepairSql, which needs J_KAZU and M_KAZU to be null, so a subtotal row
// stored with zero quantities is still recognised and marked.
const QString clearZeroQuantitiesSql[] = {
        QStringLiteral("UPDATE M_2W set M_KAZU=null where M_KAZU=0"),
        QStringLiteral("UPDATE M_2W set J_KAZU=null where J_KAZU=0"),
};

// Subtotal rows that lost their mark on the way are recognised by their look and marked again.
const QString subtotalRepairSql = QStringLiteral(
        "UPDATE M_2W set KU_S_KETA=-999,NAME01=:RULE,NAME02=:LABEL,J_KAZU=1,M_KAZU=1,TAN='式' "
        "where G_MODE>0 and KU_S_KETA is NULL and J_KAZU is null and M_KAZU is null "
        "and (KIN_03<>0 or KIN_04<>0) and NAME01 is null and TAN is null "
        "and NAME02 like '%小%' and NAME02 like '%計%'");

// A name as the sheet can show it: on one line, at most 20 full-width characters wide.
QString fittedName(const std::optional<QString> &stored)
{
    // A missing value yields an empty string; fittedOrNull then decides whether that becomes NULL.
    if (!stored)
        return QString();
    QString text = *stored;
    // Line breaks are removed before cutting, so the width limit counts only characters that stay
    // on the single line.
    text.remove(u'\r');
    text.remove(u'\n');
    return tools::cutToWidth(text, tools::nameWidth);
}

db::Value fittedOrNull(const db::Row &row, const QString &column)
{
    const QString name = fittedName(row.text(column));
    // Only a NULL column binds NULL; a stored "\r\n" is not NULL, becomes empty after fitting and
    // binds as an empty string.
    return name.isEmpty() && row.isNull(column) ? db::Value() : db::Value(name);
}

void bindWorkingLine(db::Statement &insert, const db::Row &row, LoadMode mode)
{
    // These columns are copied unchanged in both modes.
    static const QStringList fromTheRow = {QStringLiteral("CNT"),
                                           QStringLiteral("L_KUBUN"),
                                           QStringLiteral("M_KUBUN"),
                                           QStringLiteral("S_KUBUN"),
                                           QStringLiteral("BL_KUBUN"),
                                           QStringLiteral("BM_KUBUN"),
                                           QStringLiteral("BS_KUBUN"),
                                           QStringLiteral("NAME03"),
                                           QStringLiteral("B_CD"),
                                           QStringLiteral("TAN"),
                                           QStringLiteral("KIN_06"),
                                           QStringLiteral("G_MODE"),
                                           QStringLiteral("KAMOKU"),
                                           QStringLiteral("KEISAN_1"),
                                           QStringLiteral("KEISAN_2"),
                                           QStringLiteral("KU_S_KETA"),
                                           QStringLiteral("KU_TAX"),
                                           QStringLiteral("KU_TAX_K"),
                                           QStringLiteral("E_DATE01")};
    // Only a normal load copies these; a template load binds at most a few of them below.
    static const QStringList amountsAndMarks = {QStringLiteral("KIN_01"),
                                                QStringLiteral("KIN_02"),
                                                QStringLiteral("J_KAZU"),
                                                QStringLiteral("M_KAZU"),
                                                QStringLiteral("KIN_03"),
                                                QStringLiteral("KIN_04"),
                                                QStringLiteral("KIN_05"),
                                                QStringLiteral("S_CD"),
                                                QStringLiteral("E_DATE02"),
                                                QStringLiteral("E_DATE03")};
    // The statement is reused for every row, so clearing first keeps a column this row leaves
    // unbound from holding the previous row's value.
    insert.clearBindings();
    for (const QString &column : fromTheRow)
        insert.bind(column, row.value(column));
    insert.bind(QStringLiteral("NAME01"), fittedOrNull(row, QStringLiteral("NAME01")));
    insert.bind(QStringLiteral("NAME02"), fittedOrNull(row, QStringLiteral("NAME02")));
    // Leaving M_NO unbound in template mode gives the working lines no estimate number.
    if (mode == LoadMode::Normal) {
        insert.bind(QStringLiteral("M_NO"), row.value(QStringLiteral("M_NO")));
        for (const QString &column : amountsAndMarks)
            insert.bind(column, row.value(column));
        return;
    }
    // A pattern keeps the prices of ordinary lines and the quantities of rolled-up ones; the
    // amounts are worked out again, and no line is confirmed or changed yet.
    const QStringList kept
            = row.int64(QStringLiteral("KAMOKU")).value_or(0) <= 777
                      ? QStringList{QStringLiteral("KIN_01"),
                                    QStringLiteral("KIN_02"),
                                    QStringLiteral("S_CD")}
                      : QStringList{QStringLiteral("J_KAZU"), QStringLiteral("M_KAZU")};
    for (const QString &column : kept)
        insert.bind(column, row.value(column));
}

// The cover page of a registered header. A template takes only its status, dates and rate,
// and keeps the rounding shown; so does a header whose rounding code the box does not know.
sheet::CoverHeader coverOf(const db::Row &row, const LoadRequest &request)
{
    const sheet::CoverHeader stored = sheet::coverFromRow(row);
    // Starts from a default header; the template branch fills in only the rounding, status, issue
    // date and rate.
    sheet::CoverHeader h;
    if (request.mode == LoadMode::Normal) {
        h = stored;
        h.changedDate = QDate();
        const std::optional<qint64> code = row.int64(QStringLiteral("KU_TAX_K"));
        // A NULL code or one outside 0, 2, -1, 1 and 999 falls back to the rounding currently
        // shown; for example KU_TAX_K 3 takes request.current.rounding.
        if (!code || !(*code == 0 || *code == 2 || *code == -1 || *code == 1 || *code == 999))
            h.rounding = request.current.rounding;
    } else {
        h.rounding = request.current.rounding;
        h.status = stored.status;
        h.issueDate = stored.issueDate;
        h.rate = stored.rate;
    }
    // Both modes take the stored estimate date, and a header without one gets today's date from
    // the request's clock.
    h.estimateDate = stored.estimateDate.isValid() ? stored.estimateDate : request.clock.today();
    h.pcName = request.workstation;
    h.stored = true;
    return h;
}

} // namespace

std::optional<sheet::CoverHeader> loadEstimate(const LoadRequest &request)
{
    request.estimate.ensureConnected();
    // Another workstation may overwrite the estimate meanwhile: header, count and lines are read
    // as they stood together when the load began.
    db::Transaction shared(request.estimate, db::Transaction::Isolation::ReadOnlySnapshot);
    const db::Params number = {{QStringLiteral("M_NO"), request.number}};
    const auto headerRow = shared.queryOptional(QStringLiteral("select * from DAT_MITUMORI_H "
                                                               "where E_DATE04 is null and "
                                                               "M_NO=:M_NO"),
                                                number);
    // Returning here leaves the working tables untouched, because the work transaction has not
    // started yet.
    if (!headerRow)
        return std::nullopt;
    const sheet::CoverHeader header = coverOf(*headerRow, request);
    // This counts raw rows, not grouped ones, so progress can stop short of the total: 10 rows
    // with two identical end at 9 of 10.
    const int count = int(*shared.queryOne(QStringLiteral("SELECT COUNT(*) as CNT from "
                                                          "DAT_MITUMORI_M a where E_DATE04 is "
                                                          "null and M_NO=:M_NO"),
                                           number)
                                   .int64(QStringLiteral("CNT")));

    // The working set is replaced in one transaction: a failure leaves it as it was.
    db::Transaction work(request.work);
    // Both working tables are emptied inside the same transaction that refills them.
    work.exec(QStringLiteral("Delete from M_1"));
    work.exec(QStringLiteral("Delete from M_2W"));
    // One prepared insert covering every working line column is reused for all grouped rows.
    db::Statement insert = work.prepare(
            schema::insertStatement(QStringLiteral("M_2W"), schema::lineColumnNames()));
    int done = 0;
    shared.forEachRow(groupedLinesSql, number, [&](const db::Row &row) {
        bindWorkingLine(insert, row, request.mode);
        insert.execute();
        if (request.progress)
            request.progress(++done, count);
    });
    for (const QString &sql : clearZeroQuantitiesSql)
        work.exec(sql);
    // The rule and label written into repaired subtotal rows come from sheet, so they match what
    // the sheet itself writes.
    work.exec(subtotalRepairSql,
              {{QStringLiteral("RULE"), sheet::subtotalRuleText()},
               {QStringLiteral("LABEL"), sheet::subtotalLabelText()}});
    // The cover goes through the same work transaction, so it rolls back together with the lines.
    sheet::storeCover(work, header);
    // Only a normal load replaces the local copy, so after a template load restoreFromLocalCopy
    // still finds the last normal load or registration.
    if (request.mode == LoadMode::Normal) {
        work.exec(QStringLiteral("Delete from DAT_MITUMORI_H"));
        work.exec(QStringLiteral("Delete from DAT_MITUMORI_M"));
        // The same column list fills both %1 placeholders, so inserted and selected columns line
        // up one to one.
        work.exec(QStringLiteral("Insert into DAT_MITUMORI_H (%1) select %1 from M_1")
                          .arg(schema::headerColumnNames().join(u',')));
        // Every copied line gets this workstation in PC_NAME in place of the value held in M_2W.
        work.exec(schema::lineCopySql(QStringLiteral("DAT_MITUMORI_M"),
                                      QStringLiteral("M_2W"),
                                      {{QStringLiteral("PC_NAME"),
                                        QStringLiteral("cast(:PC_NAME as VARCHAR(40))")}}),
                  {{QStringLiteral("PC_NAME"), request.workstation}});
    }
    // Committing the snapshot last keeps it open until every working row has been written.
    work.commit();
    shared.commit();
    return header;
}

sheet::CoverHeader startNewEstimate(db::Connection &work,
                                    db::Connection &estimate,
                                    const tools::Clock &clock,
                                    qint64 previousRate)
{
    // Clearing is committed on its own before the estimate database is touched, so a failed rate
    // read cannot undo it.
    db::Transaction tx(work);
    for (const char *table : {"M_1", "M_2W"})
        tx.exec(QStringLiteral("Delete from ") + QLatin1String(table));
    tx.commit();

    sheet::CoverHeader h;
    h.estimateDate = clock.today();
    h.rate = previousRate;
    h.rounding = sheet::TaxRounding::Truncate;
    // Takes the first status caption; this needs the caption list to be non-empty.
    h.status = sheet::statusCaptions().front();
    try {
        estimate.ensureConnected();
        db::Transaction shared(estimate);
        // When no rate is found for today, h.rate keeps previousRate; a found rate is turned into
        // the header's form through decimalText and parseRate.
        if (const auto rate = masters::taxRateOn(shared, h.estimateDate))
            h.rate = sheet::parseRate(tools::decimalText(rate->rate));
    } catch (const db::DbError &) {
        // the rate shown before stays
    }
    return h;
}

void forgetEstimateNumber(db::Connection &work)
{
    db::Transaction tx(work);
    // Every M_1 row loses its number, and the lines in M_2W are left as they are.
    tx.exec(QStringLiteral("UPDATE M_1 set M_NO=null"));
    tx.commit();
}

bool restoreFromLocalCopy(db::Connection &work, qint64 number)
{
    db::Transaction tx(work);
    const db::Params params = {{QStringLiteral("M_NO"), number}};
    // The check runs before any change, so returning false leaves M_2W untouched and the
    // transaction uncommitted.
    if (!tx.queryOptional(QStringLiteral("select first 1 L_KUBUN from DAT_MITUMORI_M "
                                         "where E_DATE04 is null and M_NO=:M_NO"),
                          params))
        return false;
    tx.exec(QStringLiteral("delete From M_2W"));
    // The WHERE clause is appended to the generated copy statement, so only non-deleted local
    // lines with this number replace the working lines; M_1 is not touched.
    tx.exec(schema::lineCopySql(QStringLiteral("M_2W"), QStringLiteral("DAT_MITUMORI_M"))
                    + QStringLiteral(" where E_DATE04 is null and M_NO=:M_NO"),
            params);
    tx.commit();
    return true;
}

} // namespace vela::reg
