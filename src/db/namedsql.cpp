/*
 * Rewrites :NAME parameters as ? markers in one left-to-right scan. Quoted text and comments are
 * copied through unchanged, so a colon inside them is not taken as a parameter. names receives the
 * parameters in the order of their markers, so the binding code can fill each ? by position.
 */
#include "namedsql.h"

namespace vela::db {

namespace {
bool isNameStart(QChar c)
{
    // A name must start with a letter or underscore, so text such as ":1" or "::" is copied
    // through as it stands.
    return c.isLetter() || c == u'_';
}
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}
} // namespace

NamedSql NamedSql::parse(const QString &sql)
{
    NamedSql out;
    out.positional.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // quoted text or identifier; a doubled quote stays inside
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled quote is an escaped quote, and the scan steps over both
                    // characters. For example, 'it''s :X' stays whole and yields no name.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // When no closing quote is found, j equals n, and the min keeps the copied span inside
            // the text.
            const qsizetype end = std::min(j + 1, n);
            out.positional += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            // A line comment stops before its newline, which the plain branch then copies on the
            // next pass.
            qsizetype j = sql.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            out.positional += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            // An unterminated block comment takes the rest of the text.
            j = j < 0 ? n : j + 2;
            out.positional += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // Example: "A = :id OR B = :Id" becomes "A = ? OR B = ?" with names [ID, ID].
            out.names.append(sql.mid(i + 1, j - i - 1).toUpper());
            out.positional += u'?';
            i = j;
        } else {
            out.positional += c;
            ++i;
        }
    }
    return out;
}

} // namespace vela::db
