#pragma once

#include "base/messages.h"

#include <QStringList>

#include <deque>

namespace vela::test {

// Answers questions from a script and records every text shown, in order.
class ScriptedMessages : public base::Messages
{
public:
    explicit ScriptedMessages(std::deque<bool> answers = {})
        : m_answers(std::move(answers))
    {}

    void notice(const QString &text) override { shown.append(text); }
    bool ask(const QString &text) override
    {
        shown.append(text);
        if (m_answers.empty())
            return false;
        const bool a = m_answers.front();
        m_answers.pop_front();
        return a;
    }

    QStringList shown;

private:
    std::deque<bool> m_answers;
};

} // namespace vela::test
