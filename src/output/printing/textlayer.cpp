/*
 * Records which glyphs the pages drew for which characters, then rewrites the ToUnicode CMaps of a
 * PDF that Qt wrote. repairPdfText hands editPdf an edit that visits every Type0 font dictionary
 * that has a ToUnicode stream. For each font it counts the glyphs of the embedded TrueType program
 * and reads the writer's map with readTextMap. It then asks the TextLayer for a face whose drawing
 * order agrees with both. When a face agrees, the map is rewritten with writeTextMap from the
 * characters actually drawn. Otherwise the writer's map is kept, with radicals swapped for
 * ideographs through the face of gothic(10). textFace numbers are process-wide, so every layer
 * shares them.
 */
#include "textlayer.h"

#include "pagecanvas.h"
#include "pdfedit.h"

#include "base/usererror.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <optional>
#include <set>

namespace vela::output {

namespace {

// A CMap may hold at most 100 entries between beginbfchar and endbfchar.
constexpr int entriesPerBlock = 100;

// Pads to four uppercase hex digits, so 0x4E00 gives "4E00" and 0x41 gives "0041"; a value above
// 0xFFFF comes out with more digits.
QString hex16(uint value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// UTF-16BE in hex, as a CMap writes text.
QString hexText(const QString &text)
{
    // Works on UTF-16 units, so a character beyond U+FFFF is written as its surrogate pair of
    // eight digits.
    QString hex;
    for (QChar unit : text)
        hex += hex16(unit.unicode());
    return hex;
}

// Each group of four digits becomes one UTF-16 unit, and a trailing group of one to three digits
// is dropped. For example, "D840DC00" decodes to the pair that is U+20000.
QString textOfHex(const QString &hex)
{
    QString text;
    for (qsizetype i = 0; i + 4 <= hex.size(); i += 4)
        text += QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16)));
    return text;
}

// The <hex> strings and [ ] of a CMap section, in order; anything else is left out.
std::vector<QString> hexTokens(const QString &section)
{
    std::vector<QString> tokens;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'[' || c == u']') {
            tokens.push_back(QString(c));
        } else if (c == u'<') {
            // An unclosed '<' ends the scan, so nothing after it becomes a token.
            const qsizetype end = section.indexOf(u'>', i);
            if (end < 0)
                break;
            tokens.push_back(section.mid(i + 1, end - i - 1));
            i = end;
        }
    }
    return tokens;
}

// The text between each `begin` and the `end` after it.
QStringList sections(const QString &cmap, const QString &begin, const QString &end)
{
    QStringList found;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = cmap.indexOf(begin, from);
        if (open < 0)
            break;
        // The end is searched for only from the begin onward, and the next search starts after
        // that end, so each begin–end pair yields one section and sections never overlap.
        const qsizetype close = cmap.indexOf(end, open);
        if (close < 0)
            break;
        found.append(cmap.mid(open + begin.size(), close - open - begin.size()));
        from = close + end.size();
    }
    return found;
}

// The number of glyphs of an embedded TrueType font (its maxp table); none when the data is
// no such font.
std::optional<int> glyphCountOf(const std::string &font)
{
    const auto *data = reinterpret_cast<const uchar *>(font.data());
    const size_t size = font.size();
    // The 12-byte sfnt header must be present, because its table count sits at byte 4.
    if (size < 12)
        return std::nullopt;
    const int tables = qFromBigEndian<quint16>(data + 4);
    for (int i = 0; i < tables; ++i) {
        // Table records are 16 bytes each and follow the header. Each record holds its tag at byte
        // 0 and its table offset at byte 8.
        const size_t record = 12 + size_t(i) * 16;
        if (record + 16 > size)
            return std::nullopt;
        if (std::string_view(font.data() + record, 4) != "maxp")
            continue;
        const size_t offset = qFromBigEndian<quint32>(data + record + 8);
        // numGlyphs is the 16-bit field at byte 4 of the maxp table, so six bytes from the offset
        // must lie inside the data.
        if (offset + 6 > size)
            return std::nullopt;
        return int(qFromBigEndian<quint16>(data + offset + 4));
    }
    return std::nullopt;
}

