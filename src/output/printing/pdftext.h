#pragma once

#include "pagecanvas.h"
#include "textlayer.h"

#include <QPageLayout>
#include <QString>

#include <functional>

class QPainter;

namespace vela::output {

// Paints page `page` (from 0) and notes in `layer`, when given, each glyph it draws and the
// character it stands for.
using PagePainter = std::function<void(QPainter &painter, int page, TextLayer *layer)>;

// The painter of every page of a laid-out document (an estimate document, the list report).
template<typename Document>
PagePainter pagesOf(const Document &document)
{
    return [&document](QPainter &painter, int page, TextLayer *layer) {
        document.paintPage(painter, page, layer);
    };
}

// Writes `pages` pages (A4 landscape unless another layout is given) as a PDF file at `path`
// (replaced only once the whole file is written), with the Japanese faces embedded and text
// that searches and copies as drawn. Throws base::UserError when the file cannot be written.
void writePdf(const QString &path,
              const QString &title,
              int pages,
              const PagePainter &paint,
              const QPageLayout &layout = landscapeA4());

} // namespace vela::output
