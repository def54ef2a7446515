/*
 * Builds the estimate list's search statement on DAT_MITUMORI_H from the search panel and an
 * optional column sorting, runs it, and turns each header row into a list row with its derived
 * estimate and profit. The same code marks estimates deleted, changes their status code, hands a
 * chosen row back as an EstimateChoice, reads the lines of one sheet of a registered estimate, and
 * copies chosen lines for 見積参照. Every function works inside a transaction that the caller opens.
 */
#include "estimatelist.h"

#include "db/likepattern.h"

#include "sheet/cover.h"

#include <algorithm>

namespace vela::reg {

namespace {

// Any part that is zero or negative, as in the panel's unset default, drops the bound. So does a
// combination that QDate rejects, such as a day past the month's end.
std::optional<QDate> dateOf(int year, int month, int day)
{
    if (year <= 0 || month <= 0 || day <= 0)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Surrounding spaces are ignored. Text that is not a whole integer gives 0, so a number field
// typed as abc still adds its condition with 0, for example M_NO >= 0.
qint64 integerOf(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

// Built once on first use and then shared; searchStatement matches search.status against these
// same captions.
const QStringList &statusFilters()
{
    static const QStringList filters = {QStringLiteral("有効"),
                                        QStringLiteral("営業中"),
                                        QStringLiteral("受注"),
                                        QStringLiteral("無効"),
                                        QStringLiteral("請求書")};
    return filters;
}

// Any other field, unknown ones included, comes back unchanged; searchStatement calls this only
// for fields in its own column list.
QString sortColumn(const QString &field)
{
    if (field == QLatin1String("KIN_MITU") || field == QLatin1String("KIN_ARARI"))
        return QStringLiteral("KIN_01");
    if (field == QLatin1String("NAME07"))
        return QStringLiteral("TANTOU_CD1");
    if (field == QLatin1String("NAME08"))
        return QStringLiteral("TANTOU_CD2");
    if (field == QLatin1String("KU_NAME"))
        return QStringLiteral("MITU_KU");
    return field;
}

SearchStatement searchStatement(const EstimateSearch &search, const std::optional<Sorting> &sorting)
{
    SearchStatement s;
    // Rows with E_DATE04 set are the ones markEstimateDeleted stamped, so deleted estimates never
    // appear. Each condition below is appended after this one with and.
    s.sql = QStringLiteral("select * from DAT_MITUMORI_H where E_DATE04 is null");
    // Keeps the text and its bound value together, so params hold exactly the names the SQL
    // mentions, in the order they were added.
    const auto add = [&s](const QString &condition, const QString &name, const db::Value &value) {
        s.sql += u' ' + condition;
        s.params.emplace_back(name, value);
    };
    if (const auto from = dateOf(search.fromYear, search.fromMonth, search.fromDay))
        add(QStringLiteral("and E_DATE03>=:DATE_FROM"), QStringLiteral("DATE_FROM"), *from);
    if (const auto to = dateOf(search.toYear, search.toMonth, search.toDay))
        add(QStringLiteral("and E_DATE03<=:DATE_TO"), QStringLiteral("DATE_TO"), *to);
    // Typed texts are found anywhere in their column, a typed % or _ as itself.
    const auto like = [&](const QString &column, const QString &text) {
        // An empty text adds nothing. The bound parameter is named after the column itself, such
        // as NAME02 for the job name.
        if (!text.isEmpty())
            add(QStringLiteral("and %1 LIKE ").arg(column) + db::likeParameter(column)
                        + db::likeEscape,
                column,
                db::likeContains(text));
    };
    like(QStringLiteral("NAME02"), search.jobName);
    like(QStringLiteral("NAME01"), search.customer);
    like(QStringLiteral("NAME07"), search.salesStaff);
    like(QStringLiteral("NAME08"), search.estimator);
    // A field holding only spaces is not empty here, so it still adds its condition and binds
    // integerOf's 0.
    if (!search.numberFrom.isEmpty())
        add(QStringLiteral("and M_NO >=:NO_FROM"),
            QStringLiteral("NO_FROM"),
            integerOf(search.numberFrom));
    if (!search.numberTo.isEmpty())
        add(QStringLiteral("and M_NO <=:NO_TO"),
            QStringLiteral("NO_TO"),
            integerOf(search.numberTo));
    like(QStringLiteral("JU_BAN"), search.jobNumber);
    if (!search.branch.isEmpty())
        add(QStringLiteral("and CD_SITEN =:CD_SITEN"),
            QStringLiteral("CD_SITEN"),
            integerOf(search.branch));
    like(QStringLiteral("NAME03"), search.place);

    // An empty or unknown status adds no condition. 有効 takes every code except -1 (無効): zero and
    // above, null, and -2.
    if (search.status == QStringLiteral("有効"))
        s.sql += QStringLiteral(" and (MITU_KU>=0 or MITU_KU is null or MITU_KU=-2)");
    else if (search.status == QStringLiteral("営業中"))
        s.sql += QStringLiteral(" and (MITU_KU=0 or MITU_KU is null)");
    else if (search.status == QStringLiteral("受注"))
        s.sql += QStringLiteral(" and MITU_KU=1");
    else if (search.status == QStringLiteral("無効"))
        s.sql += QStringLiteral(" and MITU_KU=-1");
    else if (search.status == QStringLiteral("請求書"))
        s.sql += QStringLiteral(" and MITU_KU=-2");

    // The field goes into the SQL text itself rather than being bound, so only names from this
    // list reach it. KIN_MITU, KIN_ARARI, NAME07, NAME08 and KU_NAME are then turned into stored
    // columns by sortColumn.
    if (sorting) {
        // Only a column of the list can be named here; anything else keeps the default order.
        static const QStringList columns = {QStringLiteral("M_NO"),
                                            QStringLiteral("E_DATE03"),
                                            QStringLiteral("NAME01"),
                                            QStringLiteral("NAME02"),
                                            QStringLiteral("KIN_04"),
                                            QStringLiteral("KIN_MITU"),
                                            QStringLiteral("KIN_05"),
                                            QStringLiteral("KIN_ARARI"),
                                            QStringLiteral("NAME08"),
                                            QStringLiteral("NAME07"),
                                            QStringLiteral("JU_BAN"),
                                            QStringLiteral("KU_NAME"),
                                            QStringLiteral("CD_SITEN"),
                                            QStringLiteral("NAME03"),
                                            QStringLiteral("E_DATE01"),
                                            QStringLiteral("E_DATE02")};
        if (columns.contains(sorting->field)) {
            s.sql += QStringLiteral(" order by ") + sortColumn(sorting->field);
            if (sorting->descending)
                s.sql += QStringLiteral(" desc");
            return s;
        }
    }
    // Having no sorting, or a field outside the list, puts the newest numbers first.
    s.sql += QStringLiteral(" order by M_NO desc");
    return s;
}

std::vector<EstimateListRow> searchEstimates(db::Transaction &estimate,
                                             const EstimateSearch &search,
                                             const std::optional<Sorting> &sorting)
{
    const SearchStatement statement = searchStatement(search, sorting);
    std::vector<EstimateListRow> rows;
    // Each header row becomes one list row, in the statement's order. Null amounts read as 0, null
    // texts as empty and null dates as an invalid QDate, while the branch and the three codes keep
    // null as none.
    estimate.forEachRow(statement.sql, statement.params, [&rows](const db::Row &h) {
        const auto money = [&h](const char *column) {
            return h.int64(QLatin1String(column)).value_or(0);
        };
        const auto text = [&h](const char *column) {
            return h.text(QLatin1String(column)).value_or(QString());
        };
        const auto date = [&h](const char *column) {
            return h.date(QLatin1String(column)).value_or(QDate());
        };
        EstimateListRow r;
        r.number = money("M_NO");
        r.estimateDate = date("E_DATE03");
        r.customer = text("NAME01");
        r.jobName = text("NAME02");
        r.totalWithTax = money("KIN_04");
        r.amount = money("KIN_01");
        r.discount = money("KIN_02");
        // Estimate and profit are worked out here rather than read: KIN_01 1000, KIN_02 100 and
        // KIN_05 600 give an estimate of 900 and a profit of 300.
        r.estimate = r.amount - r.discount;
        r.budget = money("KIN_05");
        r.profit = r.estimate - r.budget;
        r.estimator = text("NAME08");
        r.salesStaff = text("NAME07");
        r.jobNumber = text("JU_BAN");
        // The caption comes from sheet::statusCaption applied to the raw MITU_KU, which may be
        // null.
        r.status = sheet::statusCaption(h.int64(QStringLiteral("MITU_KU")));
        r.branch = h.int64(QStringLiteral("CD_SITEN"));
        r.place = text("NAME03");
        r.issueDate = date("E_DATE01");
        r.changedDate = date("E_DATE02");
        r.customerCode = h.int64(QStringLiteral("T_CD"));
        r.salesStaffCode = h.int64(QStringLiteral("TANTOU_CD1"));
        r.estimatorCode = h.int64(QStringLiteral("TANTOU_CD2"));
        rows.push_back(r);
    });
    return rows;
}

void markEstimateDeleted(db::Transaction &estimate, qint64 number, const QDate &today)
{
    // Only the header row is stamped, with midnight of the given day as the time.
    estimate.exec(QStringLiteral("UPDATE DAT_MITUMORI_H set E_DATE04=:E_DATE04 where M_NO=:M_NO"),
                  {{QStringLiteral("E_DATE04"), QDateTime(today, QTime(0, 0))},
                   {QStringLiteral("M_NO"), number}});
}

bool changeEstimateStatus(db::Transaction &estimate, qint64 number, const QString &status)
{
    // An unknown caption returns false before anything is written.
    const std::optional<qint64> code = sheet::statusCode(status);
    if (!code)
        return false;
    estimate.exec(QStringLiteral("UPDATE DAT_MITUMORI_H set MITU_KU=:MITU_KU where M_NO=:M_NO"),
                  {{QStringLiteral("MITU_KU"), *code}, {QStringLiteral("M_NO"), number}});
    return true;
}

// Copies the row's number and the header values that callers need; the given mode tells them how
// to load it.
EstimateChoice estimateChoice(const EstimateListRow &row, LoadMode mode)
{
    EstimateChoice c;
    c.number = row.number;
    c.mode = mode;
    c.jobName = row.jobName;
    c.place = row.place;
    c.customerCode = row.customerCode;
    c.salesStaffCode = row.salesStaffCode;
    c.estimatorCode = row.estimatorCode;
    c.amount = row.amount;
    c.discount = row.discount;
    c.budget = row.budget;
    return c;
}

std::vector<sheet::Line>
registeredLines(db::Transaction &estimate, qint64 number, sheet::Level level, qint64 l, qint64 m)
{
    static const QString summary = QStringLiteral(
            "select * from DAT_MITUMORI_M where M_NO=:M_NO "
            "and L_KUBUN>0 and M_KUBUN=0 and S_KUBUN=0 and E_DATE04 is null order by CNT");
    static const QString breakdown = QStringLiteral(
            "select * from DAT_MITUMORI_M where M_NO=:M_NO "
            "and L_KUBUN=:L_KUBUN and M_KUBUN>0 and S_KUBUN=0 and E_DATE04 is null order by CNT");
    static const QString detail = QStringLiteral(
            "select * from DAT_MITUMORI_M where M_NO=:M_NO "
            "and L_KUBUN=:L_KUBUN and M_KUBUN=:M_KUBUN and S_KUBUN>0 and E_DATE04 is null "
            "order by CNT");
    // Only the parameters that the chosen statement names are bound: M_NO always, L_KUBUN below
    // the summary level, and M_KUBUN only for detail; l and m are ignored where they are not used.
    // For example, Detail with l 3 and m 2 reads the rows with L_KUBUN 3, M_KUBUN 2 and S_KUBUN
    // above 0.
    db::Params params = {{QStringLiteral("M_NO"), number}};
    if (level != sheet::Level::Summary)
        params.emplace_back(QStringLiteral("L_KUBUN"), l);
    if (level == sheet::Level::Detail)
        params.emplace_back(QStringLiteral("M_KUBUN"), m);
    // Any level other than Summary and Breakdown is read as Detail.
    const QString &sql = level == sheet::Level::Summary     ? summary
                         : level == sheet::Level::Breakdown ? breakdown
                                                            : detail;
    std::vector<sheet::Line> lines;
    estimate.forEachRow(sql, params, [&lines](const db::Row &row) {
        lines.push_back(sheet::lineFromRow(row));
    });
    return lines;
}

std::vector<sheet::Line> referenceLines(std::vector<sheet::Line> chosen)
{
    // The sort is stable, so lines with equal CNT keep the order they were chosen in.
    std::stable_sort(chosen.begin(), chosen.end(), [](const sheet::Line &a, const sheet::Line &b) {
        return a.key.cnt < b.key.cnt;
    });
    std::vector<sheet::Line> lines;
    lines.reserve(chosen.size());
    for (const sheet::Line &from : chosen) {
        // Each Line starts fresh, so every field not copied below, including the keys other than
        // CNT and the amounts, keeps its default for the paste to fill.
        sheet::Line line;
        line.key.cnt = from.key.cnt;
        line.blKubun = from.blKubun;
        line.bmKubun = from.bmKubun;
        line.bsKubun = from.bsKubun;
        line.name01 = from.name01;
        line.name02 = from.name02;
        line.name03 = from.name03;
        line.bCd = from.bCd;
        line.tan = from.tan;
        line.jKazu = from.jKazu;
        line.mKazu = from.mKazu;
        line.keisan1 = from.keisan1;
        line.keisan2 = from.keisan2;
        line.kin01 = from.kin01;
        line.kin02 = from.kin02;
        line.kamoku = from.kamoku;
        line.sCd = from.sCd;
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace vela::reg
