/*
 * Writes PDF files whose text maps give back the characters that were drawn. writePdf paints the
 * pages through the caller's callback into memory while collecting each drawn character in a set.
 * repairPdfText then opens the result with qpdf and rewrites each ToUnicode CMap: a target naming
 * a character that was never drawn, when its NFKC form or a same-glyph partner was drawn, is
 * pointed at that drawn character. Only single-character targets in bfchar and bfrange sections
 * change; the rest of the map is copied as it stands. The file is replaced only after the whole
 * repaired document is written.
 */
#include "pdftext.h"

#include "pagecanvas.h"

#include "base/usererror.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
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

// Pairs of characters that CJK fonts draw with one glyph but NFKC does not join.
char32_t sameGlyphPartner(char32_t c)
{
    // The two characters map to each other; any other character gives 0, which drawnInstead takes
    // as no partner.
    switch (c) {
    case 0x301C: // 〜 WAVE DASH
        return 0xFF5E;
    case 0xFF5E: // ～ FULLWIDTH TILDE
        return 0x301C;
    default:
        return 0;
    }
}

// NFKC is tried first, and only when it folds to one character; the partner second. Example:
// target 301C with only FF5E drawn: NFKC leaves 301C, which was not drawn, so FF5E is returned.
std::optional<char32_t> drawnInstead(char32_t target, const QSet<char32_t> &drawn)
{
    if (drawn.contains(target))
        return std::nullopt;
    const QList<uint> folded
            = QString::fromUcs4(&target, 1).normalized(QString::NormalizationForm_KC).toUcs4();
    if (folded.size() == 1 && drawn.contains(folded.front()))
        return char32_t(folded.front());
    if (const char32_t partner = sameGlyphPartner(target); partner && drawn.contains(partner))
        return partner;
    return std::nullopt;
}

// Four uppercase hex digits per UTF-16 unit, so a character outside the BMP gives eight, as CMap
// targets are written.
QString hexOf(const QString &text)
{
    QString hex;
    for (QChar unit : text)
        hex += QStringLiteral("%1").arg(unit.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return hex;
}

// A target as the CMap writes it (UTF-16BE in hex), repaired when it is one character.
QString repairedTarget(const QString &hex, const QSet<char32_t> &drawn)
{
    // Targets that are not whole UTF-16 units are left alone.
    if (hex.size() % 4 != 0)
        return hex;
    QString text;
    for (qsizetype i = 0; i < hex.size(); i += 4)
        text += QChar(char16_t(hex.mid(i, 4).toUInt(nullptr, 16)));
    const QList<uint> characters = text.toUcs4();
    // A surrogate pair decodes to one character and is repaired; targets of several characters are
    // kept.
    if (characters.size() != 1)
        return hex;
    const auto instead = drawnInstead(characters.front(), drawn);
    return instead ? hexOf(QString::fromUcs4(&*instead, 1)) : hex;
}

// The tokens of a CMap section: <hex>, [ and ], with what lies between kept as it is.
struct Token
{
    enum Kind { Other, Hex, Open, Close } kind;
    QString text; // hex digits for Hex
};

// Joining the tokens back, with angle brackets round hex, gives the section unchanged, so the
// repair functions copy whatever they do not touch.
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
            // An unclosed < ends the scan; the rest is kept as plain text.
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
QString repairChars(const QString &section, const QSet<char32_t> &drawn)
{
    QString out;
    int hexCount = 0;
    for (const Token &t : tokens(section)) {
        if (t.kind != Token::Hex) {
            out += t.text;
            continue;
        }
        // Hex tokens alternate code and target; only the second of each pair, the target, is
        // repaired.
        out += hexToken(++hexCount % 2 == 0 ? repairedTarget(t.text, drawn) : t.text);
    }
    return out;
}

// bfrange: <first> <last> followed by one target (counting up from it) or [ one per code ].
QString repairRanges(const QString &section, const QSet<char32_t> &drawn)
{
    QString out;
    const std::vector<Token> all = tokens(section);
    std::vector<QString> codes;
    bool inArray = false;
    // The first two hex tokens outside brackets are an entry's first and last code and the third
    // is its target, which completes the entry. Inside brackets each hex token is the target for
    // one code, and the closing bracket ends the entry.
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
                out += hexToken(repairedTarget(t.text, drawn));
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
                // Only a four-digit target is expanded; a longer one leaves the loop empty and is
                // copied unchanged.
                for (uint code = first; code <= last && t.text.size() == 4; ++code) {
                    const QString hex
                            = QStringLiteral("%1")
                                      .arg(start + (code - first), 4, 16, QLatin1Char('0'))
                                      .toUpper();
                    const QString repaired = repairedTarget(hex, drawn);
                    changed = changed || repaired != hex;
                    targets.append(hexToken(repaired));
                }
                // Example: <0003> <0005> <301C> with only FF5E drawn, and 301D and 301E unchanged,
                // becomes <0003> <0005> [<FF5E> <301D> <301E>].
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
                       QString (*repair)(const QString &, const QSet<char32_t> &),
                       const QSet<char32_t> &drawn)
{
    QString out;
    qsizetype from = 0;
    while (true) {
        // Each body between a begin keyword and the next end keyword is repaired; the end keyword
        // is copied with the following stretch. A begin without an end, and everything after the
        // last pair, are copied as they are.
        const qsizetype open = cmap.indexOf(begin, from);
        const qsizetype close = open < 0 ? -1 : cmap.indexOf(end, open);
        if (close < 0)
            break;
        const qsizetype inner = open + begin.size();
        out += cmap.mid(from, inner - from);
        out += repair(cmap.mid(inner, close - inner), drawn);
        from = close;
    }
    out += cmap.mid(from);
    return out;
}

} // namespace

