/*
 * Prepares the data an external print program reads for one estimate. It checks that the estimate
 * shown is registered with the same totals, writes the estimate number to a text file in the
 * program folder, and stamps the issue date in the shared and the working header. It then copies
 * the registered header and lines into the local print tables, marking each line's account so that
 * parents can be told from ordinary lines. A digest of the working lines decides whether the lines
 * come from the working sheet or from the shared database. handOverListEstimate copies one
 * estimate without marks.
 */
#include "printcopy.h"

#include "base/usererror.h"
#include "db/dberror.h"
#include "schema/tablelayouts.h"
#include "sheet/workingsheets.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace vela::output {

namespace {

// Both queries skip rows whose E_DATE04 is set, so such a header or line counts as not registered
// throughout this file.
const QString registeredHeaderSql = QStringLiteral("select * from DAT_MITUMORI_H "
                                                   "where M_NO=:M_NO and E_DATE04 is null");
const QString registeredLinesSql = QStringLiteral("select * from DAT_MITUMORI_M "
                                                  "where M_NO=:M_NO and E_DATE04 is null");

QString printNumberPath(const QString &programFolder)
{
    return QDir(programFolder).filePath(printNumberFileName());
}

QString notRegisteredMessage(qint64 number)
{
    return QStringLiteral("見積番号 %1 は登録されていません。").arg(number);
}

QString errorMessage(const QString &what)
{
    return QStringLiteral("エラー: ") + what + QStringLiteral("\n\r 再度 印刷実行をしてください。");
}

qint64 amountOf(const db::Row &row, const QString &column)
{
    const auto n = row.numeric(column);
    // A missing amount counts as 0; every other amount is rescaled to no decimals before totals
    // are compared.
    return n ? n->rescaled(0).units : 0;
}

// The parents whose print mark follows from their lower sheet: work types (L) with breakdown
// rows, and breakdown rows (L, M) with detail rows.
struct Parents
{
    std::set<qint64> withBreakdown;
    std::set<std::pair<qint64, qint64>> withDetail;
};

// A key column; a null key never matches a parent (as "M_KUBUN=0" is not true of a null).
qint64 keyOf(const db::Row &row, const char *column)
{
    return row.int64(QLatin1String(column)).value_or(-1);
}

Parents parentsOf(const std::vector<db::Row> &lines)
{
    Parents p;
    for (const db::Row &row : lines) {
        const qint64 l = keyOf(row, "L_KUBUN");
        const qint64 m = keyOf(row, "M_KUBUN");
        // Only rows with L and M above 0 make parents. Example: a row L=3, M=2, S=1 adds 3 to
        // withBreakdown and (3, 2) to withDetail.
        if (l <= 0 || m <= 0)
            continue;
        p.withBreakdown.insert(l);
        if (keyOf(row, "S_KUBUN") > 0)
            p.withDetail.insert({l, m});
    }
    return p;
}

// The account a line carries in the print copy. The print program tells parents from ordinary
// lines by it: accounts below 700 become 0, a summary row with breakdown rows 9999, a breakdown
// row with detail rows 9998; composite rows (777) keep theirs.
db::Value printMark(const db::Row &row, const Parents &parents)
{
    std::optional<qint64> account = row.int64(QStringLiteral("KAMOKU"));
    if (account && *account < 700)
        account = 0;
    // A 777 account returns before the parent rules, so a composite row never becomes 9999 or
    // 9998.
    if (account.value_or(0) == 777)
        return account;
    const qint64 l = keyOf(row, "L_KUBUN");
    const qint64 m = keyOf(row, "M_KUBUN");
    // Example: a row L=3, M=0 becomes 9999 when some row has L=3, M=2. A row L=3, M=2, S=0 becomes
    // 9998 when some row has L=3, M=2, S=1. A null S reads as -1 and matches neither rule.
    if (l > 0 && m == 0 && parents.withBreakdown.contains(l))
        return qint64(9999);
    if (m > 0 && keyOf(row, "S_KUBUN") == 0 && parents.withDetail.contains({l, m}))
        return qint64(9998);
    return account;
}

void insertHeader(db::Transaction &local, const db::Row &registered)
{
    // Each header column is copied by name from the registered row into the local table.
    const QStringList columns = schema::headerColumnNames();
    db::Params params;
    for (const QString &column : columns)
        params.emplace_back(column, registered.value(column));
    local.exec(schema::insertStatement(QStringLiteral("DAT_MITUMORI_H"), columns), params);
}

void bindLine(db::Statement &insert, const db::Row &row, qint64 number)
{
    // The column list is built once and reused for every line. M_NO is bound last, from `number`.
    static const QStringList columns = schema::lineColumnNames();
    for (const QString &column : columns)
        insert.bind(column, row.value(column));
    insert.bind(QStringLiteral("M_NO"), number);
}

db::Statement prepareLineInsert(db::Transaction &local)
{
    return local.prepare(
            schema::insertStatement(QStringLiteral("DAT_MITUMORI_M"), schema::lineColumnNames()));
}

bool reconnect(db::Connection &estimate, base::Messages &messages)
{
    // The connection is dropped even while it looks connected, and a failure to drop it is
    // ignored. Only a failure to connect again is reported, and it returns false.
    try {
        if (estimate.isConnected())
            estimate.disconnect();
    } catch (const db::DbError &) {
        // a broken attachment is released either way
    }
    try {
        estimate.connect();
        return true;
    } catch (const db::DbError &e) {
        messages.notice(errorMessage(e.message()));
        return false;
    }
}

} // namespace

