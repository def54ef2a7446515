/*
 * Draws estimate pages in the document's length units, where mm is one millimetre. PageCanvas
 * scales the caller's painter when it is built and restores the painter when it is destroyed, so
 * drawing through it must end before the caller goes on with that painter. Texts are fitted to
 * their boxes by shrinking the font in steps, by wrapping left-aligned cell texts onto two lines
 * and finally by eliding, so they never spill out. Each string drawn is recorded, character by
 * character, in an optional set that repairPdfText uses afterwards. Fonts get pixel sizes in these
 * units, so a point size comes out the same on any device.
 */
#include "pagecanvas.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace vela::output {

namespace {

// Hundredths of a millimetre per point.
constexpr double perPoint = 25.4 / 72.0 * mm;
// The smallest text we set, in points: still legible on paper.
constexpr double smallestPoints = 4.5;
// Room left free at both ends of a cell.
constexpr double cellPadding = 0.8 * mm;

// Builds a font at a size in points converted to our units, never below one unit; the family list
// lets the second family stand in when the first is not installed.
QFont face(const QStringList &families, double points, bool bold)
{
    QFont f;
    f.setFamilies(families);
    // Pixel sizes are our units (the painter is scaled to the paper); metrics without hinting
    // are the same on the screen, the printer and in a PDF.
    f.setPixelSize(std::max(1, int(std::lround(points * perPoint))));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setBold(bold);
    return f;
}

// Copies a font at a new size in units, rounded and at least 1, keeping its families, weight and
// hinting.
QFont resized(const QFont &font, double pixels)
{
    QFont f = font;
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    return f;
}

// Breaks text into lines no wider than `width`, anywhere between two characters (Japanese
// text has no spaces to break at).
QStringList wrap(const QString &text, const QFontMetricsF &metrics, double width)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, so a line never ends between its halves.
        qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString next = current + text.mid(i, n);
        // A character is always added to an empty line, so one wider than `width` still gets a
        // line of its own; empty text gives no lines.
        if (!current.isEmpty() && metrics.horizontalAdvance(next) > width) {
            lines.append(current);
            current = text.mid(i, n);
        } else {
            current = next;
        }
        i += n - 1;
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

} // namespace

QPageLayout landscapeA4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));
}

QFont gothic(double points, bool bold)
{
    return face({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAexGothic")}, points, bold);
}

QFont mincho(double points, bool bold)
{
    return face({QStringLiteral("Noto Serif CJK JP"), QStringLiteral("IPAexMincho")}, points, bold);
}

QList<QFont> documentFaces()
{
    return {gothic(10), gothic(10, true), mincho(10), mincho(10, true)};
}

PageCanvas::PageCanvas(QPainter &painter, QSet<char32_t> *drawn)
    : m_painter(painter)
    , m_drawn(drawn)
{
    // Saving here and restoring in the destructor keeps the scale and hints out of the caller's
    // later drawing.
    m_painter.save();
    const QPaintDevice *device = m_painter.device();
    // dpi / 25.4 is device pixels per millimetre, and dividing by mm gives pixels per unit.
    m_painter.scale(device->logicalDpiX() / (25.4 * mm), device->logicalDpiY() / (25.4 * mm));
    m_painter.setRenderHint(QPainter::Antialiasing);
}

PageCanvas::~PageCanvas()
{
    m_painter.restore();
}

// Does nothing without a set; otherwise each code point is added once, however often it is drawn.
void PageCanvas::note(const QString &text)
{
    if (!m_drawn)
        return;
    for (char32_t c : text.toUcs4())
        m_drawn->insert(c);
}

void PageCanvas::drawLine(const QRectF &rect,
                          const QString &text,
                          const QFont &font,
                          Qt::Alignment align)
{
    // Noted before painting so that every drawn character counts, including the ellipsis of an
    // elided text.
    note(text);
    m_painter.setFont(font);
    m_painter.setPen(Qt::black);
    m_painter.drawText(rect, int(align | Qt::TextSingleLine), text);
}

void PageCanvas::text(const QRectF &rect,
                      const QString &text,
                      const QFont &font,
                      Qt::Alignment align)
{
    if (text.isEmpty())
        return;
    const double smallest = smallestPoints * perPoint;
    QFont f = font;
    // Shrinks by 10 % a step until the text fits on one line; past the smallest legible size it is
    // elided at the last size tried, or at the font's own size when that is already below the
    // smallest.
    for (double size = font.pixelSize(); size >= smallest; size *= 0.9) {
        f = resized(font, size);
        if (QFontMetricsF(f).horizontalAdvance(text) <= rect.width()) {
            drawLine(rect, text, f, align);
            return;
        }
    }
    const QString cut = QFontMetricsF(f).elidedText(text, Qt::ElideRight, rect.width());
    drawLine(rect, cut, f, align);
}

void PageCanvas::fittedText(const QRectF &cell,
                            const QString &text,
                            const QFont &font,
                            Qt::Alignment align)
{
    if (text.isEmpty())
        return;
    // Padding narrows the cell only; the full height stays for the two-line case.
    const QRectF rect = cell.adjusted(cellPadding, 0, -cellPadding, 0);
    const double base = font.pixelSize();
    const double smallest = smallestPoints * perPoint;
    // On one line, down to 80 % of the size.
    for (double size = base; size >= base * 0.8; size *= 0.9) {
        const QFont f = resized(font, size);
        if (QFontMetricsF(f).horizontalAdvance(text) <= rect.width()) {
            drawLine(rect, text, f, align);
            return;
        }
    }
    // Figures stay on one line; texts wrap onto two lines that share the cell's height.
    if (align & Qt::AlignLeft) {
        // Starts at 85 % of the base, or lower when 2.3 line heights would not fit the cell, and
        // shrinks by 8 % until the text wraps into at most two lines.
        const double twoLines = std::min(base * 0.85, rect.height() / 2.3);
        for (double size = twoLines; size >= smallest; size *= 0.92) {
            const QFont f = resized(font, size);
            const QFontMetricsF metrics(f);
            const QStringList lines = wrap(text, metrics, rect.width());
            if (lines.size() > 2)
                continue;
            // Each line gets half the cell, the first at the bottom of its half and the second at
            // the top, so the pair meets at the middle.
            const double lineHeight = rect.height() / 2;
            for (int i = 0; i < lines.size(); ++i) {
                const QRectF part(
                        rect.left(), rect.top() + i * lineHeight, rect.width(), lineHeight);
                drawLine(part,
                         lines[i],
                         f,
                         Qt::AlignLeft | (i == 0 ? Qt::AlignBottom : Qt::AlignTop));
            }
            return;
        }
    }
    // Nothing fitted: text() starts at 80 %, shrinks further and elides; it adds no padding of its
    // own, so the cell is not narrowed twice.
    this->text(rect, text, resized(font, base * 0.8), align);
}

void PageCanvas::line(double x1, double y1, double x2, double y2, double widthMm)
{
    // Widths are given in millimetres and converted to units.
    m_painter.setPen(QPen(Qt::black, widthMm * mm));
    m_painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void PageCanvas::frame(const QRectF &rect, double widthMm)
{
    m_painter.setPen(QPen(Qt::black, widthMm * mm));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawRect(rect);
}

void PageCanvas::fill(const QRectF &rect, const QColor &color)
{
    m_painter.fillRect(rect, color);
}

} // namespace vela::output
