/*
 * Turns vela-admin's command line into one of six commands and its outcome into exit code 0, 1 or
 * 2. runAdminCommand strips an optional leading --folder and answers --version and help requests
 * before anything is loaded. It runs prepare without settings, and every other command only after
 * loading the folder's settings, starting a local server when the database is local and calling
 * recoverInterruptedRestore where this workstation holds it. Each command parses its own arguments
 * with parseCommandLine, gathers notices in ConsoleMessages until it knows whether it succeeded,
 * and draws progress through ProgressLine; UsageError yields 2, other user and database errors 1.
 */
#include "admincommands.h"

#include "appsettings.h"
#include "maintenance.h"
#include "programhelp.h"
#include "restorecandidate.h"
#include "restoreswap.h"
#include "session.h"

#include "base/messages.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "register/estimatelist.h"
#include "tools/clock.h"
#include "tools/japanesetext.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <functional>
#include <map>

#include <ibase.h>

namespace vela::app {

namespace {

// Built once on first call. The keys are also the only command names runAdminCommand accepts, and
// because std::map orders its keys, adminHelp lists the per-command sections as backup, list,
// optimize, prepare, restore, verify rather than in the order written here.
const std::map<QString, const char *> &commandHelp()
{
    static const std::map<QString, const char *> help = {
            {QStringLiteral("backup"),
             "使い方: vela-admin backup FILE.zip\n"
             "\n"
             "見積データベースをサーバーでバックアップし、backup.fbk を1つだけ入れた ZIP を\n"
             "FILE.zip に書きます。同じ名前の ZIP は、新しい ZIP ができあがってから置き換えます。\n"
             "データベースを持つワークステーション（サーバー）でだけ実行できます。\n"
             "\n"
             "cron の例（毎晩 2 時、曜日ごとの7世代）:\n"
             "  0 2 * * * cd /srv/office/VELA && vela-admin backup ../BACK_UP/night-$(date "
             "+\\%a).zip\n"},
            {QStringLiteral("restore"),
             "使い方: vela-admin restore FILE.zip|FILE.par|FILE.fbk [--yes]\n"
             "\n"
             "バックアップから見積データベースを戻します。ZIP / PAR は最初のファイルが .fbk\n"
             "（サーバーのバックアップ）か .fdb（データベースそのもの）であるものに限ります。\n"
             "新しいデータベースを別のファイルに作り、データベースサーバーの外の別のプロセスで\n"
             "検査します（戻す途中の警告、データベースの検査、バックアップ時の記録との照合）。\n"
             "すべて正常なときだけ入れ替えます。それまでのデータベースは\n"
             "<名前>_yyyymmdd_hhnnss.fdb として同じフォルダーに残ります。番号（ジェネレーター）は\n"
             "バックアップ時と以前のデータベースのうち大きいほうより戻りません。\n"
             "ほかのワークステーションが接続している間は実行しません。\n"
             "\n"
             "  --yes   確認の質問をせずに実行します（端末でないときは必須）\n"},
            {QStringLiteral("verify"),
             "使い方: vela-admin verify FILE.zip|FILE.par|FILE.fbk\n"
             "\n"
             "バックアップを一時データベースに戻して検査し、すべての表の件数と内容、\n"
             "ジェネレーターの値をバックアップ時に書いた記録（manifest.json）と照合します。\n"
             "今のデータベースとは比べないので、その後に登録が進んでいても正しく判定します。\n"
             "一時データベースは最後に削除します。戻せないバックアップや記録と合わない表が\n"
             "あれば終了コード 1 です。記録のない古いバックアップは、戻せることと検査だけを\n"
             "確かめます。\n"},
            {QStringLiteral("prepare"),
             "使い方: vela-admin prepare FILE TARGET\n"
             "\n"
             "バックアップ FILE を新しいデータベース TARGET に戻し、restore と同じ検査をします。\n"
             "データベースエンジンをこのプロセスの中で動かすので、壊れたバックアップでも\n"
             "データベースサーバーには影響しません。restore と verify はこれを別のプロセスとして\n"
             "起動します。進み具合と結果を @progress / @step / @report の行で出力します。\n"
             "検査に通れば終了コード 0、通らなければ 1 です。\n"},
            {QStringLiteral("optimize"),
             "使い方: vela-admin optimize\n"
             "\n"
             "データー最適化: 不要になった古い版のレコードの片付け（スイープ）、すべての\n"
             "索引の統計の更新、データベースの検査を行います。ほかのワークステーションが\n"
             "使っている間も実行できます。検査で誤りが見つかれば終了コード 1 です。\n"},
            {QStringLiteral("list"),
             "使い方: vela-admin list [--from 日付] [--to 日付] [--name 文字] [--status 区分] "
             "[--tsv]\n"
             "\n"
             "登録されている見積を見積№の新しい順に表示します。\n"
             "  --from, --to   見積日の範囲（2024-05-09、2024/05/09 または 20240509）\n"
             "  --name         工事名称に含まれる文字\n"
             "  --status       有効、営業中、受注、無効、請求書 のどれか\n"
             "  --tsv          タブ区切り（見出し行つき）で出力します\n"},
    };
    return help;
}

// Checked both against the command word and against every argument after it, so `vela-admin
// restore x.zip -h` shows help instead of restoring.
bool isHelp(const QString &argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

// A usage mistake: told on stderr with a pointer to the help.
class UsageError : public base::UserError
{
public:
    using UserError::UserError;
};

// The options of one command: its plain arguments and its --name value pairs.
struct CommandLine
{
    // Arguments that are neither a known option nor start with "--"; a single-dash word such as
    // "-x" lands here and is counted as a file.
    QStringList plain;
    // A value option given twice keeps its last value.
    std::map<QString, QString> values;
    QStringList flags;

    QString value(const char *name) const
    {
        const auto it = values.find(QLatin1String(name));
        return it == values.end() ? QString() : it->second;
    }
    bool has(const char *name) const { return flags.contains(QLatin1String(name)); }
};

// Walks the arguments once. A value option takes the next argument whatever it looks like, so
// `--name --tsv` searches for the text "--tsv". The count of plain arguments must match exactly:
// `backup a.zip b.zip` fails with the one-file message, and any plain argument to optimize or list
// fails with the list of extras.
CommandLine parseCommandLine(const QStringList &arguments,
                             const QStringList &valueOptions,
                             const QStringList &flagOptions,
                             int plainCount)
{
    CommandLine line;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (valueOptions.contains(a)) {
            if (i + 1 >= arguments.size())
                throw UsageError(QStringLiteral("%1 には値が必要です。").arg(a));
            line.values[a] = arguments[++i];
        } else if (flagOptions.contains(a)) {
            line.flags << a;
        } else if (a.startsWith(QLatin1String("--"))) {
            throw UsageError(QStringLiteral("知らないオプションです: %1").arg(a));
        } else {
            line.plain << a;
        }
    }
    if (line.plain.size() != plainCount)
        throw UsageError(
                plainCount == 0
                        ? QStringLiteral("余分な引数があります: %1").arg(line.plain.join(u' '))
                        : QStringLiteral("ファイルを%1つ指定してください。").arg(plainCount));
    return line;
}

// Notices go to stdout when the command succeeds and to stderr when it fails; questions are
// asked only of a person at the terminal, or answered by --yes.
class ConsoleMessages : public base::Messages
{
public:
    // With assumeYes every question is answered yes without being shown.
    ConsoleMessages(AdminConsole &console, bool assumeYes)
        : m_console(console)
        , m_assumeYes(assumeYes)
    {}

