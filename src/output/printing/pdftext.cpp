#include "pdftext.h"

#include "pagecanvas.h"

#include "base/usererror.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <optional>
#include <vector>

namespace vela::output {

namespace {

// Where to look for the code points Qt may name instead of the character drawn: the lowest
// code point of a glyph is never above the character, and the characters that share glyphs
// with ideographs, kana and Japanese punctuation lie in these blocks (punctuation, symbols,
// the radicals, CJK symbols).
constexpr char32_t twinsFrom = 0x2000;
constexpr char32_t twinsTo = 0x33FF;

std::vector<quint32> glyphsOf(const QRawFont &font, const std::vector<char32_t> &characters)
{
    const QString text = QString::fromUcs4(characters.data(), qsizetype(characters.size()));
    QList<quint32> glyphs = font.glyphIndexesForString(text);
    return std::vector<quint32>(glyphs.begin(), glyphs.end());
}

QString hexOf(const QString &text)
{
    QString hex;
    for (QChar unit : text)
        hex += QStringLiteral("%1").arg(unit.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return hex;
}

// A target as the CMap writes it (UTF-16BE in hex), repaired when it is one character.
QString repairedTarget(const QString &hex, const QHash<char32_t, char32_t> &twins)
{
    if (hex.size() % 4 != 0)
        return hex;
    QString text;
    for (qsizetype i = 0; i < hex.size(); i += 4)
        text += QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16)));
    const QList<uint> characters = text.toUcs4();
    if (characters.size() != 1)
        return hex;
    const auto twin = twins.find(characters.front());
    if (twin == twins.end())
        return hex;
    const char32_t drawn = twin.value();
    return hexOf(QString::fromUcs4(&drawn, 1));
}

// The tokens of a CMap section: <hex>, [ and ], with what lies between kept as it is.
struct Token
{
    enum Kind { Other, Hex, Open, Close } kind;
    QString text; // hex digits for Hex
};

std::vector<Token> tokens(const QString &section)
{
    std::vector<Token> result;
    QString other;
    const auto flush = [&] {
        if (!other.isEmpty())
            result.push_back({Token::Other, other});
        other.clear();
    };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'<') {
            const qsizetype end = section.indexOf(u'>', i);
            if (end < 0) {
                other += section.mid(i);
                break;
            }
            flush();
            result.push_back({Token::Hex, section.mid(i + 1, end - i - 1)});
            i = end;
        } else if (c == u'[' || c == u']') {
            flush();
            result.push_back({c == u'[' ? Token::Open : Token::Close, QString(c)});
        } else {
            other += c;
        }
    }
    flush();
    return result;
}

QString hexToken(const QString &hex)
{
    return u'<' + hex + u'>';
}

// bfchar: pairs of <code> <target>.
QString repairChars(const QString &section, const QHash<char32_t, char32_t> &twins)
{
    QString out;
    int hexCount = 0;
    for (const Token &t : tokens(section)) {
        if (t.kind != Token::Hex) {
            out += t.text;
            continue;
        }
        out += hexToken(++hexCount % 2 == 0 ? repairedTarget(t.text, twins) : t.text);
    }
    return out;
}

// bfrange: <first> <last> followed by one target (counting up from it) or [ one per code ].
QString repairRanges(const QString &section, const QHash<char32_t, char32_t> &twins)
{
    QString out;
    const std::vector<Token> all = tokens(section);
    std::vector<QString> codes;
    bool inArray = false;
    for (const Token &t : all) {
        switch (t.kind) {
        case Token::Other:
            out += t.text;
            break;
        case Token::Open:
            inArray = true;
            out += t.text;
            break;
        case Token::Close:
            inArray = false;
            codes.clear();
            out += t.text;
            break;
        case Token::Hex:
            if (inArray) {
                out += hexToken(repairedTarget(t.text, twins));
            } else if (codes.size() < 2) {
                codes.push_back(t.text);
                out += hexToken(t.text);
            } else {
                // One target for a run of codes: written out one by one when any of them
                // changes.
                const uint first = codes[0].toUInt(nullptr, 16);
                const uint last = codes[1].toUInt(nullptr, 16);
                const uint start = t.text.toUInt(nullptr, 16);
                QStringList targets;
                bool changed = false;
                for (uint code = first; code <= last && t.text.size() == 4; ++code) {
                    const QString hex
                            = QStringLiteral("%1")
                                      .arg(start + (code - first), 4, 16, QLatin1Char('0'))
                                      .toUpper();
                    const QString repaired = repairedTarget(hex, twins);
                    changed = changed || repaired != hex;
                    targets.append(hexToken(repaired));
                }
                out += changed ? u'[' + targets.join(u' ') + u']' : hexToken(t.text);
                codes.clear();
            }
            break;
        }
    }
    return out;
}

