#pragma once

#include <QString>

namespace vela::base {

// How logic tells the user something or asks a yes/no question. The program answers through
// the message box window; tests answer from a script.
class Messages
{
public:
    virtual ~Messages() = default;
    virtual void notice(const QString &text) = 0;
    // true only for はい; いいえ or closing the box is no
    virtual bool ask(const QString &text) = 0;
};

} // namespace vela::base