std::string streamData(QPDFObjectHandle stream)
{
    // qpdf_dl_generalized decodes the common filters such as Flate, so the bytes returned are the
    // plain font program or CMap text.
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
}

// The glyph count of a Type0 font's embedded program.
std::optional<int> glyphCountOfFont(QPDFObjectHandle font)
{
    // Only a font with exactly one descendant whose descriptor embeds a FontFile2 (TrueType)
    // program is counted; any other shape gives none, and the font is then left alone.
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    if (!descendants.isArray() || descendants.getArrayNItems() != 1)
        return std::nullopt;
    QPDFObjectHandle descriptor = descendants.getArrayItem(0).getKey("/FontDescriptor");
    if (!descriptor.isDictionary() || !descriptor.hasKey("/FontFile2"))
        return std::nullopt;
    QPDFObjectHandle program = descriptor.getKey("/FontFile2");
    if (!program.isStream())
        return std::nullopt;
    return glyphCountOf(streamData(program));
}

} // namespace

int textFace(const QRawFont &font)
{
    // The static table and its mutex are shared by every caller on every thread. Numbers are
    // handed out from 0 in the order faces are first met, so the third distinct face gets 2.
    static QMutex mutex;
    static QHash<QString, int> faces;
    // The key leaves out the size, which is why one face drawn at 9 and at 12 points maps to one
    // number.
    const QString key = QStringLiteral("%1/%2/%3/%4")
                                .arg(font.familyName(), font.styleName())
                                .arg(font.weight())
                                .arg(int(font.style()));
    QMutexLocker lock(&mutex);
    const auto found = faces.constFind(key);
    if (found != faces.constEnd())
        return found.value();
    const int face = int(faces.size());
    faces.insert(key, face);
    return face;
}

bool TextLayer::agrees(const Face &face,
                       int glyphCount,
                       const std::map<uint, QString> &written) const
{
    // glyphs always holds the placeholder for glyph 0, so a face that drew three distinct glyphs
    // has four entries and matches only a font numbered 0 to 3.
    if (int(face.glyphs.size()) != glyphCount)
        return false;
    std::vector<uint> numbers;
    QString characters;
    for (const auto &[number, text] : written) {
        // Glyph 0 is the placeholder slot and carries no drawn character, so any name the writer
        // gave it is not checked.
        if (number == 0)
            continue;
        const QList<uint> codes = text.toUcs4();
        // Every other name must be a single code point inside the font's glyph range, or the face
        // cannot be the one this font was written from.
        if (number >= uint(glyphCount) || codes.size() != 1)
            return false;
        numbers.push_back(number);
        characters += text;
    }
    // The writer named each glyph by a code point of the face's character map. Looking those code
    // points up again must therefore yield exactly the glyph indexes this face recorded at the
    // same numbers.
    const QList<quint32> glyphs = face.font.glyphIndexesForString(characters);
    if (size_t(glyphs.size()) != numbers.size())
        return false;
    for (size_t i = 0; i < numbers.size(); ++i)
        if (glyphs[qsizetype(i)] != face.glyphs[numbers[i]].index)
            return false;
    return true;
}

// Faces are tried in their textFace order, and the first that agrees is used.
QByteArray TextLayer::textMapFor(int glyphCount, const std::map<uint, QString> &written) const
{
    for (const Face &face : m_faces) {
        // A face slot with no valid font was only created by a resize and was never drawn with.
        if (!face.font.isValid() || !agrees(face, glyphCount, written))
            continue;
        std::map<uint, QString> texts;
        // Starting at 1 leaves glyph 0 unmapped. Each other number gets the character it was first
        // drawn for, even where the writer named a radical or nothing.
        for (size_t number = 1; number < face.glyphs.size(); ++number) {
            const char32_t c = face.glyphs[number].character;
            texts.emplace(uint(number), QString::fromUcs4(&c, 1));
        }
        return writeTextMap(texts);
    }
    return {};
}

