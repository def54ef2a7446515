#pragma once

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <map>
#include <vector>

namespace vela::output {

// The number that stands for a font face (a file of a family and style) in the text layer of
// a document; the same face at any size has the same number.
int textFace(const QRawFont &font);

// What the text of a PDF is made of: for every face, the glyphs in the order they were first
// drawn and the character each glyph was drawn for.
//
// Qt's PDF writer numbers the glyphs of each face in the order they are first drawn, and its
// text map (ToUnicode) names each glyph by the lowest code point the face's character map gives
// it. That names ⾒ instead of 見 and 〜 instead of ～ where a radical and an ideograph share a
// glyph, and nothing at all for a glyph outside the map (characters beyond U+FFFF). Our pages
// draw each character in the glyph the face's character map gives it (pagecanvas.h), so every
// glyph was drawn for a character we know, and the text maps are written anew from that.
class TextLayer
{
public:
    // `glyph` of face `face` (textFace()) drawn for `character`.
    void note(int face, const QRawFont &font, quint32 glyph, char32_t character)
    {
        if (size_t(face) >= m_faces.size())
            m_faces.resize(size_t(face) + 1);
        Face &f = m_faces[size_t(face)];
        if (f.place.contains(glyph))
            return;
        if (!f.font.isValid())
            f.font = font;
        f.place.insert(glyph, int(f.glyphs.size()));
        f.glyphs.push_back({glyph, character});
    }

    // The text map of the PDF font whose glyphs are numbered 0 … glyphCount - 1 and whose
    // writer named them as `written` says (glyph number → text): the text map of the face
    // whose glyphs, numbered in the order they were first drawn, agree with every name the
    // writer gave. Empty when no face drawn agrees.
    QByteArray textMapFor(int glyphCount, const std::map<uint, QString> &written) const;

private:
    struct Glyph
    {
        quint32 index;
        char32_t character; // the first drawn with it: a glyph names one character
    };
    struct Face
    {
        QRawFont font;
        // The writer's glyph 0 is the face's glyph 0, whether drawn or not.
        std::vector<Glyph> glyphs = {{0, 0}};
        QHash<quint32, int> place = {{0, 0}};
    };
    bool agrees(const Face &face, int glyphCount, const std::map<uint, QString> &written) const;

    std::vector<Face> m_faces;
};

// A ToUnicode CMap's glyph numbers and their text (bfchar and bfrange entries).
std::map<uint, QString> readTextMap(const QByteArray &cmap);
// A ToUnicode CMap naming each glyph number by its text.
QByteArray writeTextMap(const std::map<uint, QString> &texts);

// The texts with each radical (⾒, ⽬, ⻑ …) replaced by the ideograph it shares a glyph with in
// `face` (見, 目, 長 …): in a text map written from a face's character map a radical stands for
// the ideograph.
std::map<uint, QString> ideographsForRadicals(std::map<uint, QString> texts, const QRawFont &face);

// The PDF in `pdf` with the text map of each font drawn through `layer` written anew, and the
// radicals of the other fonts' maps read as ideographs (ideographsForRadicals). Throws
// base::UserError when it is not a PDF that can be read.
QByteArray repairPdfText(const QByteArray &pdf, const TextLayer &layer);

} // namespace vela::output
