/*
 * Builds a test office: a temporary workstation with its own Estimate database, seeded with
 * estimates. Snapshot captures the row count of each user table and a SHA-256 checksum of the
 * estimate lines, so two states can be compared. The archive and file helpers throw
 * std::runtime_error on failure.
 */
#include "office.h"

#include "app/backuparchive.h"
#include "app/maintenance.h"
#include "app/session.h"
#include "db/transaction.h"
#include "scriptedmessages.h"

#include <QCryptographicHash>
#include <QFile>

#include <stdexcept>

#include <zip.h>

namespace vela::test {

namespace {

// User tables only: system flag 0 and no view BLR. Names are trimmed because RDB$RELATION_NAME is
// padded, and each name is then spliced into a count query.
std::map<QString, qint64> rowCounts(const db::ConnectionParams &params)
{
    db::Connection c(params);
    db::Transaction tx(c);
    std::map<QString, qint64> counts;
    for (const db::Row &r : tx.query(u"select trim(RDB$RELATION_NAME) as NAME from RDB$RELATIONS "
                                     "where RDB$SYSTEM_FLAG = 0 and RDB$VIEW_BLR is null"_qs)) {
        const QString table = *r.text(u"NAME"_qs);
        counts[table] = *tx.queryOne(u"select count(*) as N from "_qs + table).int64(u"N"_qs);
    }
    return counts;
}

QByteArray linesChecksum(const db::ConnectionParams &params)
{
    db::Connection c(params);
    db::Transaction tx(c);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Ordering by the full key makes the hash independent of the order the rows are stored in.
    // Each column adds its debug string and '|', and each row ends with a newline.
    tx.forEachRow(u"select * from DAT_MITUMORI_M order by M_NO, L_KUBUN, M_KUBUN, S_KUBUN, CNT"_qs,
                  {},
                  [&hash](const db::Row &r) {
                      for (int i = 0; i < r.size(); ++i)
                          hash.addData(QByteArray(r.at(i).toDebugString().toUtf8() + '|'));
                      hash.addData("\n");
                  });
    return hash.result().toHex();
}

} // namespace

Office::Office()
{
    // Opens and disconnects a session on the loaded settings before any direct connection, then
    // registers estimates 1, 2 and 3 in one transaction.
    app::writeNetTxt(program, root.path());
    settings = app::loadSettings(program);
    app::Session session(settings);
    session.open();
    session.disconnect();
    db::Connection c(settings.estimateParams());
    registerEstimates(c, {1, 2, 3});
}

db::ConnectionParams Office::paramsFor(const QString &database) const
{
    // Copies every setting and changes only the database file.
    db::ConnectionParams p = settings.estimateParams();
    p.database = database;
    return p;
}

QString Office::backupFile(const QString &name)
{
    ScriptedMessages messages;
    const QString zip = path(u"BACK_UP/for-fbk.zip"_qs);
    // Backs up into a temporary zip, keeps only its first entry under the given name in BACK_UP,
    // and throws with the messages shown if the backup fails.
    if (!app::backupEstimateDatabase(settings, zip, messages))
        throw std::runtime_error(messages.shown.join(u' ').toStdString());
    const QString fbk = path(u"BACK_UP/"_qs + name);
    QFile::remove(fbk);
    app::extractFirstEntry(zip, fbk);
    QFile::remove(zip);
    return fbk;
}

void Office::registerEstimates(db::Connection &c, const QList<int> &numbers)
{
    db::Transaction tx(c);
    db::Statement header
            = tx.prepare(u"insert into DAT_MITUMORI_H (M_NO, NAME01, NAME02, E_DATE03, KIN_01) "
                         "values (:M_NO, :NAME01, :NAME02, :E_DATE03, :KIN_01)"_qs);
    db::Statement line = tx.prepare(
            u"insert into DAT_MITUMORI_M (M_NO, CNT, L_KUBUN, M_KUBUN, S_KUBUN, NAME01, "
            "M_KAZU, KIN_02, KIN_03) values (:M_NO, :CNT, :L, :M, :S, :NAME01, :M_KAZU, "
            ":KIN_02, :KIN_03)"_qs);
    for (int n : numbers) {
        header.bind({{u"M_NO"_qs, n},
                     {u"NAME01"_qs, u"青葉建設"_qs},
                     {u"NAME02"_qs, u"倉庫改修工事 %1"_qs.arg(n)},
                     {u"E_DATE03"_qs, QDate(2026, 4, n)},
                     {u"KIN_01"_qs, qint64(n) * 1000000}})
                .execute();
        for (int i = 1; i <= 12; ++i)
            line.bind({{u"M_NO"_qs, n},
                       {u"CNT"_qs, i},
                       {u"L"_qs, (i + 3) / 4},
                       {u"M"_qs, i % 4},
                       {u"S"_qs, i % 2},
                       {u"NAME01"_qs, u"単管足場 ㈱髙橋 %1-%2"_qs.arg(n).arg(i)},
                       {u"M_KAZU"_qs, db::Numeric{qint64(n) * 10000 + i * 1234, 4}},
                       {u"KIN_02"_qs, qint64(1500 + i)},
                       {u"KIN_03"_qs, qint64(n * i * 1500)}})
                    .execute();
    }
    // One commit for all numbers, so the headers and lines arrive together.
    tx.commit();
}

Snapshot::Snapshot(const db::ConnectionParams &params)
    : counts(rowCounts(params))
    , lines(linesChecksum(params))
{}

void writeZipEntry(const QString &zipPath, const QString &entryName, const QByteArray &content)
{
    int error = 0;
    // ZIP_TRUNCATE replaces any existing archive at that path. The buffer source is not freed by
    // libzip and reads content until zip_close, which runs before this function returns.
    zip_t *z = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_source_t *source
            = z ? zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0)
                : nullptr;
    if (!source || zip_file_add(z, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0
        || zip_close(z) != 0)
        throw std::runtime_error("cannot write the test archive");
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // An unreadable file yields an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Throws when the file cannot be opened or fewer bytes than given are written.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test file");
}

} // namespace vela::test