QByteArray repairTextMap(const QByteArray &cmap, const QSet<char32_t> &drawn)
{
    // Latin-1 maps each byte to one character and back, so the bytes outside the targets survive
    // the round trip; the repairs add only ASCII.
    QString text = QString::fromLatin1(cmap);
    text = repairSections(text,
                          QStringLiteral("beginbfrange"),
                          QStringLiteral("endbfrange"),
                          repairRanges,
                          drawn);
    text = repairSections(
            text, QStringLiteral("beginbfchar"), QStringLiteral("endbfchar"), repairChars, drawn);
    return text.toLatin1();
}

QByteArray repairPdfText(const QByteArray &pdf, const QSet<char32_t> &drawn)
{
    try {
        QPDF document;
        // Any qpdf failure from here on becomes a user error carrying qpdf's message.
        document.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
        // Any dictionary with a /ToUnicode stream is visited, whatever its type.
        for (QPDFObjectHandle &object : document.getAllObjects()) {
            if (!object.isDictionary() || !object.hasKey("/ToUnicode"))
                continue;
            QPDFObjectHandle map = object.getKey("/ToUnicode");
            if (!map.isStream())
                continue;
            // Decoded through the generalized filters, so a compressed map is read as plain CMap
            // text.
            const std::shared_ptr<Buffer> data = map.getStreamData(qpdf_dl_generalized);
            const QByteArray before(reinterpret_cast<const char *>(data->getBuffer()),
                                    qsizetype(data->getSize()));
            const QByteArray after = repairTextMap(before, drawn);
            // Unchanged maps stay as stored; a changed map gets the new text with null filter and
            // parameters, so it is not read as still encoded.
            if (after != before)
                map.replaceStreamData(after.toStdString(),
                                      QPDFObjectHandle::newNull(),
                                      QPDFObjectHandle::newNull());
        }
        // The whole document is written out again to memory.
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
    // Opened before painting so that an unwritable path fails at once; nothing reaches path before
    // commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw base::UserError(
                QStringLiteral("PDF を書き込めません: %1（%2）").arg(path, file.errorString()));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSet<char32_t> drawn;
    {
        // The painter and writer end with this block, which finishes the PDF, so buffer holds the
        // complete document before it is repaired.
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("VELA 見積"));
        writer.setPageLayout(landscapeA4());
        QPainter painter(&writer);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            // The callback receives the set in which drawn characters are collected.
            paint(painter, page, &drawn);
        }
    }
    const QByteArray repaired = repairPdfText(buffer.data(), drawn);
    // On a short write or failed commit QSaveFile discards its temporary file, and any file
    // already at path stays as it was.
    if (file.write(repaired) != repaired.size() || !file.commit())
        throw base::UserError(
                QStringLiteral("PDF を書き込めません: %1（%2）").arg(path, file.errorString()));
}

} // namespace vela::output
