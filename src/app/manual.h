#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vela::app {

// The chapters of the user manual the windows' help buttons open it at.
enum class ManualChapter {
    Start,
    Cover,
    Sheets,
    RowCommands,
    Register,
    Printing,
    Files,
    Masters,
    Prices,
    Composites,
    Backup,
    Troubleshooting,
};

// A chapter's title: its heading in the manual and its bookmark in the PDF.
QString manualChapterTitle(ManualChapter chapter);
// Every chapter, in the manual's order.
const std::vector<ManualChapter> &manualChapters();

// The manual's file name: IN_00_MITU.PDF.
QString manualFileName();
// The manual an office put into the program folder, else the one installed with the programs
// (share/ beside their folder); none when there is neither.
std::optional<QString> findManual(const QString &programFolder);

} // namespace vela::app
