#include "registration.h"

#include "base/operation.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "masters/taxrates.h"
#include "schema/tablelayouts.h"
#include "sheet/coverbook.h"
#include "sheet/linehistory.h"
#include "sheet/workingsheets.h"
#include "tools/numberformat.h"

#include <set>
#include <utility>

namespace vela::reg {

namespace {

// The shared header, in the column order the office's statements have always used.
const QString headerColumns = QStringLiteral(
        "M_NO,CD_SITEN,T_CD,NAME01,NAME02,NAME03,NAME04,NAME05,NAME06,NAME07,NAME08,TANTOU_CD1,"
        "NAME09,TANTOU_CD3,"
        "MEMO01,MEMO02,MEMO03,MEMO04,MEMO05,MEMO06,MEMO07,MEMO08,"
        "MEMO09,MEMO10,MEMO11,MEMO12,MEMO13,MEMO14,MEMO15,MEMO16,"
        "MEMO17,MEMO18,MEMO19,MEMO20,MEMO21,MEMO22,MEMO23,MEMO24,MEMO25,MEMO26,"
        "TANTOU_CD2,JU_BAN,KIN_01,KIN_02,KIN_03,KIN_04,KIN_05,KIN_06,ZEI_RITU,KU_TAX,KU_TAX_K,"
        "MITU_KU,e_date01,e_date02,e_date03,e_date04,PC_NAME");

// The header columns, with the lock column when the table has one (the shared header).
QStringList headerColumnList(bool withLock)
{
    QStringList columns = headerColumns.split(u',');
    if (withLock)
        columns.append(QStringLiteral("KU_ROCK"));
    return columns;
}

const QString newHeaderSql
        = schema::insertStatement(QStringLiteral("DAT_MITUMORI_H"), headerColumnList(true))
                  .replace(QStringLiteral(":M_NO,"), QStringLiteral("GEN_ID(MITUMORI_H_ID,1),"))
          + QStringLiteral(" RETURNING M_NO");

const QString overwriteHeaderSql
        = schema::insertStatement(QStringLiteral("DAT_MITUMORI_H"), headerColumnList(true));

// The registered lines keep every working column but S_KETA and S_NAME.
const QStringList &registeredLineColumns()
{
    static const QStringList columns = [] {
        QStringList c = schema::lineColumnNames();
        c.removeOne(QStringLiteral("S_KETA"));
        c.removeOne(QStringLiteral("S_NAME"));
        return c;
    }();
    return columns;
}

// The lines to register: only lines with text whose parent has text too, level by level, so
// that a breakdown under an empty summary row stays behind with its details. In the order
// registering numbers them.
std::vector<db::Row> selectedLines(db::Transaction &work)
{
    const std::vector<db::Row> withText = work.query(
            QStringLiteral("SELECT * FROM M_2W "
                           "WHERE (NAME01 IS NOT NULL OR NAME02 IS NOT NULL OR NAME03 IS NOT NULL) "
                           "AND L_KUBUN>0 ORDER BY CNT, L_KUBUN, M_KUBUN, S_KUBUN"));
    const auto key = [](const db::Row &row, const char *column) {
        return row.int64(QLatin1String(column)).value_or(0);
    };
    std::set<qint64> workTypes;
    for (const db::Row &row : withText)
        if (key(row, "M_KUBUN") == 0 && key(row, "S_KUBUN") == 0)
            workTypes.insert(key(row, "L_KUBUN"));
    std::set<std::pair<qint64, qint64>> breakdowns;
    for (const db::Row &row : withText)
        if (key(row, "M_KUBUN") > 0 && key(row, "S_KUBUN") == 0
            && workTypes.contains(key(row, "L_KUBUN")))
            breakdowns.insert({key(row, "L_KUBUN"), key(row, "M_KUBUN")});
    std::vector<db::Row> selected;
    for (const db::Row &row : withText) {
        const qint64 l = key(row, "L_KUBUN");
        const qint64 m = key(row, "M_KUBUN");
        const qint64 s = key(row, "S_KUBUN");
        if ((m == 0 && s == 0) || (m > 0 && s == 0 && workTypes.contains(l))
            || (m > 0 && s > 0 && breakdowns.contains({l, m})))
            selected.push_back(row);
    }
    return selected;
}

const QString lockedNotice = QStringLiteral("上書きするには、ロックを解除して下さい!");

const QString noLinesNotice = QStringLiteral(
        "明細がありません。\n\r 表紙だけ登録する場合も1行明細を作成してください。");

// The shared header keeps 四捨五入 as 2; the working header as 0.
qint64 registeredTaxCode(sheet::TaxRounding rounding)
{
    return rounding == sheet::TaxRounding::HalfUp ? 2 : sheet::workingTaxCode(rounding);
}

// The header as registered: the shared layout keeps TANTOU_CD3, the day of registering, the
// workstation, 四捨五入 as 2 and no rate for 単価内税.
db::Params headerParams(const sheet::CoverHeader &h, const QString &workstation, const QDate &today)
{
    db::Params p = sheet::coverParams(h);
    p.insert(p.end(),
             {{QStringLiteral("TANTOU_CD3"), h.staff3},
              {QStringLiteral("ZEI_RITU"),
               db::Numeric{h.rounding == sheet::TaxRounding::IncludedInPrices ? 0 : h.rate / 100,
                           2}},
              {QStringLiteral("KU_TAX_K"), registeredTaxCode(h.rounding)},
              {QStringLiteral("E_DATE02"), today},
              {QStringLiteral("PC_NAME"), workstation}});
    return p;
}

// A selected working line as a registered line: numbered by its position, without its own
// number, deletion mark, S_KETA and S_NAME.
void bindLine(db::Statement &insert,
              const db::Row &row,
              int position,
              qint64 number,
              const QString &workstation)
{
    static const QStringList copied = [] {
        QStringList names = registeredLineColumns();
        for (const char *own : {"CNT", "M_NO", "E_DATE04", "PC_NAME"})
            names.removeOne(QLatin1String(own));
        return names;
    }();
    for (const QString &column : copied)
        insert.bind(column, row.value(column));
    insert.bind(QStringLiteral("CNT"), position);
    insert.bind(QStringLiteral("M_NO"), number);
    insert.bind(QStringLiteral("PC_NAME"), workstation);
}

// What registering says when the shared database fails it: the lost server in the words every
// operation uses (nothing was registered), any other error with its text.
QString failureNotice(const db::DbError &e)
{
    if (e.connectionLost())
        return base::userMessage(e);
    return QStringLiteral("エラー: ") + base::userMessage(e)
           + QStringLiteral("\n\r 再度 登録実行をしてください。");
}

// Registering asks before it writes; every refusal ends it with nothing written to the shared
// database.
class Registering
{
public:
    Registering(RegisterContext &context, sheet::CoverHeader &header)
        : c(context)
        , h(header)
        , messages(context.sheets.messages())
        , clock(context.sheets.clock())
        , work(context.sheets.workConnection())
    {}