QString repairSections(const QString &cmap,
                       const QString &begin,
                       const QString &end,
                       QString (*repair)(const QString &, const QHash<char32_t, char32_t> &),
                       const QHash<char32_t, char32_t> &twins)
{
    QString out;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = cmap.indexOf(begin, from);
        const qsizetype close = open < 0 ? -1 : cmap.indexOf(end, open);
        if (close < 0)
            break;
        const qsizetype inner = open + begin.size();
        out += cmap.mid(from, inner - from);
        out += repair(cmap.mid(inner, close - inner), twins);
        from = close;
    }
    out += cmap.mid(from);
    return out;
}

} // namespace

QHash<char32_t, char32_t> glyphTwins(const QSet<char32_t> &drawn, const QList<QFont> &faces)
{
    // One glyph per character needs characters of one UTF-16 unit.
    std::vector<char32_t> shown;
    for (char32_t c : drawn)
        if (c <= 0xFFFF)
            shown.push_back(c);
    std::vector<char32_t> candidates;
    for (char32_t c = twinsFrom; c <= twinsTo; ++c)
        if (!drawn.contains(c))
            candidates.push_back(c);
    QHash<char32_t, char32_t> twins;
    for (const QFont &face : faces) {
        const QRawFont font = QRawFont::fromFont(face, QFontDatabase::Japanese);
        if (!font.isValid())
            continue;
        // Each glyph of a drawn character, and whether more than one drawn character has it.
        QHash<quint32, std::optional<char32_t>> drawnGlyphs;
        const std::vector<quint32> glyphs = glyphsOf(font, shown);
        for (size_t i = 0; i < shown.size() && i < glyphs.size(); ++i) {
            if (glyphs[i] == 0)
                continue;
            const auto found = drawnGlyphs.find(glyphs[i]);
            if (found == drawnGlyphs.end())
                drawnGlyphs.insert(glyphs[i], shown[i]);
            else if (found.value() != shown[i])
                found.value().reset();
        }
        const std::vector<quint32> candidateGlyphs = glyphsOf(font, candidates);
        for (size_t i = 0; i < candidates.size() && i < candidateGlyphs.size(); ++i) {
            const auto found = drawnGlyphs.find(candidateGlyphs[i]);
            if (candidateGlyphs[i] != 0 && found != drawnGlyphs.end() && found.value())
                twins.insert(candidates[i], *found.value());
        }
    }
    return twins;
}

QByteArray repairTextMap(const QByteArray &cmap, const QHash<char32_t, char32_t> &twins)
{
    QString text = QString::fromLatin1(cmap);
    text = repairSections(text,
                          QStringLiteral("beginbfrange"),
                          QStringLiteral("endbfrange"),
                          repairRanges,
                          twins);
    text = repairSections(
            text, QStringLiteral("beginbfchar"), QStringLiteral("endbfchar"), repairChars, twins);
    return text.toLatin1();
}

QByteArray repairPdfText(const QByteArray &pdf, const QHash<char32_t, char32_t> &twins)
{
    try {
        QPDF document;
        document.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
        for (QPDFObjectHandle &object : document.getAllObjects()) {
            if (!object.isDictionary() || !object.hasKey("/ToUnicode"))
                continue;
            QPDFObjectHandle map = object.getKey("/ToUnicode");
            if (!map.isStream())
                continue;
            const std::shared_ptr<Buffer> data = map.getStreamData(qpdf_dl_generalized);
            const QByteArray before(reinterpret_cast<const char *>(data->getBuffer()),
                                    qsizetype(data->getSize()));
            const QByteArray after = repairTextMap(before, twins);
            if (after != before)
                map.replaceStreamData(after.toStdString(),
                                      QPDFObjectHandle::newNull(),
                                      QPDFObjectHandle::newNull());
        }
        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char *>(out->getBuffer()),
                          qsizetype(out->getSize()));
    } catch (const std::exception &e) {
        throw base::UserError(QStringLiteral("PDF を仕上げられません（%1）。")
                                      .arg(QString::fromLocal8Bit(e.what())));
    }
}

void writePdf(const QString &path, const QString &title, int pages, const PagePainter &paint)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw base::UserError(
                QStringLiteral("PDF を書き込めません: %1（%2）").arg(path, file.errorString()));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSet<char32_t> drawn;
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("VELA 見積"));
        writer.setPageLayout(landscapeA4());
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            paint(painter, page, &drawn);
        }
    }
    const QByteArray repaired = repairPdfText(buffer.data(), glyphTwins(drawn, documentFaces()));
    if (file.write(repaired) != repaired.size() || !file.commit())
        throw base::UserError(
                QStringLiteral("PDF を書き込めません: %1（%2）").arg(path, file.errorString()));
}

} // namespace vela::output
