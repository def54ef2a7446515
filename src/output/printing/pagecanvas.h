#pragma once

#include "textlayer.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace vela::output {

// Lengths on our printed pages are hundredths of a millimetre on the paper.
constexpr double mm = 100.0;

// A4 landscape, without printer margins: every page draws its own, and the tables and headers
// run between these edges (millimetres from the paper's left).
QPageLayout landscapeA4();
constexpr double leftEdge = 12;
constexpr double rightEdge = 285;

// A rectangle given in millimetres from the paper's top left corner.
QRectF paperRect(double left, double top, double width, double height);
// An amount as totals print: thousands separated, ▲ for minus, 0 written out.
QString printedAmount(qint64 value);

// The faces our documents are set in, sized in points: the gothic face for the body and
// the figures, the mincho face for titles.
QFont gothic(double points, bool bold = false);
QFont mincho(double points, bool bold = false);

// How the faces of our pages set text and what it measures, kept from page to page. Each
// character is set in the glyph the character map of the first face that has it gives it, one
// after the other by their advances: no shaping, which would swap glyphs the text map of a PDF
// cannot name (a Latin run takes other figures than the same figures between kana) and costs
// as much as drawing again. Japanese text has no kerning, so this is how it sets anyway.
class TextMeasures
{
public:
    struct Glyph
    {
        int face = -1;      // in the font's faces; -1: not drawn (a control character)
        quint32 index = 0;  // in that face
        double advance = 0; // in the painter's units
        char32_t character = 0;
    };

    // A face of a font: its families in order, then the faces Qt fell back on.
    struct FontFace
    {
        QRawFont font;
        int textFace = 0; // its number in a text layer
    };
    struct Setting
    {
        std::vector<Glyph> glyphs;
        std::vector<FontFace> faces;
    };

    const QFontMetricsF &metrics(const QFont &font);
    double width(const QFont &font, const QString &text);
    double width(const QFont &font, char32_t character);
    // The glyphs that set `text` in `font`, and the faces they are in.
    Setting set(const QFont &font, const QString &text);

private:
    struct Face
    {
        QFontMetricsF metrics;
        std::vector<FontFace> faces;
        QHash<char32_t, Glyph> glyphs;
    };
    Face &face(const QFont &font);
    const Glyph &glyph(Face &face, const QFont &font, char32_t character);

    QHash<QString, Face> m_faces; // by QFont::key()
};

// One page being painted: the painter's coordinates become hundredths of a millimetre from the
// paper's top left corner, whatever the device's resolution. On a PDF every glyph drawn is
// noted in `layer` when given (the PDF writer names each glyph by the character it was drawn
// for).
class PageCanvas
{
public:
    PageCanvas(QPainter &painter, TextLayer *layer, TextMeasures &measures);
    ~PageCanvas();
    PageCanvas(const PageCanvas &) = delete;
    PageCanvas &operator=(const PageCanvas &) = delete;

    QPainter &painter() { return m_painter; }

    // Text on one line in `rect`, aligned as asked; cut short with "…" when even the smallest
    // size would leave the rect.
    void text(const QRectF &rect, const QString &text, const QFont &font, Qt::Alignment align);
    // Text that must stay inside its cell: at its size when it fits, else a little smaller,
    // then wrapped onto two lines (left-aligned texts), then smaller still. Never outside.
    void fittedText(const QRectF &rect,
                    const QString &text,
                    const QFont &font,
                    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
    // A line of the given width in millimetres.
    void line(double x1, double y1, double x2, double y2, double widthMm = 0.2);
    void frame(const QRectF &rect, double widthMm = 0.2);
    void fill(const QRectF &rect, const QColor &color);
    // An image in `rect` (its proportions kept, centred).
    void image(const QRectF &rect, const QImage &image);

private:
    void drawLine(const QRectF &rect, const QString &text, const QFont &font, Qt::Alignment align);

    QPainter &m_painter;
    TextLayer *m_layer;
    TextMeasures &m_measures;
    bool m_glyphRuns = false;
    std::optional<QFont> m_font; // the painter's, set only when it changes
};

} // namespace vela::output
