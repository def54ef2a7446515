/*
 * Supplies the workstation's local current date and time to anything that asks Clock::system().
 */
#include "clock.h"

namespace vela::tools {

namespace {

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace

const Clock &Clock::system()
{
    static const SystemClock clock;
    return clock;
}

} // namespace vela::tools
