/*
 * Checks a finished soak run against the journals the workstations wrote and the shared Estimate
 * database they left behind, and returns violations and summary figures. checkSoak first walks
 * every journal entry: it rejects any shown text that no program message pattern matches, indexes
 * registerings by job and the successful ones by number, and counts refusals by their reason. It
 * then reads the database in one read-only snapshot, counts leftovers and compares each estimate
 * header with the registering its job names. Finally it flags successful registerings that
 * vanished or were overtaken, checks every load against the version it should have read, and
 * builds the figures.
 */
#include "soakcheck.h"

#include "base/operation.h"
#include "db/transaction.h"

#include <QHash>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>

namespace vela::soak {

namespace {

// A pattern fragment, not a literal: it is joined unescaped into other patterns and also used
// alone, and its group accepts either a bracketed name without a closing bracket or newline inside
// it, or one fixed alternative.
const QString lockConflict
        = u"他の端末が(「[^」\n]+」|同じデータ)を使用中のため、処理できませんでした。\n"
          "何も変更していません。しばらくしてから、もう一度実行してください。"_qs;

// The texts registering, loading, the list and closing may show, as patterns.
const QList<QRegularExpression> &programMessages()
{
    // Built once, on the first call, as a function-local static, and then shared by every
    // isProgramMessage call.
    static const QList<QRegularExpression> patterns = [] {
        // Each entry is a regular expression, so the registering message's parts that come from
        // elsewhere, such as lostConnectionMessage, are escaped before being joined in.
        const QStringList texts = {
                u"登録しました。"_qs,
                u"登録 エラー発生 \n\r 再度 登録実行をしてください。"_qs,
                u"エラー: "_qs + lockConflict + u"\n\r 再度 (登録|読込)実行をしてください。"_qs,
                u"エラー: "_qs + QRegularExpression::escape(base::lostConnectionMessage())
                        + u"(\n\r 再度 (登録|読込)実行をしてください。)?"_qs,
                u"登録しました。\n\rただし、この端末の履歴と控えは書き込めませんでした。"
                "復旧ではこの登録を呼び出せません。"_qs,
                lockConflict,
                u"上書きするには、ロックを解除して下さい!"_qs,
                u"登録しますか？"_qs,
                u"本日日付をセットしますか？"_qs,
                u"消費税率を修正しますか？"_qs,
                u"上書きしてよろしいですか？"_qs,
                u"ユーザー；[^\n]* が編集中です。\n\r登録を続行しますか？"_qs,
                u"終了しますか？"_qs,
        };
        QList<QRegularExpression> list;
        // anchoredPattern makes a pattern match only the whole text, so a known message with
        // anything appended fails unless its pattern allows the tail.
        for (const QString &text : texts)
            list.append(QRegularExpression(QRegularExpression::anchoredPattern(text)));
        // When the server goes away: the notice of every operation, and closing's notice
        // with the database's own words after it.
        list.append(QRegularExpression(QRegularExpression::anchoredPattern(
                QRegularExpression::escape(base::lostConnectionMessage()))));
        // Anchored only at its start, so whatever follows the blank line, the database's own
        // words, is accepted.
        list.append(QRegularExpression(u"^作業中の明細を履歴に保存できませんでした。\n\n"_qs,
                                       QRegularExpression::DotMatchesEverythingOption));
        return list;
    }();
    return patterns;
}

// For example "w3 register overwrite № 17 「job」 (42 ms)", built from the entry's workstation, op,
// choice, number, job and duration.
QString describe(const JournalEntry &e)
{
    return u"%1 %2 %3 № %4 「%5」 (%6 ms)"_qs.arg(e.workstation, e.op, e.choice)
            .arg(e.number)
            .arg(e.job)
            .arg(e.durationMs());
}

// Every query given here must return one row whose single count column is aliased N.
qint64 count(db::Transaction &tx, const QString &sql)
{
    return *tx.queryOne(sql).int64(u"N"_qs);
}

// The database as the workstations left it.
void checkDatabaseState(db::Transaction &tx, QStringList &violations)
{
    // Each query counts rows of one kind that must not exist once every workstation has finished,
    // and any non-zero count becomes a violation carrying that count.
    const struct
    {
        const char *what;
        QString sql;
    } leftovers[] = {
            {"numbers registered more than once",
             u"select count(*) N from (select M_NO from DAT_MITUMORI_H group by M_NO "
             "having count(*) > 1)"_qs},
            {"numbers above the number generator",
             u"select count(*) N from DAT_MITUMORI_H where M_NO > GEN_ID(MITUMORI_H_ID, 0)"_qs},
            {"lines without their header",
             u"select count(*) N from DAT_MITUMORI_M m where not exists "
             "(select 1 from DAT_MITUMORI_H h where h.M_NO=m.M_NO)"_qs},
            {"rows left tagged by an overwrite",
             u"select (select count(*) from DAT_MITUMORI_H where PC_NAME starting 'DELETE_') "
             "+ (select count(*) from DAT_MITUMORI_M where PC_NAME starting 'DELETE_') N "
             "from RDB$DATABASE"_qs},
            {"editing marks left after every workstation closed",
             u"select count(*) N from MAS_SYAIN where IN_00 is not null"_qs},
            {"estimates left locked", u"select count(*) N from DAT_MITUMORI_H where KU_ROCK=1"_qs},
    };
    for (const auto &leftover : leftovers) {
        if (const qint64 n = count(tx, leftover.sql))
            violations.append(u"%1: %2"_qs.arg(QLatin1String(leftover.what)).arg(n));
    }
}

// The first line of what told the user why registering stopped: the database's refusal when
// there was one, else the last notice.
QString reason(const QStringList &shown)
{
    // The first text with the error prefix wins over later notices, because it carries the
    // database's refusal.
    const auto error = std::find_if(shown.begin(), shown.end(), [](const QString &text) {
        return text.startsWith(u"エラー: "_qs);
    });
    // When no error text exists, shown must not be empty, and checkSoak calls this only when it is
    // not. For "エラー: X\n\r 再度…" the result is "エラー: X", since only the part before the first
    // newline is kept and simplified() trims the rest.
    return (error != shown.end() ? *error : shown.last()).section(u'\n', 0, 0).simplified();
}

// Per kind of operation: how many, how long at the median and at worst.
QStringList durations(const std::vector<JournalEntry> &entries)
{
    // QMap keeps the kinds sorted, so lines print in a stable order; registerings are split by
    // choice into keys such as "register overwrite", and lost entries are left out.
    QMap<QString, QList<qint64>> byKind;
    for (const JournalEntry &e : entries) {
        if (e.op != u"lost"_qs)
            byKind[e.op == u"register"_qs ? e.op + u' ' + e.choice : e.op].append(e.durationMs());
    }
    QStringList lines;
    for (auto it = byKind.begin(); it != byKind.end(); ++it) {
        QList<qint64> ms = it.value();
        // Every list holds at least one duration, since a key is only created by appending. With
        // 20 sorted durations the median is index 10 and the 95th percentile is min(19, 19), index
        // 19; with one duration all three figures are index 0.
        std::sort(ms.begin(), ms.end());
        lines.append(u"  %1: %2 operations, median %3 ms, 95th percentile %4 ms, slowest %5 ms"_qs
                             .arg(it.key(), -18)
                             .arg(ms.size())
                             .arg(ms.at(ms.size() / 2))
                             .arg(ms.at(std::min<qsizetype>(ms.size() - 1, ms.size() * 95 / 100)))
                             .arg(ms.last()));
    }
    return lines;
}

} // namespace

// True when at least one pattern matches the whole text.
bool isProgramMessage(const QString &text)
{
    return std::any_of(programMessages().begin(),
                       programMessages().end(),
                       [&text](const QRegularExpression &p) { return p.match(text).hasMatch(); });
}

// Keeps pointers into entries for the whole call, so entries must not change while it runs; shared
// must already be connected.
SoakReport checkSoak(db::Connection &shared,
                     const std::vector<JournalEntry> &entries,
                     const QStringList &workstations,
                     qint64 wallMs)
{
    SoakReport report;
    QStringList &violations = report.violations;

    // Keyed by job text; when a job appears twice it is reported, and the later entry replaces the
    // earlier one.
    QHash<QString, const JournalEntry *> registeringByJob;
    // Only successful registerings, several per number when overwrites succeeded.
    QHash<qint64, QList<const JournalEntry *>> registeredByNumber;
    QStringList closed;
    // Counted only when the failed registering showed something, keyed by reason()'s first line.
    QMap<QString, int> refusals;
    int serverLosses = 0;
    for (const JournalEntry &e : entries) {
        for (const QString &text : e.shown) {
            if (!isProgramMessage(text))
                violations.append(u"not one of the program's messages: 「%1」 in %2"_qs.arg(
                        text.simplified(), describe(e)));
        }
        // Only a successful close counts; the loop after this one reports every listed workstation
        // missing from here.
        if (e.op == u"close"_qs && e.outcome == u"ok"_qs)
            closed.append(e.workstation);
        if (e.op == u"lost"_qs)
            ++serverLosses;
        if (e.op == u"search"_qs && e.repeats > 0)
            violations.append(
                    u"the list showed %1 numbers twice: %2"_qs.arg(e.repeats).arg(describe(e)));
        if (e.op != u"register"_qs)
            continue;
        if (registeringByJob.contains(e.job))
            violations.append(u"the journals name the job 「%1」 twice"_qs.arg(e.job));
        registeringByJob.insert(e.job, &e);
        if (e.outcome == u"ok"_qs)
            registeredByNumber[e.number].append(&e);
        else if (!e.shown.isEmpty())
            ++refusals[reason(e.shown)];
    }
    for (const QString &ws : workstations) {
        if (!closed.contains(ws))
            violations.append(u"workstation %1 did not close"_qs.arg(ws));
    }

    // A single read-only snapshot, so the leftover counts and the header reads all see the same
    // state of the database.
    db::Transaction tx(shared, db::Transaction::Isolation::ReadOnlySnapshot);
    checkDatabaseState(tx, violations);

    // What is there against what was registered.
    QHash<qint64, const JournalEntry *> finalVersion;
    qint64 registeredLines = 0;
    for (const db::Row &h :
         tx.query(u"select M_NO, NAME02, KIN_01 from DAT_MITUMORI_H order by M_NO"_qs)) {
        const qint64 number = *h.int64(u"M_NO"_qs);
        // The job name in the header identifies which registering wrote this estimate, through
        // registeringByJob.
        const QString job = h.textOrEmpty(u"NAME02"_qs);
        const LinesDigest lines = registeredLinesDigest(tx, number);
        registeredLines += lines.count;
        const JournalEntry *r = registeringByJob.value(job);
        if (!r) {
            violations.append(
                    u"№ %1 holds 「%2」, which no workstation registered"_qs.arg(number).arg(job));
            continue;
        }
        // Recorded even for a lost registering, so the later loss check treats the number as
        // present.
        finalVersion.insert(number, r);
        // Cut off by the lost server at its commit: the workstation could not learn whether it
        // was written, nor read what it wrote.
        if (r->outcome == u"lost"_qs)
            continue;
        // Only the first mismatch in this order is reported for a header: failed outcome, other
        // number, other lines or checksum, then other amount; a negative line count in the journal
        // skips the lines comparison.
        if (r->outcome != u"ok"_qs)
            violations.append(
                    u"№ %1 holds a registering that reported it failed: %2"_qs.arg(number).arg(
                            describe(*r)));
        else if (r->number != number)
            violations.append(
                    u"№ %1 holds what was registered as № %2: %3"_qs.arg(number).arg(r->number).arg(
                            describe(*r)));
        else if (r->lines >= 0 && (r->checksum != lines.checksum || r->lines != lines.count))
            violations.append(u"№ %1 holds %2 lines other than the %3 registered: %4"_qs.arg(number)
                                      .arg(lines.count)
                                      .arg(r->lines)
                                      .arg(describe(*r)));
        else if (r->amount != h.int64(u"KIN_01"_qs).value_or(0))
            violations.append(u"№ %1 holds another amount than registered: %2"_qs.arg(number).arg(
                    describe(*r)));
    }
    // Ends the read-only snapshot; nothing was written.
    tx.commit();

    int registeredOk = 0, overwrites = 0, refused = 0, failed = 0, lost = 0;
    for (auto it = registeredByNumber.begin(); it != registeredByNumber.end(); ++it) {
        // A successful registering is lost when its number is absent, or when the version present
        // ended before it began and so should have been replaced by it. For example r at 100–200
        // ms against a present version that ended at 80 is reported; overlapping ones are not,
        // since either may win.
        const JournalEntry *last = finalVersion.value(it.key());
        for (const JournalEntry *r : it.value()) {
            ++registeredOk;
            if (!last)
                violations.append(u"lost: %1 is not there"_qs.arg(describe(*r)));
            else if (last != r && last->endMs < r->startMs)
                violations.append(u"lost: %1; it began after %2 had ended, which is there"_qs.arg(
                        describe(*r), describe(*last)));
        }
    }

    // Every load took one registered version whole, not an older one than it could see.
    int loads = 0, searches = 0;
    for (const JournalEntry &e : entries) {
        if (e.op == u"register"_qs) {
            // Booleans add as 0 or 1.
            overwrites += e.choice == u"overwrite"_qs && e.outcome == u"ok"_qs;
            refused += e.outcome == u"refused"_qs;
            failed += e.outcome == u"failed"_qs;
            lost += e.outcome == u"lost"_qs;
        }
        searches += e.op == u"search"_qs;
        if (e.op != u"load"_qs)
            continue;
        ++loads;
        // A failed load that showed the user nothing means a registered number silently returned
        // no estimate.
        if (e.outcome != u"ok"_qs) {
            if (e.shown.isEmpty())
                violations.append(
                        u"loading found nothing under a registered number: %1"_qs.arg(describe(e)));
            continue;
        }
        const JournalEntry *r = registeringByJob.value(e.job);
        // A registering cut off at its commit may have been written; what it wrote is unknown,
        // as is what one wrote whose lines could not be read back.
        if (r && (r->outcome == u"lost"_qs || r->lines < 0 || e.lines < 0))
            continue;
        // A load must match its registering exactly in number, checksum, line count and amount; an
        // unknown job also fails here.
        if (!r || r->outcome != u"ok"_qs || r->number != e.number || r->checksum != e.checksum
            || r->lines != e.lines || r->amount != e.amount) {
            violations.append(
                    u"a load read no registered version whole: %1 with %2 lines"_qs.arg(describe(e))
                            .arg(e.lines));
            continue;
        }
        for (const JournalEntry *newer : registeredByNumber.value(e.number)) {
            // A stale read: a newer successful registering of the same number began after r ended
            // and ended before the load began. For example r ending at 100, newer at 150–300 and a
            // load starting at 400 is reported; r itself never qualifies, since it cannot end
            // before it starts.
            if (r->endMs < newer->startMs && newer->endMs < e.startMs) {
                violations.append(
                        u"a load read %1 although %2 was registered before it began"_qs.arg(
                                describe(*r), describe(*newer)));
                break;
            }
        }
    }

    // At least one millisecond, so the rates below never divide by zero.
    const double seconds = double(std::max<qint64>(wallMs, 1)) / 1000.0;
    // Returns end() when there are no entries, which the slowest-operation line checks for.
    const auto slowest = std::max_element(
            entries.begin(), entries.end(), [](const JournalEntry &a, const JournalEntry &b) {
                return a.durationMs() < b.durationMs();
            });
    QStringList &f = report.figures;
    f.append(u"ran %1 s on one shared Estimate database"_qs.arg(seconds, 0, 'f', 1));
    // "none lost" is added only when no violation of any kind was found, not just no loss.
    f.append(u"registerings: %1 succeeded (%2 of them overwrites), %3 refused before writing, "
             "%4 rolled back with a message%5"_qs.arg(registeredOk)
                     .arg(overwrites)
                     .arg(refused)
                     .arg(failed)
                     .arg(violations.isEmpty() ? u"; none lost"_qs : QString()));
    if (serverLosses > 0)
        f.append(u"the server went away under the workstations %1 times; %2 registerings were "
                 "cut off at their commit"_qs.arg(serverLosses)
                         .arg(lost));
    f.append(u"estimates in the database: %1 with %2 lines; %3 loads, %4 list searches"_qs
                     .arg(finalVersion.size())
                     .arg(registeredLines)
                     .arg(loads)
                     .arg(searches));
    f.append(u"throughput: %1 registerings/s, %2 operations/s"_qs
                     .arg(registeredOk / seconds, 0, 'f', 2)
                     .arg(double(entries.size()) / seconds, 0, 'f', 2));
    if (slowest != entries.end())
        f.append(u"slowest operation: "_qs + describe(*slowest));
    // One line per kind of operation, in key order, after the totals.
    f.append(durations(entries));
    // Refusal reasons come out sorted by their text, each with its count.
    for (auto it = refusals.begin(); it != refusals.end(); ++it)
        f.append(u"  refused %1×: %2"_qs.arg(it.value()).arg(it.key()));
    return report;
}

} // namespace vela::soak