std::map<uint, QString> readTextMap(const QByteArray &cmap)
{
    // Latin-1 turns each byte into one character, and the keywords and hex digits are ASCII, so
    // offsets and tokens come through unchanged.
    const QString text = QString::fromLatin1(cmap);
    std::map<uint, QString> texts;
    for (const QString &section :
         sections(text, QStringLiteral("beginbfchar"), QStringLiteral("endbfchar"))) {
        const std::vector<QString> tokens = hexTokens(section);
        // bfchar tokens come in source–destination pairs, and an odd token left at the end is
        // ignored. A code that appears twice keeps its later text.
        for (size_t i = 0; i + 1 < tokens.size(); i += 2)
            texts[tokens[i].toUInt(nullptr, 16)] = textOfHex(tokens[i + 1]);
    }
    for (const QString &section :
         sections(text, QStringLiteral("beginbfrange"), QStringLiteral("endbfrange"))) {
        const std::vector<QString> tokens = hexTokens(section);
        size_t i = 0;
        // Each bfrange entry is a first code, a last code and then either an array of destinations
        // or one starting destination.
        while (i + 2 < tokens.size()) {
            const uint first = tokens[i].toUInt(nullptr, 16);
            const uint last = tokens[i + 1].toUInt(nullptr, 16);
            i += 2;
            // The array form assigns its destinations to successive codes until "]" and does not
            // check them against the last code.
            if (tokens[i] == QLatin1String("[")) {
                ++i;
                for (uint code = first; i < tokens.size() && tokens[i] != QLatin1String("]");
                     ++i, ++code)
                    texts[code] = textOfHex(tokens[i]);
                ++i;
            } else {
                // One target counting up from the first code; only its last unit counts.
                const QString start = textOfHex(tokens[i]);
                ++i;
                // For example, <0010> <0012> <0041> maps 0x10 to "A", 0x11 to "B" and 0x12 to "C".
                // An empty start assigns nothing.
                for (uint code = first; code <= last && !start.isEmpty(); ++code) {
                    QString target = start;
                    target.back() = QChar(char16_t(start.back().unicode() + (code - first)));
                    texts[code] = target;
                }
            }
        }
    }
    return texts;
}

QByteArray writeTextMap(const std::map<uint, QString> &texts)
{
    // The map declares the Identity-UCS form with a two-byte code space, so glyph numbers 0000 to
    // FFFF are the source codes.
    QString out = QStringLiteral("/CIDInit /ProcSet findresource begin\n"
                                 "12 dict begin\n"
                                 "begincmap\n"
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) "
                                 "/Supplement 0 >> def\n"
                                 "/CMapName /Adobe-Identity-UCS def\n"
                                 "/CMapType 2 def\n"
                                 "1 begincodespacerange\n"
                                 "<0000> <FFFF>\n"
                                 "endcodespacerange\n");
    auto entry = texts.begin();
    // Entries are written in ascending glyph order in blocks of at most entriesPerBlock. For
    // example, 250 entries become blocks of 100, 100 and 50.
    while (entry != texts.end()) {
        QString block;
        int count = 0;
        for (; entry != texts.end() && count < entriesPerBlock; ++entry, ++count)
            block += u'<' + hex16(entry->first) + QStringLiteral("> <") + hexText(entry->second)
                     + QStringLiteral(">\n");
        out += QStringLiteral("%1 beginbfchar\n").arg(count) + block
               + QStringLiteral("endbfchar\n");
    }
    out += QStringLiteral("endcmap\n"
                          "CMapName currentdict /CMap defineresource pop\n"
                          "end\n"
                          "end\n");
    // Every character written is ASCII, so Latin-1 loses nothing.
    return out.toLatin1();
}

