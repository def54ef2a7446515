/*
 * Moves Firebird generators with gen_id in a one-row select, and brings one up to a target by
 * reading it with a zero step and adding only the shortfall.
 */
#include "generators.h"

namespace vela::masters {

qint64 stepGenerator(db::Transaction &tx, const QString &generator, qint64 step)
{
    return tx
            .queryOne(
                    QStringLiteral("select gen_id(%1,cast(:STEP as bigint)) as N from rdb$database")
                            .arg(generator),
                    {{QStringLiteral("STEP"), step}})
            .int64(QStringLiteral("N"))
            .value_or(0);
}

void advanceGenerator(db::Transaction &tx, const QString &generator, qint64 target)
{
    // Another workstation may step it between these two calls; the value then ends beyond the
    // target, never below it.
    const qint64 current = stepGenerator(tx, generator, 0);
    if (current < target)
        stepGenerator(tx, generator, target - current);
}

} // namespace vela::masters
