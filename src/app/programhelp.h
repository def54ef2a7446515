#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vela::app {

// One option of a program's command line: --name VALUE, or a flag when it takes no value.
struct ProgramOption
{
    QString name;      // without the dashes: "pdf"
    QString valueName; // what the value is ("ファイル"); empty for a flag
    QString text;      // what the option does
    QString defaultValue = {};
    QChar shortName = {}; // -h, -v
};

// A titled part of a program's description. Its text is paragraphs separated by empty lines;
// a paragraph whose lines all start with two spaces (examples, lists) keeps its lines as they
// are, any other line is running text.
struct HelpSection
{
    QString title;
    QString text;
    // Long explanations stay in the manual page; --help points to it.
    bool manualPageOnly = false;
};

// What a program is and how it is called: the one source of its --help, its --version and its
// manual page.
struct ProgramHelp
{
    QString name;      // vela-print
    QString summary;   // one line: what the program is for
    QStringList usage; // the forms of its command line after the name
    QString description;
    std::vector<ProgramOption> options; // besides --help and --version
    // The names of the plain arguments every call gives, in order (most programs take none).
    QStringList arguments;
    std::vector<HelpSection> sections;
};

// The options of a program with --help and --version first.
std::vector<ProgramOption> allOptions(const ProgramHelp &help);

// The "使い方:" lines.
QString usageText(const ProgramHelp &help);
// What --help prints.
QString helpText(const ProgramHelp &help);
// What --version prints: "vela-print (VELA 見積) 0.1.0".
QString versionText(const ProgramHelp &help);
// The manual page (section 1) in roff.
QString manualPage(const ProgramHelp &help);

} // namespace vela::app
