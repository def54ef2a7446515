#pragma once

#include "fixedclock.h"
#include "register/registration.h"
#include "scriptedmessages.h"
#include "sheet/workingsheets.h"
#include "testdatabase.h"
#include "testlines.h"

#include <deque>
#include <memory>

namespace vela::test {

// A shared Estimate database with every table, two staff members (1 佐藤, 2 鈴木) and the rate
// of 10 % from 2019/10/01.
class SharedDatabase
{
public:
    SharedDatabase();
    db::ConnectionParams params() const { return m_place.params(); }
    db::Connection &connection() { return m_place.connection(); }

private:
    TestDatabase m_place;
};

// Answers the choice dialog from a script; an empty script cancels.
class ScriptedChooser : public reg::RegisterChooser
{
public:
    reg::RegisterChoice choose() override
    {
        ++asked;
        if (answers.empty())
            return reg::RegisterChoice::Cancelled;
        const reg::RegisterChoice c = answers.front();
        answers.pop_front();
        return c;
    }
    std::deque<reg::RegisterChoice> answers;
    int asked = 0;
};

// One workstation of the office: its own local work database and its own attachment to the
// shared database, with its user's staff code.
class Workstation
{
public:
    Workstation(SharedDatabase &shared, const QString &name, qint64 staffCode);

    db::Connection &work() { return m_work.connection(); }
    db::Connection &estimate() { return m_estimate; }

    // Registers the working lines with the cover `header`: questions answered from `answers`,
    // the choice dialog from `choices`. Returns the outcome; `header` shows what the cover page
    // shows afterwards.
    reg::RegisterOutcome registerWith(sheet::CoverHeader &header,
                                      std::deque<bool> answers,
                                      std::deque<reg::RegisterChoice> choices = {});

    ScriptedMessages messages;
    ScriptedChooser chooser;
    FixedClock clock;
    std::unique_ptr<sheet::WorkingSheets> sheets;
    QString name;
    qint64 staffCode;
    std::function<void(int, int)> progress;

private:
    WorkDatabase m_work;
    db::Connection m_estimate;
};

// A header as the cover page would hand it over: job name, customer and the estimate date.
sheet::CoverHeader coverWith(const QString &jobName, const QDate &estimateDate);

// The registered lines of one estimate as "CNT L M S name", in CNT order.
QStringList registeredLines(db::Connection &shared, qint64 number);

} // namespace vela::test
