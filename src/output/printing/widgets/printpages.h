#pragma once

#include "output/printing/pdftext.h"

class QPrinter;

namespace vela::output {

// Paints the pages the printer was asked for (all of them, or the range chosen in its dialog).
// A printer that writes a PDF file gets text that searches and copies as drawn, as PDF保存
// does. Throws base::UserError when that file cannot be finished.
void printPages(QPrinter &printer, int pageCount, const PagePainter &paint);

} // namespace vela::output
