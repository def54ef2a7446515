/*
 * Keeps each workstation's soak journal as JSON Lines and hashes estimate lines for comparison.
 * Journal::append turns one entry into one compact JSON object on its own line, and readJournal
 * parses the file back line by line into entries. workingLinesDigest and registeredLinesDigest run
 * the same column list and the same ordering through one hashing routine. The lines a workstation
 * held in its work table M_2W and the lines registered under a number in DAT_MITUMORI_M can then
 * be compared by row count and SHA-1 checksum alone.
 */
#include "soakjournal.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace vela::soak {

namespace {

// The keys written here must match the keys fromJson reads, or a field would come back as its
// default.
QJsonObject toJson(const JournalEntry &e)
{
    return {{u"workstation"_qs, e.workstation},
            {u"op"_qs, e.op},
            {u"number"_qs, e.number},
            {u"choice"_qs, e.choice},
            {u"job"_qs, e.job},
            {u"lines"_qs, e.lines},
            {u"checksum"_qs, e.checksum},
            {u"amount"_qs, e.amount},
            {u"repeats"_qs, e.repeats},
            {u"outcome"_qs, e.outcome},
            {u"shown"_qs, QJsonArray::fromStringList(e.shown)},
            {u"startMs"_qs, e.startMs},
            {u"endMs"_qs, e.endMs}};
}

// A key missing from the object reads as an empty string or zero. A line that is not valid JSON
// gives an empty object, so it becomes an entry with every field at its default rather than an
// error.
JournalEntry fromJson(const QJsonObject &o)
{
    JournalEntry e;
    e.workstation = o.value(u"workstation"_qs).toString();
    e.op = o.value(u"op"_qs).toString();
    e.number = o.value(u"number"_qs).toInteger();
    e.choice = o.value(u"choice"_qs).toString();
    e.job = o.value(u"job"_qs).toString();
    e.lines = o.value(u"lines"_qs).toInteger();
    e.checksum = o.value(u"checksum"_qs).toString();
    e.amount = o.value(u"amount"_qs).toInteger();
    e.repeats = o.value(u"repeats"_qs).toInteger();
    e.outcome = o.value(u"outcome"_qs).toString();
    for (const QJsonValue &text : o.value(u"shown"_qs).toArray())
        e.shown.append(text.toString());
    e.startMs = o.value(u"startMs"_qs).toInteger();
    e.endMs = o.value(u"endMs"_qs).toInteger();
    return e;
}

// Each column's debug text is followed by '|' and each row by a newline, so moving a value across
// a column or row boundary changes the hash. With no rows, count is 0 and the checksum is the hash
// of no data.
LinesDigest digest(db::Transaction &tx, const QString &sql, const db::Params &params)
{
    LinesDigest d;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    tx.forEachRow(sql, params, [&](const db::Row &row) {
        ++d.count;
        for (int i = 0; i < row.size(); ++i)
            hash.addData(QByteArray(row.at(i).toDebugString().toUtf8() + '|'));
        hash.addData("\n");
    });
    d.checksum = QString::fromLatin1(hash.result().toHex());
    return d;
}

// Both digests select these columns and order by all of them, so two equal sets of lines hash
// alike even when their rows were stored in a different order.
const QString digestColumns = u"L_KUBUN, M_KUBUN, S_KUBUN, KIN_03, KIN_04"_qs;

} // namespace

Journal::Journal(const QString &path)
    : m_file(path)
{
    // Opening in append mode adds after any entries already in the file instead of truncating it.
    if (!m_file.open(QIODevice::Append | QIODevice::Text))
        throw std::runtime_error("cannot write the journal " + path.toStdString());
}

void Journal::append(const JournalEntry &entry)
{
    m_file.write(QJsonDocument(toJson(entry)).toJson(QJsonDocument::Compact) + '\n');
    // Without the flush, finished entries could still sit in QFile's buffer when the process dies.
    m_file.flush();
}

std::vector<JournalEntry> readJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error("cannot read the journal " + path.toStdString());
    std::vector<JournalEntry> entries;
    while (!file.atEnd()) {
        // Blank lines, including an empty last line, are skipped.
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            entries.push_back(fromJson(QJsonDocument::fromJson(line).object()));
    }
    return entries;
}

LinesDigest workingLinesDigest(db::Transaction &work)
{
    return digest(work, u"select %1 from M_2W order by %1"_qs.arg(digestColumns), {});
}

LinesDigest registeredLinesDigest(db::Transaction &estimate, qint64 number)
{
    // Lines with E_DATE04 set are left out, so only lines without that mark enter the registered
    // digest.
    return digest(estimate,
                  u"select %1 from DAT_MITUMORI_M where M_NO=:M_NO and E_DATE04 is null "
                  "order by %1"_qs.arg(digestColumns),
                  {{u"M_NO"_qs, number}});
}

} // namespace vela::soak
