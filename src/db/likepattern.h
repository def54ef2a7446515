#pragma once

#include <QString>

namespace vela::db {

// A typed search key as a LIKE pattern that finds the text itself: `%`, `_` and the escape
// character in the key stand for themselves. The statement names the escape character with
// likeEscape, as in "NAME02 LIKE :NAME02 ESCAPE '\'".
// A key longer than maxLikeKey characters is cut to them: no text column is nearly as wide, so
// the cut key finds exactly what the whole one would (nothing).
QString likeContains(const QString &key);
QString likeStartsWith(const QString &key);
QString escapeLike(const QString &key);

inline const QString likeEscape = QStringLiteral("ESCAPE '\\'");

inline constexpr int maxLikeKey = 4000;

// The pattern's parameter as a LIKE takes it: declared wide enough for any key with its
// escapes and wildcards, since the server would otherwise take the column's width for it and
// refuse a key longer than the column. "NAME02 LIKE " + likeParameter("NAME02") + likeEscape.
QString likeParameter(const QString &name);

} // namespace vela::db