    void notice(const QString &text) override { m_notices << text; }
    // Without a person at the terminal a question is refused and the reason is queued as a notice.
    // Otherwise the prompt goes to stderr and only "y" or "yes", in any case and with surrounding
    // spaces trimmed, counts as yes; an empty line or end of input is no.
    bool ask(const QString &text) override
    {
        if (m_assumeYes)
            return true;
        if (!m_console.questionsAsked) {
            m_notices << QStringLiteral(
                    "確認できないため中止しました。"
                    "質問に はい と答えて実行するには --yes を付けてください。");
            return false;
        }
        m_console.err << text << QStringLiteral(" [y/N] ") << Qt::flush;
        const QString answer = m_console.in.readLine().trimmed().toLower();
        return answer == QLatin1String("y") || answer == QLatin1String("yes");
    }

    // Writes the queued notices in order to the stream that matches the outcome, then forgets
    // them, so a second call prints nothing more.
    void flush(bool succeeded)
    {
        QTextStream &to = succeeded ? m_console.out : m_console.err;
        for (const QString &text : std::as_const(m_notices))
            to << text << '\n';
        m_notices.clear();
    }

private:
    AdminConsole &m_console;
    bool m_assumeYes;
    QStringList m_notices;
};

// A progress line redrawn in place on the terminal; nothing when no one watches.
class ProgressLine
{
public:
    // m_shown is -1 while nothing has been drawn, and stays so when progress is not shown, so
    // finish then writes nothing.
    explicit ProgressLine(AdminConsole &console, QString what)
        : m_console(console)
        , m_what(std::move(what))
    {}
    ~ProgressLine() { finish(); }

