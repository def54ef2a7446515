#pragma once

#include "base/usererror.h"

namespace vela::app {

// A configuration file that cannot be used.
class ConfigError : public base::UserError
{
public:
    using UserError::UserError;
};

// The database server could not be started or reached.
class ServerError : public base::UserError
{
public:
    using UserError::UserError;
};

// Start-up could not open the databases.
class StartupError : public base::UserError
{
public:
    using UserError::UserError;
};

} // namespace vela::app
