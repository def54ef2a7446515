/*
 * Escapes typed keys into LIKE patterns and declares their parameter wide enough to hold one.
 */
#include "likepattern.h"

namespace vela::db {

QString likeParameter(const QString &name)
{
    // With maxLikeKey at 4000 the width is 8002: every kept character may gain a backslash, and
    // the pattern adds two % wildcards.
    return QStringLiteral("CAST(:%1 AS VARCHAR(%2)) ").arg(name).arg(2 * maxLikeKey + 2);
}

QString escapeLike(const QString &key)
{
    QString escaped;
    escaped.reserve(key.size());
    for (const QChar c : key.left(maxLikeKey)) {
        // Example: "50%_a" becomes "50\%\_a", and likeContains turns that into "%50\%\_a%".
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QString likeContains(const QString &key)
{
    return u'%' + escapeLike(key) + u'%';
}

QString likeStartsWith(const QString &key)
{
    return escapeLike(key) + u'%';
}

} // namespace vela::db
