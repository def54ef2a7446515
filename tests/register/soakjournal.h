#pragma once

#include "db/transaction.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

namespace vela::soak {

// One operation of a workstation as its journal keeps it, one JSON object per line.
struct JournalEntry
{
    QString workstation;
    QString op; // "register", "load", "search", "close", or "lost" (the server went away)
    // register: the number written, or overwritten when it failed (0 for a new one that
    // failed); load: the number asked for
    qint64 number = 0;
    QString choice;     // register: "new" or "overwrite"
    QString job;        // register: the job name written; load: the job name loaded
    qint64 lines = 0;   // -1: the server went away before the lines could be read back
    QString checksum;   // of the lines written or loaded
    qint64 amount = 0;  // KIN_01 of the header written or loaded
    qint64 repeats = 0; // search: numbers the list showed more than once
    // "ok", "refused" (nothing written), "failed" (rolled back), each told; "lost": the server
    // went away while registering, so whether it was written cannot be known
    QString outcome;
    QStringList shown;  // every notice and question the user saw, in order
    qint64 startMs = 0; // wall clock, so that the journals of several processes line up
    qint64 endMs = 0;

    qint64 durationMs() const { return endMs - startMs; }
};

// Appends entries to a journal file, each written through at once: a workstation that dies
// leaves every operation it finished.
class Journal
{
public:
    explicit Journal(const QString &path);
    void append(const JournalEntry &entry);

private:
    QFile m_file;
};

std::vector<JournalEntry> readJournal(const QString &path);

// The lines of an estimate as keys and both amount chains in key order, hashed: what registering
// wrote and what a load read can be compared without the columns loading reshapes (names cut
// to the sheet's width, zero quantities).
struct LinesDigest
{
    qint64 count = 0;
    QString checksum;
};
LinesDigest workingLinesDigest(db::Transaction &work);
LinesDigest registeredLinesDigest(db::Transaction &estimate, qint64 number);

} // namespace vela::soak
