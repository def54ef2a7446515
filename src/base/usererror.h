#pragma once

#include <QString>

#include <stdexcept>

namespace vela::base {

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

} // namespace vela::base