QString printNumberFileName()
{
    return QStringLiteral("見積印刷番号.TXT");
}

void writePrintNumber(const QString &programFolder, qint64 number)
{
    const QString path = printNumberPath(programFolder);
    // The old file is removed first, and Truncate empties it if removal failed. The number is
    // written followed by CR LF.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(QByteArray::number(number) + "\r\n") < 0)
        throw base::UserError(QStringLiteral("%1 を書き込めません（%2）。")
                                      .arg(printNumberFileName(), file.errorString()));
}

std::optional<qint64> readPrintNumber(const QString &programFolder)
{
    QFile file(printNumberPath(programFolder));
    // No file means no number was handed over. A file that cannot be opened, or whose first line
    // holds no positive number, throws instead.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw base::UserError(QStringLiteral("%1 を読めません（%2）。")
                                      .arg(printNumberFileName(), file.errorString()));
    QString line = QString::fromUtf8(file.readLine()).trimmed();
    // trimmed() leaves a byte-order mark in place, so it is stripped here before parsing.
    if (line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    bool ok = false;
    const qint64 number = line.toLongLong(&ok);
    if (!ok || number <= 0)
        throw base::UserError(
                QStringLiteral("%1 に見積番号がありません。").arg(printNumberFileName()));
    return number;
}

QByteArray workingLinesDigest(db::Transaction &work)
{
    // Each row hashed on its own and the hashes sorted: the digest does not depend on the
    // order the server returns the rows in.
    std::vector<QByteArray> rows;
    work.forEachRow(QStringLiteral("select * from M_2W"), {}, [&rows](const db::Row &row) {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (int i = 0; i < row.size(); ++i) {
            // Each value goes in its debug form followed by 0x1F, so the boundaries between values
            // are part of the hash.
            hash.addData(row.at(i).toDebugString().toUtf8());
            hash.addData(QByteArrayView("\x1f"));
        }
        rows.push_back(hash.result());
    });
    std::sort(rows.begin(), rows.end());
    QCryptographicHash all(QCryptographicHash::Sha1);
    for (const QByteArray &row : rows)
        all.addData(row);
    return all.result();
}

std::optional<QByteArray> workingLinesDigest(sheet::WorkingSheets &sheets)
{
    // The digest stays empty unless the read runs the callback.
    std::optional<QByteArray> digest;
    sheets.read([&digest](db::Transaction &tx) {
        digest = workingLinesDigest(tx);
        return true;
    });
    return digest;
}

void stampIssueDate(db::Connection &estimate, qint64 number, const QDate &today)
{
    estimate.ensureConnected();
    db::Transaction tx(estimate);
    // Only the live header of that number receives today's date; a number with no live header
    // updates no row.
    tx.exec(QStringLiteral("UPDATE DAT_MITUMORI_H set E_DATE01=:E_DATE01 "
                           "where M_NO=:M_NO and E_DATE04 is null"),
            {{QStringLiteral("E_DATE01"), today}, {QStringLiteral("M_NO"), number}});
    tx.commit();
}

