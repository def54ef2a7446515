#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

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
// Every face the documents use (gothic and mincho, regular and bold).
QList<QFont> documentFaces();

// What the faces of our pages measure, kept from page to page: each face's metrics and the
// advance of each character in it. A text is measured from its characters' advances, which is
// exact for Japanese text (it has no kerning) and close enough for figures; shaping every text
// to measure it would cost as much as drawing it again.
class TextMeasures
{
public:
    const QFontMetricsF &metrics(const QFont &font);
    double width(const QFont &font, const QString &text);
    double width(const QFont &font, char32_t character);

private:
    struct Face
    {
        QFontMetricsF metrics;
        QHash<char32_t, double> advances;
    };
    Face &face(const QFont &font);

    QHash<QString, Face> m_faces; // by QFont::key()
};

// One page being painted: the painter's coordinates become hundredths of a millimetre from the
// paper's top left corner, whatever the device's resolution. Every text drawn is noted in
// `drawn` when given (the PDF writer needs to know which characters a page shows).
class PageCanvas
{
public:
    PageCanvas(QPainter &painter, QSet<char32_t> *drawn, TextMeasures &measures);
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

private:
    void note(const QString &text);
    void drawLine(const QRectF &rect, const QString &text, const QFont &font, Qt::Alignment align);

    QPainter &m_painter;
    QSet<char32_t> *m_drawn;
    TextMeasures &m_measures;
    std::optional<QFont> m_font; // the painter's, set only when it changes
};

} // namespace vela::output
