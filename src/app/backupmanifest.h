#pragma once

#include "db/connection.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace vela::app {

// What a backup holds, written beside it when it is taken: per table its rows and a checksum of
// them, and the value of every generator. A backup is later judged against its own manifest,
// never against the live database, which has moved on since.
struct BackupManifest
{
    struct Table
    {
        qint64 rows = 0;
        QString checksum; // of the rows' contents, whatever their order

        bool operator==(const Table &) const = default;
    };

    std::map<QString, Table> tables;
    std::map<QString, qint64> generators;
    // Of the tables' layout: columns with their types, indexes, constraints and triggers.
    QString schema;
    qint64 databaseBytes = 0; // the size of the database file backed up
    QDateTime taken;

    QByteArray toJson() const;
    // Nullopt for a text that is no manifest of ours (damaged, or of another kind).
    static std::optional<BackupManifest> fromJson(const QByteArray &json);
};

// The entry name of the manifest inside a backup archive.
QString manifestEntryName();

// Reads every row of every table of the database, in one snapshot, every generator and the
// layout of the tables.
// `tableDone` is told each table as it is read. Throws db::DbError.
BackupManifest readManifest(db::Connection &connection,
                            const std::function<void(const QString &table)> &tableDone = {});

// What differs between the manifest written with a backup and the one read from its restored
// copy, one line a difference in the user's words; empty when they agree. Generators compare
// too.
QStringList manifestDifferences(const BackupManifest &expected, const BackupManifest &found);

} // namespace vela::app
