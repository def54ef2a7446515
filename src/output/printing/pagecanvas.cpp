#include "pagecanvas.h"

#include "tools/numberformat.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageSize>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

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

TextMeasures::Face &TextMeasures::face(const QFont &font)
{
    const QString key = font.key();
    auto found = m_faces.find(key);
    if (found != m_faces.end())
        return found.value();
    Face f{QFontMetricsF(font), {}, {}};
    for (const QString &family : font.families()) {
        QFont single = font;
        single.setFamilies({family});
        const QRawFont raw = QRawFont::fromFont(single);
        // A family the machine lacks comes back as some other; the fallback finds that one
        // when it is needed.
        if (raw.isValid() && raw.familyName().compare(family, Qt::CaseInsensitive) == 0)
            f.faces.push_back({raw, output::textFace(raw)});
    }
    return m_faces.insert(key, std::move(f)).value();
}

const TextMeasures::Glyph &TextMeasures::glyph(Face &f, const QFont &font, char32_t character)
{
    const auto cached = f.glyphs.constFind(character);
    if (cached != f.glyphs.constEnd())
        return cached.value();
    Glyph g;
    g.character = character;
    const QString text = QString::fromUcs4(&character, 1);
    const auto setIn = [&](int index) {
        const QRawFont &raw = f.faces[size_t(index)].font;
        const QList<quint32> indexes = raw.glyphIndexesForString(text);
        if (indexes.size() != 1 || indexes.front() == 0)
            return false;
        g.face = index;
        g.index = indexes.front();
        g.advance = raw.advancesForGlyphIndexes(
                               indexes, QRawFont::SeparateAdvances | QRawFont::UseDesignMetrics)
                            .front()
                            .x();
        return true;
    };
    bool found = character < 0x20 || character == 0x7F; // control characters are not drawn
    for (int index = 0; !found && index < int(f.faces.size()); ++index)
        found = setIn(index);
    if (!found) {
        // A character none of the font's families has: the face Qt would fall back on.
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            if (!raw.isValid() || raw.glyphIndexesForString(text).value(0) == 0)
                continue;
            f.faces.push_back({raw, output::textFace(raw)});
            found = setIn(int(f.faces.size()) - 1);
            break;
        }
    }
    if (!found && !f.faces.empty() && g.face < 0 && character >= 0x20 && character != 0x7F) {
        // Drawn as the missing-glyph box of the first face.
        g.face = 0;
        g.advance = f.metrics.horizontalAdvance(text);
    }
    return f.glyphs.insert(character, g).value();
}

const QFontMetricsF &TextMeasures::metrics(const QFont &font)
{
    return face(font).metrics;
}

double TextMeasures::width(const QFont &font, char32_t character)
{
    Face &f = face(font);
    return glyph(f, font, character).advance;
}

double TextMeasures::width(const QFont &font, const QString &text)
{
    Face &f = face(font);
    double total = 0;
    for (char32_t c : text.toUcs4())
        total += glyph(f, font, c).advance;
    return total;
}

TextMeasures::Setting TextMeasures::set(const QFont &font, const QString &text)
{
    Face &f = face(font);
    Setting setting;
    for (char32_t c : text.toUcs4())
        setting.glyphs.push_back(glyph(f, font, c));
    setting.faces = f.faces;
    return setting;
}

PageCanvas::PageCanvas(QPainter &painter, TextLayer *layer, TextMeasures &measures)
    : m_painter(painter)
    , m_layer(layer)
    , m_measures(measures)
{
    m_painter.save();
    // A PDF gets its glyphs one by one, as the text map is written from them. Elsewhere (the
    // preview, the screen) a text is drawn whole: recorded glyph runs become outlines, ten times
    // slower, and the glyphs Qt chooses there have the same advances.
    m_glyphRuns = m_painter.paintEngine() && m_painter.paintEngine()->type() == QPaintEngine::Pdf;
    const QPaintDevice *device = m_painter.device();
    m_painter.scale(device->logicalDpiX() / (25.4 * mm), device->logicalDpiY() / (25.4 * mm));
    m_painter.setRenderHint(QPainter::Antialiasing);
}

PageCanvas::~PageCanvas()
{
    m_painter.restore();
}

void PageCanvas::drawLine(const QRectF &rect,
                          const QString &text,
                          const QFont &font,
                          Qt::Alignment align)
{
    m_painter.setPen(Qt::black);
    const QFontMetricsF &m = m_measures.metrics(font);
    TextMeasures::Setting setting;
    double width = 0;
    if (m_glyphRuns) {
        setting = m_measures.set(font, text);
        for (const TextMeasures::Glyph &g : setting.glyphs)
            width += g.advance;
    } else {
        width = m_measures.width(font, text);
    }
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
    if (!m_glyphRuns) {
        if (!m_font || *m_font != font) {
            m_painter.setFont(font);
            m_font = font;
        }
        m_painter.drawText(QPointF(x, y), text);
        return;
    }
    const std::vector<TextMeasures::Glyph> &glyphs = setting.glyphs;
    // One glyph run for each stretch of one face.
    size_t i = 0;
    while (i < glyphs.size()) {
        const int face = glyphs[i].face;
        QList<quint32> indexes;
        QList<QPointF> positions;
        double runX = 0;
        const double start = x;
        for (; i < glyphs.size() && glyphs[i].face == face; ++i) {
            const TextMeasures::Glyph &g = glyphs[i];
            if (face >= 0) {
                indexes.append(g.index);
                positions.append(QPointF(runX, 0));
                if (m_layer)
                    m_layer->note(setting.faces[size_t(face)].textFace,
                                  setting.faces[size_t(face)].font,
                                  g.index,
                                  g.character);
            }
            runX += g.advance;
        }
        x += runX;
        if (indexes.isEmpty())
            continue;
        QGlyphRun run;
        run.setRawFont(setting.faces[size_t(face)].font);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        m_painter.drawGlyphRun(QPointF(start, y), run);
    }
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

void PageCanvas::image(const QRectF &rect, const QImage &image)
{
    if (image.isNull())
        return;
    const QSizeF size = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
    m_painter.drawImage(QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size),
                        image);
}

} // namespace vela::output
