#pragma once

#include "base/messages.h"

#include <QStringList>
#include <QTest>

#include <deque>
#include <functional>

namespace vela::test {

// Answers questions from a script and records every text shown, in order. A question the
// script did not expect fails the test, and so do answers left over when it ends: a test says
// every question it means to be asked.
class ScriptedMessages : public base::Messages
{
public:
    explicit ScriptedMessages(std::deque<bool> answers = {})
        : m_answers(std::move(answers))
    {}
    ~ScriptedMessages() override { failOnLeftovers(); }
    ScriptedMessages(const ScriptedMessages &) = delete;
    ScriptedMessages &operator=(const ScriptedMessages &) = delete;

    void notice(const QString &text) override { shown.append(text); }
    bool ask(const QString &text) override
    {
        shown.append(text);
        if (whileAsked)
            whileAsked(text);
        if (m_answers.empty()) {
            if (QTest::currentTestFunction() && !QTest::currentTestFailed())
                QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + text),
                             __FILE__,
                             __LINE__);
            return false;
        }
        const bool a = m_answers.front();
        m_answers.pop_front();
        return a;
    }

    // A new script for the next step of a test: the last one must have been used up; what was
    // shown is forgotten.
    void script(std::deque<bool> answers)
    {
        failOnLeftovers();
        m_answers = std::move(answers);
        shown.clear();
    }

    // A step that may be refused before its questions drops the answers it did not need.
    void dropLeftovers() { m_answers.clear(); }

    QStringList shown;
    // Runs while a question waits for its answer: what happens elsewhere in the meantime.
    std::function<void(const QString &question)> whileAsked;

private:
    void failOnLeftovers()
    {
        if (!m_answers.empty() && QTest::currentTestFunction() && !QTest::currentTestFailed())
            QTest::qFail(qPrintable(QStringLiteral("%1 scripted answer(s) left over; shown: %2")
                                            .arg(m_answers.size())
                                            .arg(shown.join(QStringLiteral(" | ")))),
                         __FILE__,
                         __LINE__);
    }

    std::deque<bool> m_answers;
};

// Answers every question the same way and records the texts: for runs that are not tests of
// the questions, such as the benchmark's.
class AnsweringMessages : public base::Messages
{
public:
    explicit AnsweringMessages(bool answer)
        : m_answer(answer)
    {}
    void notice(const QString &text) override { shown.append(text); }
    bool ask(const QString &text) override
    {
        shown.append(text);
        return m_answer;
    }

    QStringList shown;

private:
    bool m_answer;
};

} // namespace vela::test
