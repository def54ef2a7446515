#pragma once

#include "soakjournal.h"

#include "db/connection.h"

#include <QStringList>

#include <vector>

namespace vela::soak {

struct SoakReport
{
    QStringList violations; // empty when nothing was lost or left behind
    QStringList figures;    // throughput, outcomes and the slowest operations, to print
};

// Checks the shared Estimate database after the workstations have closed against what their
// journals say they did and saw:
// - every registering that reported success is there with its lines and its amount, or was
//   overwritten by a registering that did not end before it began; nothing else is there;
// - numbers are unique and the number generator stands at or above each of them; no line
//   without its header, no row left tagged by an overwrite, no editing mark, no lock;
// - every load read one registered version whole, not one older than a version committed
//   before the load began; every list showed each estimate once;
// - every workstation closed, and every text a user saw is one of the program's own messages.
// `wallMs` is the time the workstations ran, for the throughput.
SoakReport checkSoak(db::Connection &shared,
                     const std::vector<JournalEntry> &entries,
                     const QStringList &workstations,
                     qint64 wallMs);

// Whether a text shown to the user is one of the program's own notices or questions of
// registering, loading, the list and closing (not a database driver's text).
bool isProgramMessage(const QString &text);

} // namespace vela::soak
