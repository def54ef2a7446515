#pragma once

#include <QString>
#include <QStringView>

namespace vela::tools {

// Widths in half-width units, as the line texts are limited: ASCII and half-width katakana
// count one, every other character two.
constexpr int nameWidth = 40;   // NAME01, NAME02 (名称, name; 摘要, specification)
constexpr int remarkWidth = 20; // NAME03 (備考, remark)

int textWidth(QStringView text);

// The longest beginning of text that fits into width half-width units; a full-width
// character that would straddle the limit is left out whole.
QString cutToWidth(QStringView text, int width);

struct LineNames
{
    QString name01;
    QString name02;

    friend bool operator==(const LineNames &, const LineNames &) = default;
};

// A name typed longer than nameWidth continues in the specification: when name02 is blank,
// everything of name01 beyond the first nameWidth units moves into name02.
LineNames spillNameOverflow(const QString &name01, const QString &name02);

// Carriage returns, line feeds and tabs removed; line texts are single-line cells.
QString removeLineBreaksAndTabs(QStringView text);

// Full-width ASCII, the ideographic space, katakana (ガ becomes ｶﾞ) and the Japanese
// punctuation 。「」、・ー to their half-width forms. Hiragana and kanji have none and stay.
QString toHalfWidth(QStringView text);

// ASCII (space to U+3000) and half-width katakana to full-width; ｶﾞ becomes ガ.
QString toFullWidth(QStringView text);

// Katakana, full-width or half-width, to hiragana (ｶﾌﾞｼｷ and カブシキ become かぶしき).
QString toHiragana(QStringView text);

// Hiragana to full-width katakana.
QString toKatakana(QStringView text);

// A company name as the lists show it: 株式会社 as ㈱, 有限会社 as ㈲, half-width spaces removed.
QString shortCompanyName(QStringView name);

// The customer name of the pickers: the short name (T_NAME03) unless it is blank, else the
// shortened first name line (T_NAME01).
QString customerDisplayName(QStringView name01, QStringView name03);

} // namespace vela::tools