void stampWorkingIssueDate(db::Connection &work, qint64 number, const QDate &today)
{
    db::Transaction tx(work);
    tx.exec(QStringLiteral("UPDATE M_1 set E_DATE01=:E_DATE01 where M_NO=:M_NO"),
            {{QStringLiteral("E_DATE01"), today}, {QStringLiteral("M_NO"), number}});
    tx.commit();
}

std::optional<int> makePrintCopy(db::Connection &work,
                                 db::Connection &estimate,
                                 qint64 number,
                                 PrintLines from,
                                 const std::function<void(int, int)> &progress)
{
    // Returns nullopt when the number has no live header, otherwise the count of lines copied.
    estimate.ensureConnected();
    const db::Params key = {{QStringLiteral("M_NO"), number}};
    db::Transaction shared(estimate);
    const auto header = shared.queryOptional(registeredHeaderSql, key);
    if (!header)
        return std::nullopt;

    db::Transaction local(work);
    // The marks depend on every line of the estimate, so the lines are read before any is
    // written.
    const std::vector<db::Row> lines = from == PrintLines::Working
                                               ? local.query(QStringLiteral("select * from M_2W"))
                                               : shared.query(registeredLinesSql, key);
    // The shared transaction ends once the header and lines are read; every write below goes to
    // the work database.
    shared.commit();
    const Parents parents = parentsOf(lines);

    // The print tables hold one estimate at a time, so they are cleared completely, not just the
    // rows of this number.
    local.exec(QStringLiteral("Delete from DAT_MITUMORI_H"));
    local.exec(QStringLiteral("Delete from DAT_MITUMORI_M"));
    insertHeader(local, *header);
    db::Statement insert = prepareLineInsert(local);
    const int total = int(lines.size());
    for (int i = 0; i < total; ++i) {
        const db::Row &row = lines[size_t(i)];
        bindLine(insert, row, number);
        // KAMOKU is bound after bindLine, so the print mark is the account that gets inserted.
        insert.bind(QStringLiteral("KAMOKU"), printMark(row, parents));
        insert.execute();
        // Progress runs (1, total) through (total, total); with no lines it is never called.
        if (progress)
            progress(i + 1, total);
    }
    // These tables are emptied in the same transaction as the copy, so all of these changes commit
    // together.
    local.exec(QStringLiteral("Delete from M_2_PRI"));
    local.exec(QStringLiteral("Delete from DAT_MITUMORI_M_P"));
    local.commit();
    return total;
}

