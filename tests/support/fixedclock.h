#pragma once

#include "tools/clock.h"

namespace vela::test {

// A clock stopped at one moment, so that "today" in a test is the day it says.
class FixedClock final : public tools::Clock
{
public:
    explicit FixedClock(QDateTime at)
        : m_at(std::move(at))
    {}
    QDateTime now() const override { return m_at; }

private:
    QDateTime m_at;
};

} // namespace vela::test
