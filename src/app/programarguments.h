#pragma once

#include "programhelp.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

namespace vela::app {

// A program's command line read as its ProgramHelp describes it: --name VALUE or
// --name=VALUE, flags, -h and -v, and the plain arguments. Read before the application object
// exists, so that --help and --version answer without a screen.
class ProgramArguments
{
public:
    ProgramArguments(const ProgramHelp &help, const QStringList &arguments);
    // From main's argc and argv (the program's own name left out).
    ProgramArguments(const ProgramHelp &help, int argc, char **argv);

    // Exit codes of a command line that is answered instead of run.
    static constexpr int answered = 0;
    static constexpr int usageMistake = 2;

    // --help, --version or a mistake (said with the usage) is answered here, and the program
    // ends with the code returned; none when the program is to run.
    std::optional<int> answer(QTextStream &out, QTextStream &err) const;
    // The same on stdout and stderr.
    std::optional<int> answer() const;

    bool isSet(const QString &name) const;
    // The value given, else the option's default.
    QString value(const QString &name) const;
    const QStringList &plain() const { return m_plain; }

    // What is wrong with the command line; empty when nothing is.
    const QString &mistake() const { return m_mistake; }

private:
    const ProgramOption *option(const QString &name) const;

    ProgramHelp m_help;
    std::vector<ProgramOption> m_options;
    QHash<QString, QString> m_values; // flags map to an empty value
    QStringList m_plain;
    QString m_mistake;
};

} // namespace vela::app