    RegisterOutcome run();

private:
    bool reconnect();
    std::optional<bool> hasLines();
    bool confirmCover();
    bool chooseNumbering();
    std::optional<bool> registeredNumberExists(qint64 number);
    bool takeNewNumber();
    // A registered estimate that its status closes is refused before anything is asked: it is
    // registered again only under a new number (別工登録).
    bool closedByStatus(qint64 number);
    bool overwriteAllowed(qint64 number);
    bool forgetNumber();
    void offerToday(bool newNumber);
    std::optional<masters::TaxRate> readRate(const QDate &date);
    bool writeSharedCopy(qint64 number, const std::vector<db::Row> &lines);
    bool writeLocalCopies(qint64 number, bool afterLostServer);

    RegisterContext &c;
    sheet::CoverHeader &h;
    base::Messages &messages;
    const tools::Clock &clock;
    db::Connection &work;
    RegisterOutcome out;
    std::optional<masters::TaxRate> taxDate;
    // The shared copy failed because the server went away; the user has been told once.
    bool serverLost = false;
    // The shared copy found the estimate it was to overwrite gone, and wrote nothing.
    bool refusedAtWrite = false;
};

bool Registering::reconnect()
{
    try {
        if (c.estimate.isConnected())
            c.estimate.disconnect();
    } catch (const db::DbError &) {
        // a broken attachment is released either way
    }
    try {
        // Firebird 3 keeps no session time zone: the server's clock is the office's.
        c.estimate.connect();
        return true;
    } catch (const db::DbError &e) {
        messages.notice(failureNotice(e));
        return false;
    }
}

// Whether the working set has a line with text; none when it could not be read (the error has
// been shown).
std::optional<bool> Registering::hasLines()
{
    return c.sheets.write([](db::Transaction &tx) {
        for (const char *column : {"NAME01", "NAME02", "NAME03"})
            tx.exec(QStringLiteral("UPDATE M_2W set %1=null where %1=''")
                            .arg(QLatin1String(column)));
        return std::optional(
                tx.queryOptional(QStringLiteral("select first 1 CNT from M_2W "
                                                "where NAME01 is not null or NAME02 is not null"))
                        .has_value());
    });
}

bool Registering::confirmCover()
{
    const std::optional<sheet::CoverHeader> stored = sheet::CoverBook(c.sheets).confirm(h);
    if (!stored)
        return false;
    const bool locked = h.locked;
    h = *stored;
    h.locked = locked;
    return true;
}

std::optional<masters::TaxRate> Registering::readRate(const QDate &date)
{
    // A rate that cannot be read never stops registering.
    try {
        db::Transaction tx(c.estimate);
        return masters::taxRateOn(tx, date);
    } catch (const db::DbError &) {
        return std::nullopt;
    }
}

bool Registering::forgetNumber()
{
    h.estimateNo.reset();
    return c.sheets.write(
            [](db::Transaction &tx) { tx.exec(QStringLiteral("UPDATE M_1 set M_NO=null")); });
}

// An estimate dated today or earlier may move to today; the rate follows when a newer one has
// come into force since the estimate date.
void Registering::offerToday(bool newNumber)
{
    const QDate today = clock.today();
    if (h.estimateDate.isValid() && h.estimateDate > today)
        return;
    if (!messages.ask(QStringLiteral("本日日付をセットしますか？")))
        return;
    std::optional<masters::TaxRate> rate;
    if (newNumber) {
        if (taxDate && taxDate->start > h.estimateDate
            && messages.ask(QStringLiteral("消費税率を修正しますか？")))
            rate = readRate(today);
    } else {
        taxDate = readRate(today);
        if (taxDate && taxDate->start > h.estimateDate
            && messages.ask(QStringLiteral("消費税率を修正しますか？")))
            rate = taxDate;
    }
    if (rate)
        h.rate = sheet::parseRate(tools::decimalText(rate->rate));
    h.estimateDate = today;
}

// What refuses the overwrite of a registered estimate as the shared database holds it: a status
// that closes it (受注, 請求書) or the lock another workstation set since this one loaded it.
std::optional<QString> overwriteRefusal(const db::Row &stored)
{
    const std::optional<qint64> status = stored.int64(QStringLiteral("MITU_KU"));
    if (status == 1)
        return QStringLiteral("この見積は、受注に設定されていますので上書きできません。");
    if (status == -2)
        return QStringLiteral("この見積は、請求書に設定されていますので上書きできません。");
    if (stored.int64(QStringLiteral("KU_ROCK")) == 1)
        return lockedNotice;
    return std::nullopt;
}

std::optional<db::Row> storedHeader(db::Transaction &tx, qint64 number)
{
    return tx.queryOptional(QStringLiteral("select * FROM DAT_MITUMORI_H "
                                           "where M_NO=:M_NO "
                                           "and E_DATE04 is null"),
                            {{QStringLiteral("M_NO"), number}});
}

bool Registering::closedByStatus(qint64 number)
{
    try {
        c.estimate.ensureConnected();
        db::Transaction tx(c.estimate);
        const std::optional<db::Row> stored = storedHeader(tx, number);
        const std::optional<qint64> status
                = stored ? stored->int64(QStringLiteral("MITU_KU")) : std::nullopt;
        if (status != 1 && status != -2)
            return false;
        messages.notice(*overwriteRefusal(*stored));
        return true;
    } catch (const db::DbError &) {
        // the registering meets the failure again when it connects, and says it there
        return false;
    }
}

bool Registering::overwriteAllowed(qint64 number)
{
    if (h.locked) {
        messages.notice(lockedNotice);
        return false;
    }
    try {
        db::Transaction tx(c.estimate);
        // Whatever refuses the overwrite is said before the overwrite is asked for.
        if (const std::optional<db::Row> stored = storedHeader(tx, number)) {
            if (const std::optional<QString> refusal = overwriteRefusal(*stored)) {
                messages.notice(*refusal);
                return false;
            }
        }
        if (!messages.ask(QStringLiteral("上書きしてよろしいですか？")))
            return false;
        const auto editing = tx.queryOptional(QStringLiteral("select first 1 * from MAS_SYAIN "
                                                             "where IN_00=:IN_00 and CD<>:CD"),
                                              {{QStringLiteral("IN_00"), QString::number(number)},
                                               {QStringLiteral("CD"), c.staffCode}});
        if (editing
            && !messages.ask(QStringLiteral("ユーザー；")
                             + editing->text(QStringLiteral("NAME")).value_or(QString())
                             + QStringLiteral(" が編集中です。\n\r登録を続行しますか？")))
            return false;
    } catch (const db::DbError &e) {
        messages.notice(failureNotice(e));
        return false;
    }
    return true;
}

// Whether the registered estimate of that number is there (marked deleted or not); none when it
// could not be read (the error has been shown).
std::optional<bool> Registering::registeredNumberExists(qint64 number)
{
    try {
        db::Transaction tx(c.estimate);
        const bool exists = tx.queryOptional(QStringLiteral("select first 1 M_NO from "
                                                            "DAT_MITUMORI_H where M_NO=:M_NO"),
                                             {{QStringLiteral("M_NO"), number}})
                                    .has_value();
        tx.commit();
        return exists;
    } catch (const db::DbError &e) {
        messages.notice(failureNotice(e));
        return std::nullopt;
    }
}

bool Registering::takeNewNumber()
{
    taxDate = readRate(QDate(9999, 12, 31));
    if (!forgetNumber())
        return false;
    offerToday(true);
    return true;
}

bool Registering::chooseNumbering()
{
    const qint64 number = h.estimateNo.value_or(0);
    if (number <= 0) {
        out.choice = RegisterChoice::NewNumber;
        offerToday(false);
        return true;
    }
    out.choice = c.chooser.choose();
    switch (out.choice) {
    case RegisterChoice::Overwrite: {
        if (h.locked)
            out.choice = RegisterChoice::Cancelled;
        // A number the Estimate database no longer holds (a restore went back before it) is
        // never written again by an overwrite: another estimate may be given it.
        const std::optional<bool> exists = registeredNumberExists(number);
        if (!exists)
            break;
        if (!*exists) {
            if (!messages.ask(QStringLiteral("見積№%1 は見積データベースにありません"
                                             "（バックアップから戻した後などです）。\n\r"
                                             "上書きはできません。新しい見積№で登録しますか？")
                                      .arg(number)))
                break;
            out.choice = RegisterChoice::NewNumber;
            return takeNewNumber();
        }
        return overwriteAllowed(number);
    }
    case RegisterChoice::NewNumber:
        return takeNewNumber();
    case RegisterChoice::Cancelled:
    case RegisterChoice::None:
        break;
    }
    out.choice = RegisterChoice::Cancelled;
    return false;
}

// The shared copy in one transaction: the old rows of an overwrite are first tagged with the
// owner tag and only tagged rows are deleted, so a failure anywhere leaves them as they were.
bool Registering::writeSharedCopy(qint64 number, const std::vector<db::Row> &lines)
{
    try {
        db::Transaction shared(c.estimate);
        db::Params header = headerParams(h, c.workstation, clock.today());
        header.emplace_back(QStringLiteral("KU_ROCK"), h.locked ? db::Value(1) : db::Value());
        if (number > 0) {
            const QString tag = QStringLiteral("DELETE_") + QString::number(number);
            for (const char *table : {"DAT_MITUMORI_M", "DAT_MITUMORI_H"}) {
                const QString t = QLatin1String(table);
                const qint64 tagged = shared.exec(
                        QStringLiteral("UPDATE %1 set PC_NAME=:TAG WHERE M_NO=:M_NO").arg(t),
                        {{QStringLiteral("TAG"), tag}, {QStringLiteral("M_NO"), number}});
                // The header went away since it was looked at: an overwrite never inserts.
                if (tagged == 0 && t == QLatin1String("DAT_MITUMORI_H")) {
                    messages.notice(QStringLiteral("見積№%1 は見積データベースにありません。"
                                                   "何も登録していません。\n\r"
                                                   "新規登録してください。")
                                            .arg(number));
                    refusedAtWrite = true;
                    return false;
                }
                shared.exec(QStringLiteral("DELETE FROM %1 WHERE M_NO=:M_NO and PC_NAME = :PC_NAME")
                                    .arg(t),
                            {{QStringLiteral("M_NO"), number}, {QStringLiteral("PC_NAME"), tag}});
            }
            header.emplace_back(QStringLiteral("M_NO"), number);
            shared.exec(overwriteHeaderSql, header);
        } else {
            number = *shared.execReturning(newHeaderSql, header).int64(QStringLiteral("M_NO"));
        }

        db::Statement insert = shared.prepare(
                schema::insertStatement(QStringLiteral("DAT_MITUMORI_M"), registeredLineColumns()));
        const int count = int(lines.size());
        int position = 0;
        for (const db::Row &row : lines) {
            bindLine(insert, row, ++position, number, c.workstation);
            insert.execute();
            if (c.progress)
                c.progress(position, count);
        }
        shared.commit();
        h.estimateNo = number;
        return true;
    } catch (const db::DbError &e) {
        serverLost = e.connectionLost();
        messages.notice(failureNotice(e));
        return false;
    }
}

// The workstation's own copies, written after the shared copy whether it succeeded or not: the
// history of lines and header, the local copy that 復旧 restores, and the number in the working
// header. After a lost server they are written when the work database is still reached, and a
// failure is not told again.
bool Registering::writeLocalCopies(qint64 number, bool afterLostServer)
{
    const QDateTime now = clock.now();
    const auto write = [&](db::Transaction &tx) {
        sheet::appendLineHistory(tx, number, now, c.workstation);
        db::Params header = headerParams(h, c.workstation, now.date());
        header.emplace_back(QStringLiteral("M_NO"), number);
        db::Params history = header;
        history.emplace_back(QStringLiteral("E_DATE04"), now);
        tx.exec(schema::insertStatement(QStringLiteral("DAT_M_H"), headerColumnList(false)),
                history);
        tx.exec(QStringLiteral("delete from DAT_MITUMORI_H"));
        tx.exec(schema::insertStatement(QStringLiteral("DAT_MITUMORI_H"), headerColumnList(false)),
                header);
        tx.exec(QStringLiteral("delete from DAT_MITUMORI_M"));
        // The copy carries the number, so that 復旧 finds it by the number shown.
        tx.exec(schema::lineCopySql(
                        QStringLiteral("DAT_MITUMORI_M"),
                        QStringLiteral("M_2W"),
                        {{QStringLiteral("M_NO"), QStringLiteral("cast(:M_NO as INTEGER)")}}),
                {{QStringLiteral("M_NO"), number}});
        if (h.estimateNo)
            tx.exec(QStringLiteral("UPDATE M_1 set M_NO=:M_NO"),
                    {{QStringLiteral("M_NO"), number}});
    };
    return afterLostServer ? base::write(work, messages, write, base::Step::FollowUp)
                           : c.sheets.write(write);
}

RegisterOutcome Registering::run()
{
    if (!c.sheets.leaveSheets())
        return out;
    if (h.names[1].isEmpty()) {
        messages.notice(QStringLiteral("工事名称を入力してください。"));
        return out;
    }
    const std::optional<bool> withLines = hasLines();
    if (!withLines)
        return out;
    if (!*withLines) {
        messages.notice(noLinesNotice);
        return out;
    }
    if (!c.sheets.recalculate() || !confirmCover())
        return out;
    if (h.estimateNo.value_or(0) > 0 && closedByStatus(*h.estimateNo))
        return out;
    if (!c.withoutQuestion && !messages.ask(QStringLiteral("登録しますか？")))
        return out;
    if (!reconnect())
        return out;
    const QDate datedBefore = h.estimateDate;
    const qint64 rateBefore = h.rate;
    if (!chooseNumbering())
        return out;
    // When the date and rate moved, the money block follows before anything is written.
    if ((h.estimateDate != datedBefore || h.rate != rateBefore) && !confirmCover())
        return out;

    // Nothing reaches the shared database unless the lines to write were gathered: an overwrite
    // with no lines would replace the registered ones with none.
    const std::optional<std::vector<db::Row>> lines = c.sheets.read(selectedLines);
    if (!lines)
        return out;
    if (lines->empty()) {
        messages.notice(noLinesNotice);
        return out;
    }
    const qint64 number = h.estimateNo.value_or(0);
    const bool written = writeSharedCopy(number, *lines);
    if (refusedAtWrite) {
        try {
            c.estimate.disconnect();
        } catch (const db::DbError &) {
            // the attachment is released either way
        }
        return out;
    }
    out.failed = !written;
    out.localCopyFailed = !writeLocalCopies(h.estimateNo.value_or(0), serverLost);
    if (out.failed) {
        // A lost server has been told once already.
        if (!serverLost)
            messages.notice(QStringLiteral("登録 エラー発生 \n\r 再度 登録実行をしてください。"));
    } else if (out.localCopyFailed) {
        messages.notice(QStringLiteral("登録しました。\n\r"
                                       "ただし、この端末の履歴と控えは書き込めませんでした。"
                                       "復旧ではこの登録を呼び出せません。"));
        out.succeeded = true;
    } else {
        messages.notice(QStringLiteral("登録しました。"));
        out.succeeded = true;
    }
    try {
        c.estimate.disconnect();
    } catch (const db::DbError &) {
        // the attachment is released either way
    }
    return out;
}

} // namespace

RegisterOutcome registerEstimate(RegisterContext &context, sheet::CoverHeader &header)
{
    return Registering(context, header).run();
}

void setEditingMark(db::Connection &estimate, qint64 staffCode, std::optional<qint64> number)
{
    try {
        estimate.ensureConnected();
        db::Transaction tx(estimate);
        tx.exec(QStringLiteral("UPDATE MAS_SYAIN set IN_00=:IN_00 where CD=:CD"),
                {{QStringLiteral("IN_00"),
                  number ? db::Value(QString::number(*number)) : db::Value()},
                 {QStringLiteral("CD"), staffCode}});
        tx.commit();
    } catch (const db::DbError &) {
        // the mark only warns; editing goes on without it
    }
}

bool estimateLocked(db::Transaction &estimateTx, qint64 number)
{
    const auto row
            = estimateTx.queryOptional(QStringLiteral("select KU_ROCK from DAT_MITUMORI_H "
                                                      "where M_NO=:M_NO and E_DATE04 is null"),
                                       {{QStringLiteral("M_NO"), number}});
    return row && row->int64(QStringLiteral("KU_ROCK")) == 1;
}

bool unlockEstimate(db::Connection &estimate, base::Messages &messages, qint64 number)
{
    if (!messages.ask(QStringLiteral("ロックを解除してよろしいですか？")))
        return false;
    try {
        estimate.ensureConnected();
        db::Transaction tx(estimate);
        tx.exec(QStringLiteral("UPDATE DAT_MITUMORI_H set KU_ROCK=null where M_NO=:M_NO"),
                {{QStringLiteral("M_NO"), number}});
        tx.commit();
        return true;
    } catch (const db::DbError &e) {
        messages.notice(QStringLiteral("エラー: ") + base::userMessage(e));
        return false;
    }
}

} // namespace vela::reg
