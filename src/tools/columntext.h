#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace vela::tools {

// The longest beginning of text with at most `characters` characters, as a column of that
// length holds them: a character outside the basic plane counted once and never split.
QString firstCharacters(QStringView text, int characters);

// A text as a message quotes it: its first characters, and "…" when there is more. A cell of a
// file may be very long.
QString excerpt(QStringView text, int characters = 20);

// Why the text of a field does not fit its column ("「…」が 80 文字を超えています。"), none when
// it does. Every reader refuses a text longer than its column, with its line and column, and
// never cuts one. `length` is what the column holds: characters, or half-width units where
// `halfWidth` is set (名称 40, 備考 20: a full-width character counts two).
std::optional<QString> overLength(QStringView text, int length, bool halfWidth = false);

} // namespace vela::tools
