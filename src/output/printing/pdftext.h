#pragma once

#include <QByteArray>
#include <QFont>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

class QPainter;

namespace vela::output {

// A CJK font draws a radical and its ideograph (⾒ U+2F92 and 見 U+898B, ⻄ U+2EC4 and 西
// U+897F …) with one glyph, and so do 〜 and ～. The text map (ToUnicode) that Qt writes for
// such a glyph names the lowest of those code points, often the radical, so that a PDF viewer's
// search for 見積 or a copied name finds nothing.

// For every character the faces draw with the glyph of a drawn character without being drawn
// itself: that drawn character. A glyph that several drawn characters share is left out.
QHash<char32_t, char32_t> glyphTwins(const QSet<char32_t> &drawn, const QList<QFont> &faces);

// The targets of a ToUnicode CMap rewritten: a target that has a twin becomes the twin.
QByteArray repairTextMap(const QByteArray &cmap, const QHash<char32_t, char32_t> &twins);

// The PDF in `pdf` with the text maps of all its fonts repaired. Throws base::UserError when
// it is not a PDF that can be read.
QByteArray repairPdfText(const QByteArray &pdf, const QHash<char32_t, char32_t> &twins);

// Paints page `page` (from 0) and adds each character it draws to `drawn`.
using PagePainter = std::function<void(QPainter &painter, int page, QSet<char32_t> *drawn)>;

// The painter of every page of a laid-out document (an estimate document, the list report).
template<typename Document>
PagePainter pagesOf(const Document &document)
{
    return [&document](QPainter &painter, int page, QSet<char32_t> *drawn) {
        document.paintPage(painter, page, drawn);
    };
}

// Writes `pages` A4 landscape pages as a PDF file at `path` (replaced only once the whole file
// is written), with the Japanese faces embedded and text that searches and copies as drawn.
// Throws base::UserError when the file cannot be written.
void writePdf(const QString &path, const QString &title, int pages, const PagePainter &paint);

} // namespace vela::output
