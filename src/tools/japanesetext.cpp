/*
 * Measures and cuts text in half-width units, and converts between full-width and half-width forms
 * and between hiragana and katakana. Widths come from characterWidth, which steps over surrogate
 * pairs with characterLength. Each conversion goes through an ICU transliterator built once per
 * thread, whose filter confines it to the Japanese width and kana characters; transliterate
 * applies it to a copy of the text. A transliterator that fails to build leaves its conversion
 * returning the input unchanged.
 */
#include "japanesetext.h"

#include <QtDebug>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace vela::tools {

namespace {

bool isHalfWidth(char16_t c)
{
    return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F);
}

// The length in UTF-16 units of the character at i (2 for a surrogate pair).
qsizetype characterLength(QStringView text, qsizetype i)
{
    // A lone surrogate counts as one unit, and characterWidth gives it width 2.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return 2;
    return 1;
}

int characterWidth(QStringView text, qsizetype i)
{
    return characterLength(text, i) == 1 && isHalfWidth(text[i].unicode()) ? 1 : 2;
}

std::unique_ptr<icu::Transliterator> createTransliterator(const char16_t *id)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> result(
            icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, status));
    // The caller gets nullptr, and transliterate then copies the text as it stands instead of
    // failing.
    if (U_FAILURE(status)) {
        qCritical("ICU transliterator unavailable: %s", u_errorName(status));
        return nullptr;
    }
    return result;
}

QString transliterate(QStringView text, const icu::Transliterator *transliterator)
{
    if (!transliterator)
        return text.toString();
    icu::UnicodeString buffer(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    transliterator->transliterate(buffer);
    return QString(reinterpret_cast<const QChar *>(buffer.getBuffer()), buffer.length());
}

// Transliterators are costly to build and not meant for concurrent use: one set per thread.
// Each is limited to the characters the Japanese width mappings concern, so that for example
// ￥ and ㈱ pass unchanged.
const icu::Transliterator *fullToHalf()
{
    thread_local const auto t = createTransliterator(
            u"[[\\uFF01-\\uFF5E][\\u3000\\u3001\\u3002\\u300C\\u300D\\u30FB\\u30FC\\u309B\\u309C]"
            u"[\\u30A1-\\u30FA]] Fullwidth-Halfwidth");
    return t.get();
}

const icu::Transliterator *halfToFull()
{
    thread_local const auto t
            = createTransliterator(u"[[\\u0020-\\u007E][\\uFF61-\\uFF9F]] Halfwidth-Fullwidth");
    return t.get();
}

const icu::Transliterator *halfKanaToFull()
{
    // U+FF61 to U+FF65 are left out of this filter, so toHiragana keeps the half-width ｡｢｣､･ as
    // they are.
    thread_local const auto t = createTransliterator(u"[\\uFF66-\\uFF9F] Halfwidth-Fullwidth");
    return t.get();
}

const icu::Transliterator *katakanaToHiragana()
{
    // Letters only: left to itself the transform spells ー out as a vowel (カード to かあど).
    thread_local const auto t
            = createTransliterator(u"[\\u30A1-\\u30F6\\u30FD\\u30FE] Katakana-Hiragana");
    return t.get();
}

const icu::Transliterator *hiraganaToKatakana()
{
    thread_local const auto t
            = createTransliterator(u"[\\u3041-\\u3096\\u309D\\u309E] Hiragana-Katakana");
    return t.get();
}

} // namespace

int textWidth(QStringView text)
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); i += characterLength(text, i))
        width += characterWidth(text, i);
    return width;
}

QString cutToWidth(QStringView text, int width)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        used += characterWidth(text, i);
        // Stops at the first character that no longer fits: "ABあ" with width 3 counts 1, 2, then
        // 4, and keeps "AB". A width of 0 or less gives the empty text.
        if (used > width)
            break;
        i += characterLength(text, i);
    }
    return text.left(i).toString();
}

LineNames spillNameOverflow(const QString &name01, const QString &name02)
{
    // A name02 of only blanks counts as empty and is replaced by the tail. The tail itself is not
    // cut, so it may be wider than nameWidth.
    if (!name02.trimmed().isEmpty() || textWidth(name01) <= nameWidth)
        return {name01, name02};
    QString head = cutToWidth(name01, nameWidth);
    QString tail = name01.mid(head.size());
    return {std::move(head), std::move(tail)};
}

QString removeLineBreaksAndTabs(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c != u'\r' && c != u'\n' && c != u'\t')
            out += c;
    }
    return out;
}

QString toHalfWidth(QStringView text)
{
    return transliterate(text, fullToHalf());
}

QString toFullWidth(QStringView text)
{
    return transliterate(text, halfToFull());
}

QString toHiragana(QStringView text)
{
    // Half-width kana are widened first because the katakanaToHiragana filter takes only
    // full-width letters: ｶﾞ becomes ガ, then が.
    return transliterate(transliterate(text, halfKanaToFull()), katakanaToHiragana());
}

QString toKatakana(QStringView text)
{
    return transliterate(text, hiraganaToKatakana());
}

QString shortCompanyName(QStringView name)
{
    QString out = name.toString();
    // The words are replaced before the spaces are removed, so "株式 会社" loses its space but is not
    // shortened. The ideographic space U+3000 is kept.
    out.replace(QStringLiteral("株式会社"), QStringLiteral("㈱"));
    out.replace(QStringLiteral("有限会社"), QStringLiteral("㈲"));
    out.remove(u' ');
    return out;
}

QString customerDisplayName(QStringView name01, QStringView name03)
{
    // name03 is returned as it stands, untrimmed.
    if (!name03.trimmed().isEmpty())
        return name03.toString();
    return shortCompanyName(name01);
}

} // namespace vela::tools
