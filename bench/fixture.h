#pragma once

#include "benchcase.h"
#include "rawlimit.h"

#include <QTextStream>

#include <memory>
#include <optional>

namespace vela::test {
class TestDatabase;
}

namespace vela::bench {

// The fresh databases of one size for the cases that need the same ones, with what the
// benchmark generated in them; dropped again at the end.
class Fixture
{
public:
    // Reports what it generated, and how long that took, on `err`. `keepCopy`: some case
    // changes the data, so that it must be restored before every run.
    Fixture(Databases databases, WorkingSetShape shape, int size, bool keepCopy, QTextStream &err);
    ~Fixture();
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    const BenchData &data() const { return m_data; }
    // What the size counts: the lines of the estimate (or rows of its large sheet), or the
    // registered estimates.
    int size() const;

    // Back to the generated data.
    void restore();
    // Reading every row lets the server collect the record versions that earlier runs left
    // behind, so that no timed run pays for another run's garbage.
    void settle();
    double rawLimit(Traffic traffic, RowCounts rows);

private:
    void generateWorkingSet(WorkingSetShape shape, int size, QTextStream &err);
    void generateHeaders(int size, QTextStream &err);
    void generateLines(QTextStream &err);
    void generateMasters(int size, QTextStream &err);
    void generatePriceMaster(QTextStream &err);
    void writeCover();
    void registerOnce(QTextStream &err);

    Databases m_databases;
    std::unique_ptr<test::TestDatabase> m_work;
    std::unique_ptr<test::TestDatabase> m_estimate;
    std::optional<RawLimit> m_workLines;
    BenchData m_data;
};

} // namespace vela::bench
