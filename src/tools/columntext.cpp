/*
 * Fits text to column limits and quotes it in messages. firstCharacters counts characters with a
 * surrogate pair as one. excerpt builds on it to shorten a quoted text. overLength builds on
 * excerpt for its refusal message, measuring by UTF-16 units or by half-width width.
 */
#include "columntext.h"

#include "japanesetext.h"

namespace vela::tools {

QString firstCharacters(QStringView text, int characters)
{
    qsizetype units = 0;
    // A well-formed surrogate pair advances two units for one character; a lone high surrogate at
    // the end advances one.
    for (int n = 0; n < characters && units < text.size(); ++n)
        units += text[units].isHighSurrogate() && units + 1 < text.size()
                                 && text[units + 1].isLowSurrogate()
                         ? 2
                         : 1;
    return text.left(units).toString();
}

QString excerpt(QStringView text, int characters)
{
    QString shown = firstCharacters(text, characters);
    if (shown.size() < text.size())
        shown += QStringLiteral("…");
    return shown;
}

std::optional<QString> overLength(QStringView text, int length, bool halfWidth)
{
    if (halfWidth ? textWidth(text) <= length : text.size() <= length)
        return std::nullopt;
    if (halfWidth)
        return QStringLiteral("「%1」が半角 %2 文字（全角 %3 文字）を超えています。")
                .arg(excerpt(text))
                .arg(length)
                .arg(length / 2);
    return QStringLiteral("「%1」が %2 文字を超えています。").arg(excerpt(text)).arg(length);
}

} // namespace vela::tools
