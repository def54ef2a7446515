#pragma once

#include <QString>

namespace vela::db {

// A typed search key as a LIKE pattern that finds the text itself: `%`, `_` and the escape
// character in the key stand for themselves. The statement names the escape character with
// likeEscape, as in "NAME02 LIKE :NAME02 ESCAPE '\'".
QString likeContains(const QString &key);
QString likeStartsWith(const QString &key);
QString escapeLike(const QString &key);

inline const QString likeEscape = QStringLiteral("ESCAPE '\\'");

} // namespace vela::db
