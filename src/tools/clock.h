#pragma once

#include <QDate>
#include <QDateTime>

namespace vela::tools {

// Where "now" comes from. Code that fills in today's date takes a Clock so that tests can fix
// the day; everything else uses Clock::system().
class Clock
{
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }

    // The local wall clock of this workstation.
    static const Clock &system();
};

} // namespace vela::tools
