#include "takeoff.h"

#include "gridtext.h"

#include "sheet/calculation.h"
#include "sheet/composites.h"
#include "sheet/rollup.h"
#include "sheet/sheetdata.h"

#include "base/operation.h"
#include "base/usererror.h"
#include "db/transaction.h"
#include "tools/clock.h"
#include "tools/japanesetext.h"

#include <algorithm>

#include <QStringDecoder>

#include <map>

namespace vela::output {

namespace {

const QStringList columnNames = {QStringLiteral("部位"),
                                 QStringLiteral("仕上"),
                                 QStringLiteral("数量"),
                                 QStringLiteral("場所")};

QString columnPlace(int column)
{
    if (column >= columnNames.size())
        return QStringLiteral("%1 列目").arg(column + 1);
    return QStringLiteral("%1 列目（%2）").arg(column + 1).arg(columnNames[column]);
}

// UTF-8 when the bytes are valid UTF-8 (a BOM is dropped), else CP932.
ExchangeRead decodeTakeoff(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return decodeExchangeFile(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    ExchangeRead read;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    read.lines = text.split(u'\n');
    return read;
}

std::optional<qint64> number(const QString &text)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

} // namespace

TakeoffRead readTakeoffFile(const QByteArray &bytes)
{
    TakeoffRead read;
    const ExchangeRead decoded = decodeTakeoff(bytes);
    if (decoded.error) {
        read.error = decoded.error;
        return read;
    }
    const auto refuse = [&](qsizetype line, int column, const QString &reason) {
        read.error = FileError{line, column >= 0 ? columnPlace(column) : QString(), reason};
        read.rows.clear();
        return read;
    };
    bool seenLine = false;
    for (qsizetype i = 0; i < decoded.lines.size(); ++i) {
        const qsizetype line = i + 1;
        const QString text = decoded.lines[i];
        if (text.trimmed().isEmpty() || text.trimmed().startsWith(u'#'))
            continue;
        const auto fields = splitDelimitedLine(text, u',');
        if (!fields)
            return refuse(line, -1, QStringLiteral("引用符が閉じていません。"));
        const QStringList f = *fields;
        if (f.size() < 3)
            return refuse(line, int(f.size()), QStringLiteral("部位・仕上・数量の3列が必要です。"));
        if (f.size() > 4)
            return refuse(line, 4, QStringLiteral("列が多すぎます（4列まで）。"));
        const bool first = !seenLine;
        seenLine = true;
        const std::optional<qint64> quantity = sheet::parseQuantity(f[2].trimmed());
        if (!quantity) {
            // A first line that names the columns is a title line.
            if (first && f[2].trimmed() == columnNames[2])
                continue;
            return refuse(line, 2, QStringLiteral("数量が数値ではありません。"));
        }
        if (f[0].trimmed().isEmpty())
            return refuse(line, 0, QStringLiteral("部位がありません。"));
        if (f[1].trimmed().isEmpty())
            return refuse(line, 1, QStringLiteral("仕上がありません。"));
        read.rows.push_back(
                {line, f[0].trimmed(), f[1].trimmed(), *quantity, f.value(3).trimmed()});
    }
    if (read.rows.empty())
        read.error = FileError{0, QString(), QStringLiteral("取り込む行がありません。")};
    return read;
}

TakeoffResolved resolveTakeoff(db::Transaction &estimate, const std::vector<TakeoffRow> &rows)
{
    TakeoffResolved resolved;
    const std::vector<masters::Part> parts = masters::selectParts(estimate);
    std::map<std::pair<qint64, qint64>, masters::Composite> sets;
    for (const TakeoffRow &row : rows) {
        const auto refuse = [&](int column, const QString &reason) {
            resolved.error = FileError{row.line, columnPlace(column), reason};
            resolved.entries.clear();
            return resolved;
        };
        const std::optional<qint64> partCode = number(row.part);
        const auto part = std::find_if(parts.begin(), parts.end(), [&](const masters::Part &p) {
            return partCode ? p.bui == *partCode : p.name == row.part;
        });
        if (part == parts.end())
            return refuse(0,
                          QStringLiteral("部位「%1」が部位マスターにありません。").arg(row.part));
        std::optional<qint64> bangou = number(row.set);
        if (!bangou) {
            const auto found = estimate.query(
                    QStringLiteral("select BANGOU from MAS_SIAGE01 where BUI=:BUI "
                                   "and NAME_01=:NAME_01 order by BANGOU"),
                    {{QStringLiteral("BUI"), part->bui}, {QStringLiteral("NAME_01"), row.set}});
            if (found.size() > 1)
                return refuse(1,
                              QStringLiteral("仕上「%1」が部位「%2」に複数あります。番号で指定して"
                                             "ください。")
                                      .arg(row.set, part->name));
            if (!found.empty())
                bangou = found.front().int64(QStringLiteral("BANGOU"));
        }
        const std::pair<qint64, qint64> key{part->bui, bangou.value_or(0)};
        if (bangou && !sets.contains(key))
            if (auto set = masters::selectComposite(estimate, part->bui, *bangou))
                sets.emplace(key, std::move(*set));
        const auto set = sets.find(key);
        if (set == sets.end())
            return refuse(1,
                          QStringLiteral("仕上「%1」が部位「%2」の仕上マスターにありません。")
                                  .arg(row.set, part->name));
        resolved.entries.push_back({*part, set->second, row.quantity, row.location});
    }
    return resolved;
}

sheet::CoverHeader writeTakeoff(db::Transaction &work,
                                const std::vector<TakeoffEntry> &entries,
                                const sheet::CoverHeader &header,
                                base::Messages &messages)
{
    for (const char *table : {"M_1", "M_2W", "M_2X"})
        work.exec(QStringLiteral("Delete from ") + QLatin1String(table));
    // Parts in order of first appearance, each with its sets in file order.
    std::vector<qint64> order;
    std::map<qint64, std::vector<const TakeoffEntry *>> byPart;
    for (const TakeoffEntry &e : entries) {
        if (!byPart.contains(e.part.bui))
            order.push_back(e.part.bui);
        byPart[e.part.bui].push_back(&e);
    }
    qint64 l = 0;
    for (const qint64 bui : order) {
        const std::vector<const TakeoffEntry *> &sets = byPart[bui];
        ++l;
        sheet::Line summary;
        summary.key = {l, 0, 0, l};
        summary.name01 = sets.front()->part.name;
        summary.mKazu = sheet::quantityScale;
        summary.jKazu = sheet::quantityScale;
        summary.tan = QStringLiteral("式");
        sheet::calculateLine(summary, sheet::EditedColumn::None);
        sheet::insertLine(work, summary);
        qint64 m = 0;
        for (const TakeoffEntry *e : sets) {
            ++m;
            sheet::Line line;
            line.key = {l, m, 0, m};
            line.mKazu = e->quantity;
            line.jKazu = e->quantity;
            sheet::insertLine(work, line);
            if (!sheet::insertComposite(
                        work, sheet::SheetPosition::breakdown(l), line.key, e->set, messages))
                throw base::UserError(QStringLiteral("仕上「%1」を展開できませんでした。")
                                              .arg(e->set.head.name01.value_or(QString())));
            if (!e->location.isEmpty())
                work.exec(QStringLiteral("UPDATE M_2W set NAME03=:NAME03 where L_KUBUN=:L "
                                         "and M_KUBUN=:M and S_KUBUN=0"),
                          {{QStringLiteral("NAME03"),
                            tools::cutToWidth(e->location, tools::remarkWidth)},
                           {QStringLiteral("L"), l},
                           {QStringLiteral("M"), m}});
        }
    }
    sheet::recalculateAll(work);
    return sheet::confirmCover(work, header);
}

TakeoffDesk::TakeoffDesk(db::Connection &work, db::Connection &estimate, base::Messages &messages)
    : m_work(work)
    , m_estimate(estimate)
    , m_messages(messages)
{}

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

std::optional<sheet::CoverHeader> TakeoffDesk::store(const std::vector<TakeoffEntry> &entries,
                                                     const QString &jobName)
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
    std::optional<sheet::CoverHeader> stored;
    try {
        base::write(m_work, m_messages, [&](db::Transaction &tx) {
            stored = writeTakeoff(tx, entries, header, m_messages);
        });
    } catch (const base::UserError &e) {
        // rolled back with the transaction
        m_messages.notice(e.message());
        stored.reset();
    }
    return stored;
}

} // namespace vela::output
