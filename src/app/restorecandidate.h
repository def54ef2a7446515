#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vela::app {

// Progress of a long step in percent, with a line worth showing; the line is empty when nothing
// new came and the caller may just repaint.
using Progress = std::function<void(int percent, const QString &line)>;

// One table of a restored candidate against the manifest of its backup.
struct TableCheck
{
    QString table;
    qint64 rows = 0;
    std::optional<qint64> expectedRows; // none without a manifest, or for a table it lacks
    bool matches = true;                // rows and checksum as the manifest says
};

// What building and checking a candidate database from a backup found.
struct CandidateReport
{
    bool sound = false;
    bool hadManifest = false;
    QStringList problems; // in the user's words, one a line
    QString detail;       // the engine's own words, where they help
    std::vector<TableCheck> tables;
    std::map<QString, qint64> manifestGenerators;

    QByteArray toJson() const;
    static CandidateReport fromJson(const QByteArray &json);
};

// Builds the candidate database `target` (which must not exist) from a restore source — a .fbk
// file, or a ZIP / PAR archive whose first entry is a .fbk or a .fdb — and checks it: a restore
// that warns of anything fails; the full validation must be clean; it must be an Estimate
// database whose every row can be read; and where the archive carries a manifest, every table
// and generator must agree with it. Runs the database engine inside this process, on files no
// server touches: call it only in a process of its own (vela-admin prepare), whose lock folder
// is private. Leaves target (and its work files) for the caller to remove.
CandidateReport
buildCandidate(const QString &source, const QString &target, const Progress &progress = {});

// The same in a child process of its own, so that a damaged input can bring down nothing but
// that child: `program` is vela-admin. A child that ends abnormally makes an unsound report.
CandidateReport checkInChild(const QString &program,
                             const QString &source,
                             const QString &target,
                             const Progress &progress = {});

// The vela-admin that runs the check: the one beside this program.
QString checkerProgram();

// Removes the work files buildCandidate leaves beside a candidate, and with them the candidate.
void removeCandidateWorkFiles(const QString &target);
void removeCandidate(const QString &target);

} // namespace vela::app
