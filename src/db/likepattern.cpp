#include "likepattern.h"

namespace vela::db {

QString escapeLike(const QString &key)
{
    QString escaped;
    escaped.reserve(key.size());
    for (const QChar c : key) {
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
