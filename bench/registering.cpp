/*
 * Runs one registering of the benchmark's working set through the cover page's own registering,
 * with canned answers to its notices and questions and a chooser that always overwrites, and turns
 * any failure into a DbError carrying everything it said.
 */
#include "registering.h"

#include "db/dberror.h"
#include "register/registration.h"
#include "sheet/workingsheets.h"

#include <QStringList>

namespace vela::bench {

namespace {

class Answers : public base::Messages
{
public:
    void notice(const QString &text) override { shown.append(text); }
    bool ask(const QString &text) override
    {
        shown.append(text);
        // Only this exact question is refused; any other question, whatever its wording, is
        // answered yes.
        return text != QStringLiteral("本日日付をセットしますか？");
    }

    QStringList shown;
};

class OverwriteChooser : public reg::RegisterChooser
{
public:
    reg::RegisterChoice choose() override { return reg::RegisterChoice::Overwrite; }
};

} // namespace

qint64 registerWorkingSet(const BenchData &data, std::optional<qint64> number)
{
    Answers answers;
    OverwriteChooser chooser;
    sheet::WorkingSheets sheets(*data.work, answers);
    reg::RegisterContext context{sheets, *data.estimate, chooser, u"PC-BENCH"_qs};
    sheet::CoverHeader header = data.cover;
    header.estimateNo = number;
    // A registering reported as succeeded but leaving no number is also a failure; the message
    // joins every notice and question shown, in order, with " / ".
    if (!reg::registerEstimate(context, header).succeeded || !header.estimateNo)
        throw db::DbError(u"The benchmark's registering did not succeed; it was told: %1"_qs.arg(
                answers.shown.join(u" / ")));
    return *header.estimateNo;
}

} // namespace vela::bench