std::map<uint, QString> ideographsForRadicals(std::map<uint, QString> texts, const QRawFont &face)
{
    // The face's glyphs of the unified ideographs, looked up once and only when a radical
    // without a compatibility form is met.
    QHash<quint32, char32_t> ideographOfGlyph;
    const auto sharingGlyph = [&](char32_t radical) -> std::optional<char32_t> {
        if (ideographOfGlyph.isEmpty()) {
            QString ideographs;
            // Covers the CJK Unified Ideographs block, U+4E00 to U+9FFF, and is built only once
            // per call of ideographsForRadicals.
            for (char32_t c = 0x4E00; c <= 0x9FFF; ++c)
                ideographs += QChar(char16_t(c));
            const QList<quint32> glyphs = face.glyphIndexesForString(ideographs);
            // Walking backward means the lowest ideograph that shares a glyph overwrites any
            // higher one. Glyph 0, which means the character is missing from the face, is skipped.
            for (qsizetype i = glyphs.size() - 1; i >= 0; --i)
                if (glyphs[i] != 0)
                    ideographOfGlyph.insert(glyphs[i], char32_t(0x4E00 + i));
        }
        const QList<quint32> glyph = face.glyphIndexesForString(QString::fromUcs4(&radical, 1));
        // A radical that does not resolve to exactly one glyph gets no ideograph.
        const auto found = glyph.size() == 1 ? ideographOfGlyph.constFind(glyph.front())
                                             : ideographOfGlyph.constEnd();
        return found != ideographOfGlyph.constEnd() ? std::optional(found.value()) : std::nullopt;
    };
    for (auto &[number, text] : texts) {
        const QList<uint> codes = text.toUcs4();
        // U+2E80 to U+2FDF spans the CJK Radicals Supplement and Kangxi Radicals blocks, and only
        // single code points inside that span are touched.
        if (codes.size() != 1 || codes.front() < 0x2E80 || codes.front() > 0x2FDF)
            continue;
        // A radical's compatibility form is the ideograph that shares its glyph; a radical
        // without one is matched by its glyph in the face.
        const QString compatible = text.normalized(QString::NormalizationForm_KC);
        // NFKC maps a Kangxi radical such as ⾒ to its ideograph 見. Where it leaves the text
        // unchanged or gives more than one code point, the face's shared glyph decides instead.
        if (compatible != text && compatible.toUcs4().size() == 1)
            text = compatible;
        else if (const std::optional<char32_t> ideograph = sharingGlyph(codes.front()))
            text = QString::fromUcs4(&*ideograph, 1);
    }
    return texts;
}

namespace {

// The text map of each font of the document written anew (see repairPdfText).
void repairTextMaps(QPDF &document, const TextLayer &layer)
{
    // Every indirect object is visited. Only a dictionary with both ToUnicode and DescendantFonts
    // is treated as a Type0 font to repair.
    for (QPDFObjectHandle &font : document.getAllObjects()) {
        if (!font.isDictionary() || !font.hasKey("/ToUnicode") || !font.hasKey("/DescendantFonts"))
            continue;
        QPDFObjectHandle map = font.getKey("/ToUnicode");
        const std::optional<int> glyphs = glyphCountOfFont(font);
        // A font whose map is not a stream, or whose embedded glyph count cannot be read, keeps
        // its map untouched.
        if (!map.isStream() || !glyphs)
            continue;
        const std::string stream = streamData(map);
        const std::map<uint, QString> written
                = readTextMap(QByteArray::fromRawData(stream.data(), qsizetype(stream.size())));
        QByteArray repaired = layer.textMapFor(*glyphs, written);
        if (repaired.isEmpty()) {
            // A face laid out by the text layout rather than drawn glyph by glyph keeps the
            // writer's map, with its radicals read as the ideographs they stand for.
            const std::map<uint, QString> ideographs
                    = ideographsForRadicals(written, QRawFont::fromFont(gothic(10)));
            // The stream is rewritten only when some radical was actually replaced.
            if (ideographs != written)
                repaired = writeTextMap(ideographs);
        }
        // Null filter and decode parameters mean the new map is stored unfiltered.
        if (!repaired.isEmpty())
            map.replaceStreamData(repaired.toStdString(),
                                  QPDFObjectHandle::newNull(),
                                  QPDFObjectHandle::newNull());
    }
}

} // namespace

QByteArray repairPdfText(const QByteArray &pdf, const TextLayer &layer)
{
    // editPdf receives the message template and the edit to run on the parsed document; per the
    // header, an unreadable PDF ends in base::UserError.
    return editPdf(pdf, QStringLiteral("PDF を仕上げられません（%1）。"), [&](QPDF &document) {
        repairTextMaps(document, layer);
    });
}

} // namespace vela::output
