#pragma once

#include <QString>

#include <stdexcept>

namespace vela::app {

// A failure whose text is meant for the user: what is wrong and what to do.
class UserError : public std::runtime_error
{
public:
    explicit UserError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A configuration file that cannot be used.
class ConfigError : public UserError
{
public:
    using UserError::UserError;
};

// The database server could not be started or reached.
class ServerError : public UserError
{
public:
    using UserError::UserError;
};

// Start-up could not open the databases.
class StartupError : public UserError
{
public:
    using UserError::UserError;
};

} // namespace vela::app
