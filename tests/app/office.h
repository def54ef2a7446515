#pragma once

#include "app/appsettings.h"
#include "db/connection.h"
#include "testdatabase.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QTemporaryDir>

#include <map>

namespace vela::test {

// A workstation that holds the office's Estimate database, with estimates 1, 2 and 3
// registered in it.
struct Office
{
    QTemporaryDir root{testServerRoot() + QStringLiteral("/office-XXXXXX")};
    QString program = testWorkstation(root.path());
    app::AppSettings settings;

    Office();
    QString path(const QString &name) const { return root.filePath(name); }
    QString database() const { return settings.databasePath; }
    // The connection to another database file of the office's server.
    db::ConnectionParams paramsFor(const QString &database) const;
    // A server backup of the database as a plain file in BACK_UP.
    QString backupFile(const QString &name);
    // Estimates with a header and twelve lines each, in Japanese, with exact quantities.
    static void registerEstimates(db::Connection &c, const QList<int> &numbers);
};

// The rows of every table of the database, by table name, and a checksum over every column of
// every estimate line: what a restore must give back, or leave untouched.
struct Snapshot
{
    std::map<QString, qint64> counts;
    QByteArray lines;

    explicit Snapshot(const db::ConnectionParams &params);
    bool operator==(const Snapshot &) const = default;
};

// A ZIP archive holding one entry of that name and content.
void writeZipEntry(const QString &zipPath, const QString &entryName, const QByteArray &content);
QByteArray fileBytes(const QString &path);
void writeBytes(const QString &path, const QByteArray &bytes);

} // namespace vela::test
