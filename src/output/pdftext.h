#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>

class QPainter;

namespace vela::output {

// A CJK font draws a Kangxi radical and its ideograph (⾒ U+2F92 and 見 U+898B, ⼯ and 工 …)
// with one glyph, and so do 〜 and ～. The text map (ToUnicode) that Qt writes for such a
// glyph names the lowest of those code points, the radical, so that a PDF viewer's search for
// 見積 or a copied name finds nothing. repairTextMap rewrites the targets of a ToUnicode CMap:
// a target that was never drawn becomes the character that was, when it is the target's NFKC
// form or the other of 〜/～. Other targets stay as they are.
QByteArray repairTextMap(const QByteArray &cmap, const QSet<char32_t> &drawn);

// The PDF in `pdf` with the text maps of all its fonts repaired. Throws base::UserError when
// it is not a PDF that can be read.
QByteArray repairPdfText(const QByteArray &pdf, const QSet<char32_t> &drawn);

// Paints page `page` (from 0) and adds each character it draws to `drawn`.
using PagePainter = std::function<void(QPainter &painter, int page, QSet<char32_t> *drawn)>;

// Writes `pages` A4 landscape pages as a PDF file at `path` (replaced only once the whole file
// is written), with the Japanese faces embedded and text that searches and copies as drawn.
// Throws base::UserError when the file cannot be written.
void writePdf(const QString &path, const QString &title, int pages, const PagePainter &paint);

} // namespace vela::output