std::optional<PrintHandOver> prepareEstimatePrint(EstimatePrintContext &c,
                                                  const sheet::CoverHeader &shown)
{
    base::Messages &messages = c.sheets.messages();
    // Reconnecting to the estimate database and leaving the sheets come first; if either fails,
    // nothing else is done.
    if (!reconnect(c.estimate, messages) || !c.sheets.leaveSheets())
        return std::nullopt;

    bool justRegistered = false;
    bool hasLines = false;
    sheet::SummaryTotals totals;
    const bool read = base::write(c.sheets.workConnection(), messages, [&](db::Transaction &tx) {
        // When the working lines hash the same as the last registration, the summary totals are
        // used as they are. Otherwise the cover is confirmed from the working lines and its totals
        // are taken.
        justRegistered = c.registeredLines && workingLinesDigest(tx) == *c.registeredLines;
        if (justRegistered) {
            totals = sheet::summaryTotals(tx);
        } else {
            // 表紙確定: the cover totals from the working lines.
            const sheet::CoverHeader stored = sheet::confirmCover(tx, shown);
            totals = {stored.estimate, stored.budget};
        }
        // An estimate with no working line ends here without a message.
        hasLines = tx.queryOptional(QStringLiteral("select first 1 CNT from M_2W")).has_value();
        return true;
    });
    if (!read || !hasLines)
        return std::nullopt;
    if (!shown.estimateNo || *shown.estimateNo <= 0) {
        messages.notice(QStringLiteral("登録してください。"));
        return std::nullopt;
    }
    qint64 number = *shown.estimateNo;

    try {
        db::Transaction tx(c.estimate);
        const auto registered
                = tx.queryOptional(registeredHeaderSql, {{QStringLiteral("M_NO"), number}});
        if (!registered) {
            messages.notice(notRegisteredMessage(number)
                            + QStringLiteral("\n\r 登録してください。"));
            return std::nullopt;
        }
        // The registered estimate and budget amounts must equal the totals above to the unit; any
        // difference asks the user to register again.
        if (amountOf(*registered, QStringLiteral("KIN_01")) != totals.estimate
            || amountOf(*registered, QStringLiteral("KIN_05")) != totals.budget) {
            messages.notice(QStringLiteral(
                    " 登録内容と金額が異なります。\n\r　\n\r     登録してください。"));
            return std::nullopt;
        }
    } catch (const db::DbError &e) {
        messages.notice(errorMessage(e.message()));
        return std::nullopt;
    }

    // Unless the user registers now, the copy takes the registered lines, not the changed working
    // ones. Registering switches the copy to the working lines under the number it returns.
    if (!justRegistered) {
        messages.notice(
                QStringLiteral("見積内容に変更がある場合は必ず登録してから印刷してください。"
                               "\n\r  \n\r   登録しない場合は見積印刷に反映されません。"));
        if (messages.ask(QStringLiteral("登録しますか？"))) {
            const std::optional<qint64> registered
                    = c.registerFirst ? c.registerFirst() : std::nullopt;
            if (!registered)
                return std::nullopt;
            number = *registered;
            justRegistered = true;
        }
    }

    try {
        // The steps run in order: number file, shared issue date, working issue date, then the
        // copy. A failure stops at that step and keeps the earlier ones.
        writePrintNumber(c.programFolder, number);
        const QDate today = c.sheets.clock().today();
        stampIssueDate(c.estimate, number, today);
        stampWorkingIssueDate(c.sheets.workConnection(), number, today);
        const std::optional<int> lines
                = makePrintCopy(c.sheets.workConnection(),
                                c.estimate,
                                number,
                                justRegistered ? PrintLines::Working : PrintLines::Registered,
                                c.progress);
        // makePrintCopy returns nullopt when it finds no live header for the number.
        if (!lines) {
            messages.notice(notRegisteredMessage(number));
            return std::nullopt;
        }
        return PrintHandOver{number, *lines, today};
    } catch (const base::UserError &e) {
        messages.notice(e.message());
    } catch (const db::DbError &e) {
        messages.notice(errorMessage(e.message()));
    }
    return std::nullopt;
}

bool handOverListEstimate(db::Connection &work,
                          db::Connection &estimate,
                          base::Messages &messages,
                          const QString &programFolder,
                          qint64 number)
{
    try {
        estimate.ensureConnected();
        const db::Params key = {{QStringLiteral("M_NO"), number}};
        db::Transaction shared(estimate);
        const auto header = shared.queryOptional(registeredHeaderSql, key);
        if (!header) {
            messages.notice(notRegisteredMessage(number));
            return false;
        }
        writePrintNumber(programFolder, number);
        db::Transaction local(work);
        // Only rows of this number are replaced here, unlike makePrintCopy, which empties the
        // whole print tables.
        local.exec(QStringLiteral("Delete from DAT_MITUMORI_H where M_NO=:M_NO"), key);
        local.exec(QStringLiteral("Delete from DAT_MITUMORI_M where M_NO=:M_NO"), key);
        insertHeader(local, *header);
        local.exec(QStringLiteral("Delete from M_2_PRI"));
        db::Statement insert = prepareLineInsert(local);
        // Lines stream from the shared transaction straight into the local insert, with KAMOKU as
        // registered, so both transactions stay open until the local one commits and then the
        // shared one.
        shared.forEachRow(registeredLinesSql, key, [&](const db::Row &row) {
            bindLine(insert, row, number);
            insert.execute();
        });
        local.commit();
        shared.commit();
        return true;
    } catch (const base::UserError &e) {
        messages.notice(e.message());
    } catch (const db::DbError &e) {
        messages.notice(errorMessage(e.message()));
    }
    return false;
}

} // namespace vela::output
