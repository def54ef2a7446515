#pragma once

#include <QString>
#include <QStringView>

namespace vela::tools {

// The longest beginning of text with at most `characters` characters, as a column of that
// length holds them: a character outside the basic plane counted once and never split.
QString firstCharacters(QStringView text, int characters);

} // namespace vela::tools
