/*
 * Turns a takeoff file into the working set in three stages. TakeoffReader checks each line of the
 * CSV, TakeoffResolver matches its part and finishing set against the Estimate masters (caching
 * what it finds), and TakeoffWriter inserts a summary line per part and the composite lines per
 * entry into the work database. Constructing a TakeoffWriter clears the working set at once; add()
 * follows for each entry, and finish() must come last to roll up the amounts and store the header.
 * TakeoffDesk runs the stages, each inside a read transaction on Estimate or a write transaction
 * on the work database, and reports database errors through the messages.
 */
#include "takeoff.h"

#include "sheet/calculation.h"
#include "sheet/composites.h"
#include "sheet/rollup.h"
#include "sheet/sheetdata.h"
#include "sheet/workingsetwatch.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "schema/tablelayouts.h"
#include "tools/clock.h"
#include "tools/columntext.h"
#include "tools/japanesetext.h"

#include <algorithm>
#include <map>
#include <utility>

namespace vela::output {

namespace {

// Captions indexed by column, used to name places in errors and to spot the title line.
const QStringList columnNames = {QStringLiteral("部位"),
                                 QStringLiteral("仕上"),
                                 QStringLiteral("数量"),
                                 QStringLiteral("場所")};

// Takes a 0-based column. Columns past the four named ones get only a number: column 4 gives "5
// 列目".
QString columnPlace(int column)
{
    if (column >= columnNames.size())
        return QStringLiteral("%1 列目").arg(column + 1);
    return QStringLiteral("%1 列目（%2）").arg(column + 1).arg(columnNames[column]);
}

// The whole trimmed text must be an integer: "12" gives 12, while "12a" or an empty text give
// nullopt, which sends the caller to a lookup by name.
std::optional<qint64> number(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

// A part is a breakdown line (L_KUBUN) and each of its rows a line of its breakdown (M_KUBUN):
// both keys are small integers.
constexpr qint64 keyMaximum = 32767;

FileError noRows()
{
    return FileError{0, QString(), QStringLiteral("取り込む行がありません。")};
}

// The working set goes as a whole (header and lines); then the insert of the new lines.
db::Statement clearedForTakeoff(db::Transaction &work)
{
    // Both the header table M_1 and the working lines are deleted before the insert statement is
    // prepared. The prepared statement is then reused for every line written.
    for (const char *table : {"M_1", "M_2W"})
        work.exec(QStringLiteral("Delete from ") + QLatin1String(table));
    return work.prepare(schema::insertStatement(QStringLiteral("M_2W"), schema::lineColumnNames()));
}

} // namespace

// The separator is a comma and '#' marks a comment line, matching the file format described in the
// header.
TakeoffReader::TakeoffReader(const QString &path)
    : m_reader(path, {u',', false, true, u'#'})
{}

TakeoffReader::TakeoffReader(QIODevice &device)
    : m_reader(device, {u',', false, true, u'#'})
{}

// Only the first fault is kept. A negative column gives no place. The return value is false so
// that callers can write `return fail(...)`.
bool TakeoffReader::fail(qsizetype line, int column, const QString &reason)
{
    if (!m_error)
        m_error = FileError{line, column >= 0 ? columnPlace(column) : QString(), reason};
    return false;
}

bool TakeoffReader::next()
{
    if (m_error)
        return false;
    while (m_reader.next()) {
        const qsizetype line = qsizetype(m_reader.line());
        const QStringList &f = m_reader.fields();
        // A line made only of spaces counts as empty and is skipped.
        if (f.size() == 1 && f.front().trimmed().isEmpty())
            continue;
        // The place is the first missing column: a line with 2 fields is reported at column 2, "3
        // 列目（数量）".
        if (f.size() < 3)
            return fail(line, int(f.size()), QStringLiteral("部位・仕上・数量の3列が必要です。"));
        if (f.size() > 4)
            return fail(line, 4, QStringLiteral("列が多すぎます（4列まで）。"));
        // std::exchange sets the flag and returns its old value, so `first` is true only for the
        // first non-empty line that has 3 or 4 fields.
        const bool first = !std::exchange(m_seenLine, true);
        // The quantity is scaled by sheet::quantityScale; a title line is recognised only when
        // this parse fails.
        const std::optional<qint64> quantity = sheet::parseQuantity(f[2].trimmed());
        if (!quantity) {
            // A first line that names the columns is a title line.
            if (first && f[2].trimmed() == columnNames[2])
                continue;
            // Any other quantity that cannot be parsed, including a second title line, is a fault.
            return fail(line, 2, QStringLiteral("数量が数値ではありません。"));
        }
        if (f[0].trimmed().isEmpty())
            return fail(line, 0, QStringLiteral("部位がありません。"));
        if (f[1].trimmed().isEmpty())
            return fail(line, 1, QStringLiteral("仕上がありません。"));
        // The location is optional: with 3 fields, f.value(3) is empty. Line breaks and tabs are
        // removed before its width is checked.
        const QString location = tools::removeLineBreaksAndTabs(f.value(3)).trimmed();
        if (const auto tooLong = tools::overLength(location, tools::remarkWidth, true))
            return fail(line, 3, *tooLong);
        // The part and set are stored trimmed; the resolver compares against them exactly as they
        // are stored here.
        m_row = {line, f[0].trimmed(), f[1].trimmed(), *quantity, location};
        return true;
    }
    // Records the read fault directly rather than through fail(), since there is no column to
    // name.
    if (m_reader.fault())
        m_error = fileError(*m_reader.fault());
    return false;
}

TakeoffRead readTakeoffFile(QIODevice &device)
{
    TakeoffRead read;
    TakeoffReader reader(device);
    // Reads to the end or to the first fault; a fault stops next() for good.
    while (reader.next())
        read.rows.push_back(reader.row());
    read.error = reader.error();
    // A fault clears every row already read, so the window shows either all the rows or none of
    // them.
    if (read.error)
        read.rows.clear();
    else if (read.rows.empty())
        read.error = noRows();
    return read;
}

// Parts are selected once, when the resolver is built, and reused for every row after that.
TakeoffResolver::TakeoffResolver(db::Transaction &estimate)
    : m_estimate(estimate)
    , m_parts(masters::selectParts(estimate))
{}

std::optional<TakeoffEntry> TakeoffResolver::resolve(const TakeoffRow &row)
{
    // Unlike the reader, each refusal overwrites m_error. Callers stop at the first nullopt, so
    // the error they see is the latest one.
    const auto refuse = [&](int column, const QString &reason) {
        m_error = FileError{row.line, columnPlace(column), reason};
        return std::nullopt;
    };
    // A numeric part text is matched only against the code (bui), never against a name; any other
    // text must equal a part name exactly.
    const std::optional<qint64> partCode = number(row.part);
    const auto part = std::find_if(m_parts.begin(), m_parts.end(), [&](const masters::Part &p) {
        return partCode ? p.bui == *partCode : p.name == row.part;
    });
    if (part == m_parts.end())
        return refuse(0,
                      QStringLiteral("部位「%1」が部位マスターにありません。")
                              .arg(tools::excerpt(row.part)));
    // operator[] adds a new part with 0, so this row's count is one more than before, and the
    // part-count check below already includes the current part.
    const qint64 partLines = m_linesPerPart[part->bui] + 1;
    // A part may hold 32767 rows; the 32768th row for the same part is refused.
    if (partLines > keyMaximum)
        return refuse(0,
                      QStringLiteral("部位「%1」の行が多すぎます（1つの部位に%2行まで）。")
                              .arg(part->name)
                              .arg(keyMaximum));
    if (m_linesPerPart.size() > size_t(keyMaximum))
        return refuse(0, QStringLiteral("部位が多すぎます（%1部位まで）。").arg(keyMaximum));
    // The set is given either by its number or by a name that must lead to exactly one number
    // within the part.
    std::optional<qint64> bangou = number(row.set);
    if (!bangou) {
        const std::pair<qint64, QString> named{part->bui, row.set};
        // Results are cached per (part, name): nullopt means no set has that name, -1 means
        // several do, and anything else is the single BANGOU.
        auto found = m_numbers.find(named);
        if (found == m_numbers.end()) {
            const auto sets = m_estimate.query(
                    QStringLiteral("select BANGOU from MAS_SIAGE01 where BUI=:BUI "
                                   "and NAME_01=:NAME_01 order by BANGOU"),
                    {{QStringLiteral("BUI"), part->bui}, {QStringLiteral("NAME_01"), row.set}});
            // A name several sets share is no number: such a row is refused.
            std::optional<qint64> only;
            if (sets.size() == 1)
                only = sets.front().int64(QStringLiteral("BANGOU"));
            else if (sets.size() > 1)
                only = -1;
            // Misses and ambiguities are cached as well, so each (part, name) pair is queried only
            // once.
            found = m_numbers.emplace(named, only).first;
        }
        if (found->second == -1)
            return refuse(1,
                          QStringLiteral("仕上「%1」が部位「%2」に複数あります。番号で指定して"
                                         "ください。")
                                  .arg(tools::excerpt(row.set), part->name));
        bangou = found->second;
    }
    // When no number was found, the key uses 0 and the cached composite is nullopt, so the row is
    // refused just below.
    const std::pair<qint64, qint64> key{part->bui, bangou.value_or(0)};
    auto set = m_sets.find(key);
    // Each composite is selected once per (part, number); a missing one is cached as nullopt.
    if (set == m_sets.end())
        set = m_sets.emplace(key,
                             bangou ? masters::selectComposite(m_estimate, part->bui, *bangou)
                                    : std::nullopt)
                      .first;
    if (!set->second)
        return refuse(1,
                      QStringLiteral("仕上「%1」が部位「%2」の仕上マスターにありません。")
                              .arg(tools::excerpt(row.set), part->name));
    // The part's row count is stored only once the row has resolved, so refused rows do not use up
    // lines.
    m_linesPerPart[part->bui] = partLines;
    return TakeoffEntry{*part, *set->second, row.quantity, row.location};
}

TakeoffResolved resolveTakeoff(db::Transaction &estimate, const std::vector<TakeoffRow> &rows)
{
    TakeoffResolved resolved;
    TakeoffResolver resolver(estimate);
    for (const TakeoffRow &row : rows) {
        std::optional<TakeoffEntry> entry = resolver.resolve(row);
        // The first refused row ends the loop, and any entries already matched are dropped, so the
        // result is all or nothing.
        if (!entry) {
            resolved.error = resolver.error();
            resolved.entries.clear();
            break;
        }
        resolved.entries.push_back(std::move(*entry));
    }
    return resolved;
}

// Clears the working set in the caller's transaction as soon as the writer is built, before any
// add().
TakeoffWriter::TakeoffWriter(db::Transaction &work)
    : m_work(work)
    , m_insert(clearedForTakeoff(work))
{}

void TakeoffWriter::add(const TakeoffEntry &e)
{
    // Every line, summary or composite, goes through the single statement prepared by
    // clearedForTakeoff.
    const auto insert = [this](const sheet::Line &line) {
        m_insert.bind(sheet::lineParams(line));
        m_insert.execute();
    };
    // Parts are numbered in order of first appearance: the first part seen is L 1, the second L 2,
    // and so on. Each new part first writes a summary line keyed {l, 0, 0, l}.
    auto part = m_parts.find(e.part.bui);
    if (part == m_parts.end()) {
        // Parts in order of first appearance, each a summary line.
        const qint64 l = qint64(m_parts.size()) + 1;
        part = m_parts.emplace(e.part.bui, PartLines{l, 0}).first;
        sheet::Line summary;
        summary.key = {l, 0, 0, l};
        summary.name01 = e.part.name;
        // The summary has a quantity of one (quantityScale) in the unit 式, and is calculated
        // before it is inserted.
        summary.mKazu = sheet::quantityScale;
        summary.jKazu = sheet::quantityScale;
        summary.tan = QStringLiteral("式");
        sheet::calculateLine(summary, sheet::EditedColumn::None);
        insert(summary);
    }
    const qint64 l = part->second.l;
    // M counts from 1 within each part, so the third entry of part L 2 is keyed {2, 3, 0, 3}.
    const qint64 m = ++part->second.lastM;
    sheet::Line line;
    line.key = {l, m, 0, m};
    line.mKazu = e.quantity;
    line.jKazu = e.quantity;
    // The location becomes the remark, cut to the remark width. Entries passed to store() do not
    // go through the reader's length check.
    if (!e.location.isEmpty())
        line.name03 = tools::cutToWidth(e.location, tools::remarkWidth);
    // compositeLines expands the entry into the lines actually written: the composite line and its
    // component lines under breakdown L.
    for (const sheet::Line &written :
         sheet::compositeLines(line, sheet::SheetPosition::breakdown(l), e.set))
        insert(written);
    ++m_entries;
}

sheet::CoverHeader TakeoffWriter::finish(const sheet::CoverHeader &header)
{
    // The roll-up runs once, after every line is in; the header is then confirmed against the
    // rolled-up lines.
    sheet::recalculateAll(m_work);
    return sheet::confirmCover(m_work, header);
}

TakeoffDesk::TakeoffDesk(db::Connection &work, db::Connection &estimate, base::Messages &messages)
    : m_work(work)
    , m_estimate(estimate)
    , m_messages(messages)
{}

// Stays nullopt when the read fails; the error has already been reported through m_messages.
std::optional<std::vector<masters::Part>> TakeoffDesk::parts()
{
    std::optional<std::vector<masters::Part>> parts;
    base::read(
            m_estimate, m_messages, [&](db::Transaction &tx) { parts = masters::selectParts(tx); });
    return parts;
}

std::optional<std::vector<masters::CompositeHead>> TakeoffDesk::sets(qint64 bui)
{
    std::optional<std::vector<masters::CompositeHead>> sets;
    base::read(m_estimate, m_messages, [&](db::Transaction &tx) {
        // Searches by part only, leaving the other criteria empty.
        sets = masters::searchComposites(tx, {bui, QString(), QString(), {}});
    });
    return sets;
}

std::optional<TakeoffResolved> TakeoffDesk::resolve(const std::vector<TakeoffRow> &rows)
{
    std::optional<TakeoffResolved> resolved;
    base::read(m_estimate, m_messages, [&](db::Transaction &tx) {
        resolved = resolveTakeoff(tx, rows);
    });
    return resolved;
}

// Builds a new header with today's date, truncating tax rounding, the first status caption and the
// job name as names[1]. The rate is the one in force on that date, or 0 when none is.
std::optional<sheet::CoverHeader> TakeoffDesk::newHeader(const QString &jobName)
{
    sheet::CoverHeader header;
    header.estimateDate = tools::Clock::system().today();
    header.rounding = sheet::TaxRounding::Truncate;
    header.status = sheet::statusCaptions().front();
    header.names[1] = jobName;
    if (!base::read(m_estimate, m_messages, [&](db::Transaction &tx) {
            header.rate = sheet::rateInForce(tx, header.estimateDate).value_or(0);
        }))
        return std::nullopt;
    return header;
}

std::optional<sheet::CoverHeader> TakeoffDesk::store(const std::vector<TakeoffEntry> &entries,
                                                     const QString &jobName)
{
    // The header is read in its own transaction on Estimate before the working set is touched.
    const std::optional<sheet::CoverHeader> header = newHeader(jobName);
    if (!header)
        return std::nullopt;
    std::optional<sheet::CoverHeader> stored;
    if (!base::write(m_work, m_messages, [&](db::Transaction &tx) {
            // When the write is not admitted, the lambda returns before the writer is built, so
            // nothing is cleared.
            if (!sheet::admitOutsideWrite(tx, m_messages))
                return false;
            // With no entries, the working set is only cleared and the header confirmed.
            TakeoffWriter writer(tx);
            for (const TakeoffEntry &e : entries)
                writer.add(e);
            stored = writer.finish(*header);
            return true;
        }))
        return std::nullopt;
    return stored;
}

std::optional<TakeoffDesk::Imported> TakeoffDesk::importFile(const QString &path,
                                                             const QString &jobName)
{
    // The header is made first; if reading it fails, the file is never opened.
    const std::optional<sheet::CoverHeader> header = newHeader(jobName);
    if (!header)
        return std::nullopt;
    std::optional<Imported> imported;
    // The masters are read in one transaction while the lines are written in another; a fault
    // of the file rolls the lines back.
    refusableImport(m_messages, path, [&] {
        return base::read(m_estimate, m_messages, [&](db::Transaction &estimate) {
            // The resolver lives for the whole Estimate read, so its caches serve every row of the
            // file.
            TakeoffResolver resolver(estimate);
            base::write(m_work, m_messages, [&](db::Transaction &work) {
                if (!sheet::admitOutsideWrite(work, m_messages))
                    return false;
                TakeoffReader reader(path);
                TakeoffWriter writer(work);
                // Rows are resolved and written as they are read, so the file is never held in
                // memory as a list.
                while (reader.next()) {
                    const std::optional<TakeoffEntry> entry = resolver.resolve(reader.row());
                    if (!entry)
                        throw FileRefused(*resolver.error());
                    writer.add(*entry);
                }
                // next() returned false, so a reader fault is checked here before the row count
                // is.
                if (reader.error())
                    throw FileRefused(*reader.error());
                // A file with nothing but comments, blank lines or a title line is refused, which
                // also undoes the clearing.
                if (writer.entries() == 0)
                    throw FileRefused(noRows());
                imported = Imported{writer.entries(), writer.finish(*header)};
                return true;
            });
        });
    });
    // Stays nullopt whenever any step failed or was refused.
    return imported;
}

} // namespace vela::output
