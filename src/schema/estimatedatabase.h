#pragma once

#include "db/connectionparams.h"

#include <QStringList>

namespace vela::schema {

// The creation statements of a new, empty Estimate database: registered estimates, their logs,
// masters, lookups, past-price sources, generators and the indexes lists and loads use.
QStringList estimateDatabaseDdl();

// Creates the Estimate database named by params (which must not exist yet) and seeds its small
// lookups. A failure removes the half-made database again.
void createEstimateDatabase(const db::ConnectionParams &params);

} // namespace vela::schema
