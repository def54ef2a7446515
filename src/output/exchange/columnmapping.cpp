/*
 * Maps the columns of an import file onto sheet line fields and imports its records into M_2X2 of
 * the work database. A ColumnMapping lists the file's columns, each with a name, an example from
 * the record on show and a target code; targets come first from the header names, then from the
 * correspondence saved in CMV_M, matched by name in open() or by column number in
 * recallCorrespondence(). saveCorrespondence() rewrites CMV_M and creates a marker file whose
 * presence tells open() that a correspondence was saved. importRecords() converts each record with
 * convert() and writes all of them in one transaction. prepareFileImport() makes CMV_M ready
 * before these are used.
 */
#include "columnmapping.h"

#include "linetext.h"

#include "base/operation.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "schema/catalog.h"
#include "sheet/calculation.h"
#include "sheet/line.h"
#include "tools/columntext.h"
#include "tools/japanesetext.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <utility>

namespace vela::output {

namespace {
// The column names and examples the dialog shows, as the saved correspondence keeps the names:
// 60 characters.
constexpr int workTextLength = 60;

// The saved correspondence keeps the column's name beside its number, so that a file with its
// columns in another order still finds its targets by name. It is read at the next import, so
// it is a table of the work database.
const QString createSavedSql
        = QStringLiteral("CREATE TABLE CMV_M(CD\tSMALLINT,CD2\tSMALLINT,NAME01\tVARCHAR(60))");

// M_2X2 is emptied and refilled on each import; KIN_03 and KIN_04 are always bound as null.
const QString insertImportedSql = QStringLiteral(
        "insert into M_2X2 (CNT,NAME01,NAME02,NAME03,B_CD,TAN,J_KAZU,M_KAZU,KIN_01,KIN_02,KIN_03,"
        "KIN_04,KAMOKU,S_CD,S_NAME) values (:CNT,:NAME01,:NAME02,:NAME03,:B_CD,:TAN,:J_KAZU,"
        ":M_KAZU,:KIN_01,:KIN_02,:KIN_03,:KIN_04,:KAMOKU,:S_CD,:S_NAME)");

// The unit (単位) holds 12 half-width units; the material code and supplier name 20 characters.
constexpr int unitWidth = 12;
constexpr int codeLength = 20;

// Cuts at 60 characters, e.g. a 75-character header name keeps its first 60.
QString workText(const QString &text)
{
    return text.left(workTextLength);
}

// An unknown code gives null, which target() turns into no target.
const MappingTarget *targetOf(int code)
{
    const auto found = std::find_if(mappingTargets().cbegin(),
                                    mappingTargets().cend(),
                                    [code](const MappingTarget &t) { return t.code == code; });
    return found != mappingTargets().cend() ? &*found : nullptr;
}
} // namespace

bool prepareFileImport(db::Connection &work, base::Messages &messages)
{
    try {
        // The table is created once; a CMV_M made without NAME01 gets the column added, so names
        // can be saved in it.
        if (!work.tableExists(QStringLiteral("CMV_M")))
            schema::runDdl(work, createSavedSql);
        if (!schema::columnInfo(work, QStringLiteral("CMV_M"), QStringLiteral("NAME01")))
            schema::runDdl(work, QStringLiteral("ALTER TABLE CMV_M ADD NAME01 VARCHAR(60)"));
    } catch (const db::DbError &e) {
        // A database error is told to the user and gives false; exceptions of other types pass
        // through.
        messages.notice(base::userMessage(e));
        return false;
    }
    return true;
}

ColumnMapping::ColumnMapping(db::Connection &work,
                             base::Messages &messages,
                             MappingFile file,
                             QString markerPath)
    : m_work(work)
    , m_messages(messages)
    , m_file(std::move(file))
    , m_markerPath(std::move(markerPath))
{}

int ColumnMapping::recordCount() const
{
    // The header line is not a record unless m_firstLineIsData; e.g. 101 lines with a header give
    // 100 records.
    return int(m_file.recordCount) - (m_firstLineIsData ? 0 : 1);
}

QStringList ColumnMapping::recordFields(int record)
{
    const qsizetype index = record - (m_firstLineIsData ? 1 : 0);
    if (index == 0)
        return m_file.header;
    // A one-entry cache: asking again for the record shown last avoids rereading the file.
    if (m_shown && m_shown->first == index)
        return m_shown->second;
    // Otherwise the file is read from the start up to that line; a file that ends sooner gives an
    // empty list.
    MappingRecords records(m_file);
    for (qsizetype i = 0; i <= index && records.next(); ++i)
        if (i == index)
            m_shown = std::make_pair(index, records.fields());
    return m_shown && m_shown->first == index ? m_shown->second : QStringList();
}

QString ColumnMapping::columnName(int column) const
{
    // Without a header the name is the column number, e.g. "3"; with one it is the header field,
    // column 3 taking header index 2.
    return m_firstLineIsData ? QString::number(column) : workText(m_file.header.value(column - 1));
}

void ColumnMapping::showExamples(int record)
{
    // A record past the end leaves every example empty.
    const QStringList fields = recordCount() >= record ? recordFields(record) : QStringList();
    for (MappingColumn &c : m_columns) {
        c.name = columnName(c.number);
        c.example = workText(fields.value(c.number - 1));
    }
}

void ColumnMapping::target(MappingColumn &column, int code)
{
    const MappingTarget *target = targetOf(code);
    // An unknown code stores 0 and an empty name, so a header or saved code that is no longer a
    // target is dropped.
    column.target = target ? code : 0;
    column.targetName = target ? target->name : QString();
}

bool ColumnMapping::open()
{
    m_record = 1;
    m_columns.clear();
    // The column count comes from the first line; each column, numbered from 1, starts with no
    // target.
    for (int c = 1; c <= int(m_file.header.size()); ++c)
        m_columns.push_back({c, {}, {}, 0, {}});
    showExamples(1);
    // Header names suggest targets first; a saved correspondence then overrides only the columns
    // it matches.
    if (!m_firstLineIsData)
        for (MappingColumn &c : m_columns)
            target(c, targetOfHeader(c.name));
    // The marker file stands for a saved correspondence; without it CMV_M is not read.
    if (!QFile::exists(m_markerPath))
        return true;
    // The saved correspondence by the columns' names.
    return applySaved(
            [](const MappingColumn &c, const SavedTarget &saved) { return c.name == saved.name; });
}

bool ColumnMapping::applySaved(
        const std::function<bool(const MappingColumn &, const SavedTarget &)> &matches)
{
    const std::optional<std::vector<SavedTarget>> saved
            = base::read(m_work, m_messages, [](db::Transaction &tx) {
                  std::vector<SavedTarget> targets;
                  tx.forEachRow(QStringLiteral("select CD,CD2,NAME01 from CMV_M order by CD"),
                                {},
                                [&](const db::Row &r) {
                                    targets.push_back(
                                            {int(r.int64(QStringLiteral("CD")).value_or(0)),
                                             r.text(QStringLiteral("NAME01")).value_or(QString()),
                                             int(r.int64(QStringLiteral("CD2")).value_or(0))});
                                });
                  return targets;
              });
    // A failed read gives false and leaves the targets as they were.
    if (!saved)
        return false;
    // The first saved row that matches a column gives its target.
    for (MappingColumn &c : m_columns) {
        // With CMV_M read in CD order, of two saved rows with the same name the one with the lower
        // CD wins.
        const auto found = std::find_if(saved->cbegin(), saved->cend(), [&](const SavedTarget &t) {
            return matches(c, t);
        });
        if (found != saved->cend())
            target(c, found->target);
    }
    return true;
}

void ColumnMapping::setFirstLineIsData(bool on)
{
    if (on == m_firstLineIsData)
        return;
    m_firstLineIsData = on;
    // The header now counts as a record or not, so record numbers shift; going back to record 1
    // keeps the view in range, and the targets stay as set.
    m_record = 1;
    showExamples(1);
}

bool ColumnMapping::showRecord(int record)
{
    // Record numbers run from 1 to recordCount(); any other leaves the view unchanged.
    if (record < 1 || record > recordCount())
        return false;
    m_record = record;
    showExamples(record);
    return true;
}

void ColumnMapping::setTarget(int column, int target)
{
    // Columns count from 1; a column out of range is ignored.
    if (column >= 1 && column <= int(m_columns.size()))
        this->target(m_columns[size_t(column - 1)], target);
}

bool ColumnMapping::saveCorrespondence()
{
    // The whole table is rewritten in one write, with a row for every column, those with target 0
    // included, so a recall restores every column.
    if (!base::write(m_work, m_messages, [&](db::Transaction &tx) {
            tx.exec(QStringLiteral("Delete from CMV_M"));
            db::Statement insert = tx.prepare(
                    QStringLiteral("insert into CMV_M (CD,CD2,NAME01) values (:CD,:CD2,:NAME01)"));
            for (const MappingColumn &c : m_columns) {
                insert.bind({{QStringLiteral("CD"), c.number},
                             {QStringLiteral("CD2"), c.target},
                             {QStringLiteral("NAME01"), c.name}});
                insert.execute();
            }
        }))
        return false;
    QFile marker(m_markerPath);
    // An existing marker is left as it is and only a missing one is created, empty; the rows are
    // already written when this fails, so the message says they were registered.
    if (!marker.exists() && !marker.open(QIODevice::WriteOnly)) {
        m_messages.notice(QStringLiteral("対応CDを登録しましたが、%1 を作れませんでした。\n%2")
                                  .arg(m_markerPath, marker.errorString()));
        return false;
    }
    return true;
}

bool ColumnMapping::recallCorrespondence()
{
    return applySaved([](const MappingColumn &c, const SavedTarget &saved) {
        // Matching by number suits a file with the same layout whose header names differ.
        return c.number == saved.number;
    });
}

namespace {

// The mapped fields of one record as a line of M_2X2, where imported lines wait to be pasted;
// why it cannot be one, when it cannot. Texts lose their line breaks and tabs and a long name
// continues in the specification, as the sheets take typed texts; a text that would still not
// fit is refused, never cut.
struct Converted
{
    // The line built so far; it is written only when error stays empty.
    sheet::Line line;
    int column = 0; // the file column at fault, from 1
    QString error;
};

Converted convert(const QStringList &fields, const std::vector<std::pair<int, QString>> &mapped)
{
    Converted c;
    sheet::Line &line = c.line;
    // Used after the loop to name the file column of NAME01 when the whole name is too long.
    std::map<QString, int> source; // line column → file column
    for (const auto &[column, target] : mapped) {
        const QString raw = fields.value(column - 1).trimmed();
        // An empty field leaves the line field unset, e.g. no quantity rather than 0.
        if (raw.isEmpty())
            continue;
        // Numbers and codes parse raw, while texts store and measure this version without line
        // breaks and tabs.
        const QString text = tools::removeLineBreaksAndTabs(raw).trimmed();
        source[target] = column;
        // refuse only records the fault; the check after the chain of targets ends the record.
        const auto refuse = [&](const QString &error) {
            c.column = column;
            c.error = error;
        };
        const auto number = [&](std::optional<qint64> &to, std::optional<qint64> value) {
            if (!value)
                refuse(QStringLiteral("数値ではありません。"));
            to = value;
        };
        const auto code = [&](std::optional<qint64> &to, qint64 maximum) {
            // The code is parsed after full-width characters are made half-width, with no decimals
            // allowed; e.g. a KAMOKU of 40000 is refused, being above 32767.
            const auto value = parseDecimal(tools::toHalfWidth(raw), 0);
            if (!value || *value < 0 || *value > maximum)
                refuse(QStringLiteral("0 から %1 までの整数ではありません。").arg(maximum));
            to = value;
        };
        const auto fitting = [&](std::optional<QString> &to, int length, bool halfWidth) {
            // A text over the limit takes the message overLength() returns as the error.
            if (const auto tooLong = tools::overLength(text, length, halfWidth))
                refuse(*tooLong);
            to = text;
        };
        // NAME01 is not measured here, as its limit depends on whether a specification was
        // imported, which is known only after the loop.
        if (target == QLatin1String("NAME01"))
            line.name01 = text;
        else if (target == QLatin1String("NAME02"))
            fitting(line.name02, tools::nameWidth, true);
        else if (target == QLatin1String("NAME03"))
            fitting(line.name03, tools::remarkWidth, true);
        else if (target == QLatin1String("TAN"))
            fitting(line.tan, unitWidth, true);
        else if (target == QLatin1String("B_CD"))
            fitting(line.bCd, codeLength, false);
        else if (target == QLatin1String("S_NAME"))
            fitting(line.sName, codeLength, false);
        else if (target == QLatin1String("M_KAZU"))
            number(line.mKazu, sheet::parseQuantity(raw));
        else if (target == QLatin1String("J_KAZU"))
            number(line.jKazu, sheet::parseQuantity(raw));
        else if (target == QLatin1String("KIN_02"))
            number(line.kin02, sheet::parseYen(raw));
        else if (target == QLatin1String("KIN_01"))
            number(line.kin01, sheet::parseYen(raw));
        else if (target == QLatin1String("KAMOKU"))
            code(line.kamoku, 32767);
        else if (target == QLatin1String("S_CD"))
            code(line.sCd, 2147483647);
        // The first refused field ends the record; the fields after it are not converted.
        if (!c.error.isEmpty())
            return c;
    }
    // A name beyond 40 half-width units continues in an empty specification.
    if (line.name01) {
        // Example: with NAME02 unset a name may use twice nameWidth, so a name between one and two
        // widths passes alone and is refused beside an imported specification.
        const bool spills = !line.name02;
        if (const auto tooLong
            = tools::overLength(*line.name01, tools::nameWidth * (spills ? 2 : 1), true)) {
            // source holds NAME01 whenever line.name01 is set, as both are set by the same
            // non-empty field.
            c.column = source[QStringLiteral("NAME01")];
            c.error = *tooLong;
            return c;
        }
    }
    // The budget quantity follows the estimate quantity, as it does when one is typed.
    if (!line.jKazu)
        line.jKazu = line.mKazu;
    sheet::cleanTexts(line);
    return c;
}

} // namespace

std::optional<int> ColumnMapping::importRecords(const std::function<bool(int, int)> &progress)
{
    // The mapped columns: targets 2 to 13; of two columns mapped to one field the later wins.
    std::vector<std::pair<int, QString>> mapped; // file column from 1, line column
    std::vector<const MappingColumn *> byTarget;
    for (const MappingColumn &c : m_columns)
        if (c.target > 1)
            byTarget.push_back(&c);
    // stable_sort keeps file order among columns with the same target, so the later file column
    // comes after the earlier one and overwrites its value in convert().
    std::stable_sort(byTarget.begin(), byTarget.end(), [](const auto *a, const auto *b) {
        return a->target < b->target;
    });
    for (const MappingColumn *c : byTarget)
        mapped.emplace_back(c->number, targetOf(c->target)->column);

    // The records are converted and written as they are read; a fault or a cancel rolls the
    // clipboard back to what it held.
    const int count = recordCount();
    // Counts the records stored and numbers CNT from 1.
    int written = 0;
    if (!refusableImport(m_messages, m_file.path, [&] {
            return base::write(m_work, m_messages, [&](db::Transaction &tx) {
                tx.exec(QStringLiteral("Delete from M_2X2"));
                db::Statement insert = tx.prepare(insertImportedSql);
                MappingRecords records(m_file);
                // With a header the first line read is skipped; std::exchange reads the flag and
                // clears it in one step.
                bool header = !m_firstLineIsData;
                while (records.next()) {
                    if (std::exchange(header, false))
                        continue;
                    const Converted c = convert(records.fields(), mapped);
                    // The refusal names the file line, the column as "n 列目（name）" and the reason
                    // from convert(), and leaves the write before this record is stored.
                    if (!c.error.isEmpty())
                        throw FileRefused(FileError{records.line(),
                                                    QStringLiteral("%1 列目（%2）")
                                                            .arg(c.column)
                                                            .arg(columnName(c.column)),
                                                    c.error});
                    const sheet::Line &l = c.line;
                    ++written;
                    insert.bind({{QStringLiteral("CNT"), written},
                                 {QStringLiteral("NAME01"), l.name01},
                                 {QStringLiteral("NAME02"), l.name02},
                                 {QStringLiteral("NAME03"), l.name03},
                                 {QStringLiteral("B_CD"), l.bCd},
                                 {QStringLiteral("TAN"), l.tan},
                                 {QStringLiteral("J_KAZU"), sheet::quantityValue(l.jKazu)},
                                 {QStringLiteral("M_KAZU"), sheet::quantityValue(l.mKazu)},
                                 {QStringLiteral("KIN_01"), l.kin01},
                                 {QStringLiteral("KIN_02"), l.kin02},
                                 {QStringLiteral("KIN_03"), db::Value()},
                                 {QStringLiteral("KIN_04"), db::Value()},
                                 {QStringLiteral("KAMOKU"), l.kamoku},
                                 {QStringLiteral("S_CD"), l.sCd},
                                 {QStringLiteral("S_NAME"), l.sName}});
                    insert.execute();
                    // progress receives the records written and the total, e.g. (50, 200) after
                    // the 50th; a false return cancels.
                    if (progress && !progress(written, count))
                        throw ImportCancelled();
                }
                // A read error ends the loop like the end of the file, so it is refused here
                // rather than importing only the part read.
                if (records.error())
                    throw FileRefused(*records.error());
                // A file with only a header, or no lines at all, is refused instead of leaving
                // M_2X2 empty.
                if (written == 0)
                    throw FileRefused(FileError{0, {}, QStringLiteral("取り込む行がありません。")});
            });
        }))
        return std::nullopt;
    return written;
}

} // namespace vela::output
