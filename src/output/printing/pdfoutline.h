#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace vela::output {

// A bookmark of a PDF: its level (1 at the top, 2 under the 1 before it …), its title and where
// it leads: a page (from 0) and a height on it, in points from the page's top.
struct OutlineEntry
{
    int level = 1;
    QString title;
    int page = 0;
    double top = 0;
};

// The PDF in `pdf` with the entries as its bookmarks, shown beside the pages when it is opened.
// Throws base::UserError when it is not a PDF that can be read or an entry names no page of it.
QByteArray withOutline(const QByteArray &pdf, const std::vector<OutlineEntry> &entries);

} // namespace vela::output
