#include "pagecanvas.h"

#include "tools/numberformat.h"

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

QFont resized(const QFont &font, double pixels)
{
    QFont f = font;
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    return f;
}

// A smaller size of the face, no larger than `pixels`, in steps of a twentieth of its size:
// every size is a font of its own to the PDF writer, so a few steps keep it quick.
QFont shrunk(const QFont &font, double pixels)
{
    const double step = font.pixelSize() / 20.0;
    return resized(font, std::floor(pixels / step) * step);
}

} // namespace

QPageLayout landscapeA4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(0, 0, 0, 0));
}

QRectF paperRect(double left, double top, double width, double height)
{
    return QRectF(left * mm, top * mm, width * mm, height * mm);
}

QString printedAmount(qint64 value)
{
    return tools::formatNumber(double(value), u"#,##0;▲#,##0");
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

TextMeasures::Face &TextMeasures::face(const QFont &font)
{
    const QString key = font.key();
    auto found = m_faces.find(key);
    if (found == m_faces.end())
        found = m_faces.insert(key, Face{QFontMetricsF(font), {}});
    return found.value();
}

const QFontMetricsF &TextMeasures::metrics(const QFont &font)
{
    return face(font).metrics;
}

double TextMeasures::width(const QFont &font, char32_t character)
{
    Face &f = face(font);
    auto found = f.advances.find(character);
    if (found == f.advances.end())
        found = f.advances.insert(character,
                                  f.metrics.horizontalAdvance(QString::fromUcs4(&character, 1)));
    return found.value();
}

double TextMeasures::width(const QFont &font, const QString &text)
{
    Face &f = face(font);
    double total = 0;
    for (char32_t c : text.toUcs4()) {
        auto found = f.advances.find(c);
        if (found == f.advances.end())
            found = f.advances.insert(c, f.metrics.horizontalAdvance(QString::fromUcs4(&c, 1)));
        total += found.value();
    }
    return total;
}

PageCanvas::PageCanvas(QPainter &painter, QSet<char32_t> *drawn, TextMeasures &measures)
    : m_painter(painter)
    , m_drawn(drawn)
    , m_measures(measures)
{
    m_painter.save();
    const QPaintDevice *device = m_painter.device();
    m_painter.scale(device->logicalDpiX() / (25.4 * mm), device->logicalDpiY() / (25.4 * mm));
    m_painter.setRenderHint(QPainter::Antialiasing);
}

PageCanvas::~PageCanvas()
{
    m_painter.restore();
}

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
    note(text);
    if (!m_font || *m_font != font) {
        m_painter.setFont(font);
        m_font = font;
    }
    m_painter.setPen(Qt::black);
    // Placed by hand: the painter's own text layout costs more than the page's lines.
    const QFontMetricsF &m = m_measures.metrics(font);
    const double width = m_measures.width(font, text);
    double x = rect.left();
    if (align & Qt::AlignRight)
        x = rect.right() - width;
    else if (align & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - width) / 2;
    double y = rect.top() + (rect.height() - m.ascent() - m.descent()) / 2 + m.ascent();
    if (align & Qt::AlignBottom)
        y = rect.bottom() - m.descent();
    else if (align & Qt::AlignTop)
        y = rect.top() + m.ascent();
    m_painter.drawText(QPointF(x, y), text);
}

void PageCanvas::text(const QRectF &rect,
                      const QString &text,
                      const QFont &font,
                      Qt::Alignment align)
{
    if (text.isEmpty())
        return;
    const double width = m_measures.width(font, text);
    if (width <= rect.width()) {
        drawLine(rect, text, font, align);
        return;
    }
    // Without hinting, widths grow with the size: the size that fits follows from one
    // measure.
    const double smallest = smallestPoints * perPoint;
    const double fitting = font.pixelSize() * rect.width() / width;
    if (fitting >= smallest) {
        drawLine(rect, text, shrunk(font, fitting), align);
        return;
    }
    const QFont small = resized(font, smallest);
    drawLine(rect,
             m_measures.metrics(small).elidedText(text, Qt::ElideRight, rect.width()),
             small,
             align);
}

void PageCanvas::fittedText(const QRectF &cell,
                            const QString &text,
                            const QFont &font,
                            Qt::Alignment align)
{
    if (text.isEmpty())
        return;
    const QRectF rect = cell.adjusted(cellPadding, 0, -cellPadding, 0);
    const double base = font.pixelSize();
    const double width = m_measures.width(font, text);
    // On one line, down to 80 % of the size.
    if (width <= rect.width()) {
        drawLine(rect, text, font, align);
        return;
    }
    const double oneLine = base * rect.width() / width;
    if (oneLine >= base * 0.8) {
        drawLine(rect, text, shrunk(font, oneLine), align);
        return;
    }
    // Figures stay on one line; texts go onto two lines that share the cell's height, broken
    // where the longer of the two is shortest.
    if (align & Qt::AlignLeft) {
        std::u32string characters;
        for (uint c : text.toUcs4())
            characters.push_back(char32_t(c));
        std::vector<double> before = {0};
        for (char32_t c : characters)
            before.push_back(before.back() + m_measures.width(font, c));
        const double total = before.back();
        size_t split = 1;
        for (size_t i = 1; i < characters.size(); ++i)
            if (std::max(before[i], total - before[i])
                < std::max(before[split], total - before[split]))
                split = i;
        const double longer = std::max(before[split], total - before[split]);
        const double twoLines
                = std::min({base * 0.85, rect.height() / 2.3, base * rect.width() / longer});
        const QFont f = shrunk(font, twoLines);
        if (f.pixelSize() >= smallestPoints * perPoint && characters.size() > 1) {
            const QString first = QString::fromUcs4(characters.data(), qsizetype(split));
            const QString second = QString::fromUcs4(characters.data() + split,
                                                     qsizetype(characters.size() - split));
            const double half = rect.height() / 2;
            drawLine(QRectF(rect.left(), rect.top(), rect.width(), half),
                     first,
                     f,
                     Qt::AlignLeft | Qt::AlignBottom);
            drawLine(QRectF(rect.left(), rect.top() + half, rect.width(), half),
                     second,
                     f,
                     Qt::AlignLeft | Qt::AlignTop);
            return;
        }
    }
    this->text(rect, text, resized(font, base * 0.8), align);
}

void PageCanvas::line(double x1, double y1, double x2, double y2, double widthMm)
{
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