    // The callback keeps a pointer to this object and must not be called after it is destroyed.
    // Only a change of percent is redrawn: '\r' returns to the line start and the percent is
    // padded to three places, so " 5%" overwrites " 50%" cleanly.
    Progress callback()
    {
        return [this](int percent, const QString &) {
            if (!m_console.progressShown || percent == m_shown)
                return;
            m_shown = percent;
            m_console.err << '\r' << m_what << QStringLiteral(" %1%").arg(percent, 3) << Qt::flush;
        };
    }
    // Ends the drawn line so later output starts on its own line; called from the destructor too,
    // so an exception still leaves the terminal tidy, and a repeated call is harmless because
    // m_shown is reset.
    void finish()
    {
        if (m_shown >= 0)
            m_console.err << '\n' << Qt::flush;
        m_shown = -1;
    }

private:
    AdminConsole &m_console;
    QString m_what;
    int m_shown = -1;
};

// A relative file is taken from `folder` and ".." is folded away: folder /srv/office/VELA with
// ../BACK_UP/a.zip gives /srv/office/BACK_UP/a.zip.
QString absolute(const QString &folder, const QString &file)
{
    return QDir::cleanPath(QDir(folder).absoluteFilePath(file));
}

// Takes no --yes, so any question asked during a backup is put to the person at the terminal or
// refused. The progress line is finished before notices are printed so they start on a fresh line.
int backup(const AppSettings &s, const QStringList &arguments, const QString &cwd, AdminConsole &c)
{
    const CommandLine line = parseCommandLine(arguments, {}, {}, 1);
    ConsoleMessages messages(c, false);
    ProgressLine progress(c, QStringLiteral("バックアップ中"));
    const bool done = backupEstimateDatabase(
            s, absolute(cwd, line.plain[0]), messages, progress.callback());
    progress.finish();
    messages.flush(done);
    return done ? adminSucceeded : adminFailed;
}

int restore(const AppSettings &s,
            const QStringList &arguments,
            const QString &cwd,
            AdminConsole &c,
            const tools::Clock &clock)
{
    // The source's extension is checked before any question is asked; confirmRestore runs before
    // progress starts, and a refusal prints its notices to stderr and fails without restoring.
    const CommandLine line = parseCommandLine(arguments, {}, {QStringLiteral("--yes")}, 1);
    const QString file = absolute(cwd, line.plain[0]);
    if (!isRestoreSource(file))
        throw UsageError(QStringLiteral("レストアできるのは .zip、.par、.fbk のファイルです: %1")
                                 .arg(line.plain[0]));
    ConsoleMessages messages(c, line.has("--yes"));
    if (!confirmRestore(s, messages)) {
        messages.flush(false);
        return adminFailed;
    }
    ProgressLine progress(c, QStringLiteral("レストア中"));
    const RestoreResult result
            = restoreEstimateDatabase(s, file, messages, clock.now(), progress.callback());
    progress.finish();
    // The path of the kept database is reported only after a successful restore that actually left
    // one.
    if (result.done && !result.kept.isEmpty())
        messages.notice(QStringLiteral("以前のデータベースは %1 に残しました。").arg(result.kept));
    messages.flush(result.done);
    return result.done ? adminSucceeded : adminFailed;
}

// An absent count prints "-"; a present one gets English thousands separators, so 1234567 prints
// as 1,234,567.
QString count(const std::optional<qint64> &n)
{
    return n ? QLocale(QLocale::English).toString(*n) : QStringLiteral("-");
}

// Left- or right-aligned in columns of half-width units, as a terminal draws Japanese text.
QString padded(const QString &text, int width, bool right = false)
{
    // Width is measured in terminal columns, so wide characters count double; text wider than the
    // column is neither cut nor padded.
    const QString fill(std::max(0, width - tools::textWidth(text)), u' ');
    return right ? fill + text : text + fill;
}

// Column widths are the widest cell of each column over all rows, header row included. Rows may be
// shorter than others, and columns past the end of `right` are left-aligned. Trailing spaces are
// trimmed so a left-aligned last column leaves no padding at line ends.
void printTable(QTextStream &out, const std::vector<QStringList> &rows, const QList<bool> &right)
{
    std::vector<int> widths;
    for (const QStringList &row : rows)
        for (int i = 0; i < row.size(); ++i) {
            if (size_t(i) >= widths.size())
                widths.push_back(0);
            widths[size_t(i)] = std::max(widths[size_t(i)], tools::textWidth(row[i]));
        }
    for (const QStringList &row : rows) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells << padded(row[i], widths[size_t(i)], right.value(i));
        QString line = cells.join(QStringLiteral("  "));
        while (line.endsWith(u' '))
            line.chop(1);
        out << line << '\n';
    }
}

int verify(const AppSettings &s, const QStringList &arguments, const QString &cwd, AdminConsole &c)
{
    const CommandLine line = parseCommandLine(arguments, {}, {}, 1);
    CandidateReport report;
    {
        ProgressLine progress(c, QStringLiteral("検証中"));
        report = verifyBackup(s, absolute(cwd, line.plain[0]), progress.callback());
    }
    if (!report.tables.empty()) {
        std::vector<QStringList> rows = {{QStringLiteral("表"),
                                          QStringLiteral("件数"),
                                          QStringLiteral("バックアップ時"),
                                          QStringLiteral("照合")}};
        // Without a manifest there is nothing to compare against, so the match column shows "-"
        // whatever `matches` holds.
        for (const TableCheck &t : report.tables)
            rows.push_back({t.table,
                            count(t.rows),
                            count(t.expectedRows),
                            !report.hadManifest ? QStringLiteral("-")
                            : t.matches         ? QStringLiteral("一致")
                                                : QStringLiteral("不一致")});
        printTable(c.out, rows, {false, true, true, false});
    }
    // Soundness is checked before the manifest, so an unusable backup fails with exit 1 even
    // though its table was already printed.
    if (!report.sound) {
        c.err << QStringLiteral("異常: このバックアップは使えません。") << '\n';
        for (const QString &problem : std::as_const(report.problems))
            c.err << problem << '\n';
        if (!report.detail.isEmpty())
            c.err << QStringLiteral("（データベースエンジンの報告: %1）").arg(report.detail)
                  << '\n';
        return adminFailed;
    }
    if (!report.hadManifest) {
        c.out << QStringLiteral(
                "このバックアップは戻せます。ただし内容の記録（manifest.json）がない"
                "古い形式のため、戻す途中の警告、データベースの検査とすべての行の"
                "読み出しだけを確かめました。中身がバックアップ時と同じかどうかは"
                "照合できません。")
              << '\n';
        return adminSucceeded;
    }
    c.out << QStringLiteral("正常: バックアップは戻せます。すべての表の件数と内容、"
                            "ジェネレーターの値がバックアップ時の記録と一致しました。")
          << '\n';
    return adminSucceeded;
}

// The check of a restore, in a process of its own: the database engine runs in here, with a
// lock folder of its own, on files the server never touches.
int prepare(const QStringList &arguments, const QString &cwd, AdminConsole &c)
{
    // Needs exactly a source and a target. Paths resolve against the current folder, never
    // --folder. For target /tmp/c.fdb the engine's folders are /tmp/c.fdb.engine/lock and
    // /tmp/c.fdb.engine/tmp.
    const CommandLine line = parseCommandLine(arguments, {}, {}, 2);
    const QString source = absolute(cwd, line.plain[0]);
    const QString target = absolute(cwd, line.plain[1]);
    const QString engine = target + QStringLiteral(".engine");
    if (!QDir().mkpath(engine + QStringLiteral("/lock"))
        || !QDir().mkpath(engine + QStringLiteral("/tmp")))
        throw base::UserError(QStringLiteral("フォルダー %1 を作成できません。").arg(engine));
    // Read by the engine when it first opens a file, which is after this.
    qputenv("FIREBIRD_LOCK", QFile::encodeName(engine + QStringLiteral("/lock")));
    qputenv("FIREBIRD_TMP", QFile::encodeName(engine + QStringLiteral("/tmp")));
    // Holds the last percent written: "@progress" is written only when the percent changes,
    // "@step" whenever a step name comes, and each is flushed at once so the process reading this
    // output sees it as it happens.
    int shown = -1;
    const CandidateReport report
            = buildCandidate(source, target, [&](int percent, const QString &step) {
                  if (!step.isEmpty())
                      c.out << QStringLiteral("@step ") << step << '\n';
                  if (percent != shown)
                      c.out << QStringLiteral("@progress ") << percent << '\n';
                  shown = percent;
                  c.out.flush();
              });
    // The leading newline puts "@report" at the start of a line of its own. The report is written
    // whether or not the check passed, and the exit code follows its soundness.
    c.out << QStringLiteral("\n@report ") << QString::fromUtf8(report.toJson()) << '\n';
    c.out.flush();
    // The engine is let go before the process ends, with every file closed.
    fb_shutdown(0, fb_shutrsn_app_stopped);
    return report.sound ? adminSucceeded : adminFailed;
}

int optimize(const AppSettings &s, const QStringList &arguments, AdminConsole &c)
{
    // Called only to reject any argument; optimize takes none.
    parseCommandLine(arguments, {}, {}, 0);
    // Each line of the optimisation's output is flushed as it comes, so a long sweep shows its
    // progress under cron logs too.
    const bool sound = optimizeEstimateDatabase(s, [&c](const QString &text) {
        c.out << text << '\n' << Qt::flush;
    });
    return sound ? adminSucceeded : adminFailed;
}

// 2024-05-09, 2024/05/09 or 20240509.
QDate parseDate(const QString &option, const QString &text)
{
    // Formats are tried in order and the first valid date wins; the one-letter month and day also
    // take 2024-5-9 and 2024/5/9. No match is a usage error naming the option.
    for (const char *format : {"yyyy-M-d", "yyyy/M/d", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(text, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    throw UsageError(
            QStringLiteral("%1 の日付が読めません: %2（例 2024-05-09）").arg(option, text));
}

int list(const AppSettings &s, const QStringList &arguments, AdminConsole &c)
{
    const QStringList values = {QStringLiteral("--from"),
                                QStringLiteral("--to"),
                                QStringLiteral("--name"),
                                QStringLiteral("--status")};
    const CommandLine line = parseCommandLine(arguments, values, {QStringLiteral("--tsv")}, 0);
    reg::EstimateSearch search;
    if (const QString from = line.value("--from"); !from.isEmpty()) {
        const QDate d = parseDate(QStringLiteral("--from"), from);
        search.fromYear = d.year();
        search.fromMonth = d.month();
        search.fromDay = d.day();
    }
    if (const QString to = line.value("--to"); !to.isEmpty()) {
        const QDate d = parseDate(QStringLiteral("--to"), to);
        search.toYear = d.year();
        search.toMonth = d.month();
        search.toDay = d.day();
    }
    search.jobName = line.value("--name");
    search.status = line.value("--status");
    // An unknown status is a usage error that lists the accepted values from reg::statusFilters.
    if (!search.status.isEmpty() && !reg::statusFilters().contains(search.status))
        throw UsageError(QStringLiteral("--status は %1 のどれかです。")
                                 .arg(reg::statusFilters().join(QStringLiteral("、"))));

    // The connection and transaction last only for the search; the commit comes before any output
    // is written.
    db::Connection connection(s.estimateParams());
    db::Transaction tx(connection);
    const std::vector<reg::EstimateListRow> found = reg::searchEstimates(tx, search);
    tx.commit();

    const QStringList titles = {QStringLiteral("見積№"),
                                QStringLiteral("見積日"),
                                QStringLiteral("区分"),
                                QStringLiteral("得意先"),
                                QStringLiteral("工事名称"),
                                QStringLiteral("見積金額"),
                                QStringLiteral("税込合計")};
    const bool tsv = line.has("--tsv");
    const QLocale grouped(QLocale::English);
    std::vector<QStringList> rows = {titles};
    for (const reg::EstimateListRow &r : found) {
        // TSV amounts are plain digits for other programs to read; the table shows them grouped,
        // e.g. 1,250,000.
        const auto money = [&](qint64 v) {
            return tsv ? QString::number(v) : grouped.toString(v);
        };
        rows.push_back({QString::number(r.number),
                        r.estimateDate.toString(tsv ? QStringLiteral("yyyy-MM-dd")
                                                    : QStringLiteral("yyyy/MM/dd")),
                        r.status,
                        r.customer,
                        r.jobName,
                        money(r.estimate),
                        money(r.totalWithTax)});
    }
    // Tabs and line breaks inside cells, header included, become spaces, so every row stays one
    // line with the same columns.
    if (tsv) {
        for (QStringList &row : rows) {
            for (QString &cell : row)
                cell.replace(u'\t', u' ').replace(u'\n', u' ');
            c.out << row.join(u'\t') << '\n';
        }
    } else {
        // The number and the two amounts are right-aligned; the count line follows the table and
        // is not part of it.
        printTable(c.out, rows, {true, false, false, false, false, true, true});
        c.out << QStringLiteral("%1 件").arg(found.size()) << '\n';
    }
    return adminSucceeded;
}

} // namespace

ProgramHelp adminHelp()
{
    ProgramHelp help{
            QStringLiteral("vela-admin"),
            QStringLiteral("見積データベースのバックアップ、レストア、検証、最適化と見積の一覧"),
            {QStringLiteral("[--folder プログラムフォルダー] コマンド [オプション]")},
            QStringLiteral("見積データベースの管理を行います。設定ファイル (NET.inf, NET.txt, "
                           "PASS.inf, VELA.ini) は見積と同じく、プログラムフォルダー（指定が"
                           "なければ今のフォルダー）から読みます。"),
            {{QStringLiteral("folder"),
              QStringLiteral("プログラムフォルダー"),
              QStringLiteral("このプログラムフォルダーの設定で実行します（コマンドより前に"
                             "置きます）。")}},
            {},
            {{QStringLiteral("コマンド"),
              QStringLiteral(
                      "  backup FILE.zip       データベースをバックアップして ZIP に保存します\n"
                      "  restore FILE          ZIP / PAR / FBK からデータベースをレストアします\n"
                      "  verify FILE           "
                      "バックアップを一時データベースに戻し、バックアップ時の"
                      "記録と\n"
                      "                        照合します\n"
                      "  optimize              スイープ、索引の統計の更新、データベースの検査を"
                      "行います\n"
                      "  list                  登録されている見積を一覧表示します\n"
                      "  prepare FILE TARGET   バックアップを新しいデータベース TARGET に戻して"
                      "検査します\n"
                      "                        （restore と verify が別のプロセスとして使います）\n"
                      "\n"
                      "各コマンドの説明: vela-admin コマンド --help")}}};
    // One section per command, taken from commandHelp's texts, so `vela-admin --help` and
    // `vela-admin backup --help` say the same thing.
    for (const auto &[name, text] : commandHelp())
        help.sections.push_back(
                {QStringLiteral("vela-admin ") + name, QString::fromUtf8(text), true});
    help.sections.push_back({QStringLiteral("終了ステータス"),
                             QStringLiteral("  0  成功\n  1  失敗\n  2  使い方の誤り")});
    help.sections.push_back({QStringLiteral("関連項目"), QStringLiteral("vela(1), cron(8)"), true});
    return help;
}

int runAdminCommand(const QStringList &arguments,
                    const QString &currentFolder,
                    AdminConsole &console,
                    const tools::Clock &clock)
{
    QStringList rest = arguments;
    QString folder = currentFolder;
    // --folder is recognised only as the very first argument; a relative folder resolves against
    // the current one.
    if (rest.value(0) == QLatin1String("--folder")) {
        if (rest.size() < 2) {
            console.err << QStringLiteral("--folder にはプログラムフォルダーが必要です。\n");
            return adminUsageError;
        }
        folder = absolute(currentFolder, rest[1]);
        rest = rest.mid(2);
    }
    // With no arguments the command is empty, which prints the full help to stderr with exit 2.
    const QString command = rest.value(0);
    rest = rest.mid(1);
    const ProgramHelp program = adminHelp();
    if (command == QLatin1String("--version") || command == QLatin1String("-v")) {
        console.out << versionText(program);
        return adminSucceeded;
    }
    if (command.isEmpty()) {
        console.err << helpText(program);
        return adminUsageError;
    }
    // `help backup` or `--help backup` prints that command's text; a missing or unknown name
    // prints the whole help, both with exit 0.
    if (isHelp(command) || command == QLatin1String("help")) {
        const auto it = commandHelp().find(rest.value(0));
        console.out << (it == commandHelp().end() ? helpText(program)
                                                  : QString::fromUtf8(it->second));
        return adminSucceeded;
    }
    const auto help = commandHelp().find(command);
    if (help == commandHelp().end()) {
        // The message calls the word an option when it starts with '-', so a mistyped global flag
        // is not reported as a command.
        console.err << (command.startsWith(u'-')
                                ? QStringLiteral("vela-admin: 知らないオプションです: %1\n")
                                : QStringLiteral("vela-admin: 知らないコマンドです: %1\n"))
                               .arg(command)
                    << usageText(program)
                    << QStringLiteral("vela-admin --help で説明を表示します。\n");
        return adminUsageError;
    }
    // Help after the command wins over anything else in the arguments and is answered before
    // settings are loaded, so it works in any folder.
    if (std::any_of(rest.begin(), rest.end(), isHelp)) {
        console.out << QString::fromUtf8(help->second);
        return adminSucceeded;
    }

    // Declared outside the try so the database-error handler can explain the failure with whatever
    // settings were loaded, or defaults if loading itself failed.
    AppSettings settings;
    try {
        // prepare runs before settings are loaded: it needs no configuration files and never
        // contacts the server.
        if (command == QLatin1String("prepare"))
            return prepare(rest, currentFolder, console);
        settings = loadSettings(folder);
        if (settings.estimateDatabaseIsLocal())
            LocalServer(localServerOptions(settings)).ensureRunning();
        if (holdsEstimateDatabase(settings)) {
            if (const auto recovered = recoverInterruptedRestore(settings))
                console.err << *recovered << '\n';
        }
        if (command == QLatin1String("backup"))
            return backup(settings, rest, currentFolder, console);
        if (command == QLatin1String("restore"))
            return restore(settings, rest, currentFolder, console, clock);
        if (command == QLatin1String("verify"))
            return verify(settings, rest, currentFolder, console);
        if (command == QLatin1String("optimize"))
            return optimize(settings, rest, console);
        // The command is known by this point, so the only name left is list.
        return list(settings, rest, console);
    } catch (const UsageError &e) {
        console.err
                << e.message()
                << QStringLiteral("\n（vela-admin %1 --help で使い方を表示します）\n").arg(command);
        return adminUsageError;
    } catch (const base::UserError &e) {
        console.err << e.message() << '\n';
        return adminFailed;
    } catch (const db::DbError &e) {
        console.err << explainConnectionError(e, settings) << '\n';
        return adminFailed;
    }
}

} // namespace vela::app
