/*
 * Turns a key typed into a picker into SQL conditions. The SearchKey constructor trims the key,
 * precomputes the half-width katakana form used for T_KEY, and marks a key of up to nine digits as
 * a code. readingCondition and numberCondition add named parameters to the caller's params and
 * return an "and …" clause whose column names carry the given prefix.
 */
#include "searchkey.h"

#include "db/likepattern.h"
#include "tools/japanesetext.h"

namespace vela::masters {

SearchKey::SearchKey(const QString &typed)
    : text(typed.trimmed())
    , halfWidth(tools::toHalfWidth(tools::toKatakana(text)))
{
    // Full-width digits count, so "１２３４" becomes a number with code 1234 and text "1234". "0123"
    // gives code 123 but keeps four characters in its text, so fourDigits() still holds.
    const QString digits = tools::toHalfWidth(text);
    bool ok = !digits.isEmpty();
    for (const QChar c : digits)
        ok = ok && c >= u'0' && c <= u'9';
    // Codes are INTEGER columns; a longer run of digits is no code.
    if (ok && digits.size() <= 9) {
        number = true;
        code = digits.toLongLong();
        text = digits;
    }
}

QString readingCondition(const SearchKey &key, bool prefix, db::Params &params, const QString &p)
{
    // T_KEY is matched both in the converted form and as typed. The prefix choice never applies to
    // the name, which is always matched anywhere.
    const QString reading
            = prefix ? db::likeStartsWith(key.halfWidth) : db::likeContains(key.halfWidth);
    const QString typed = prefix ? db::likeStartsWith(key.text) : db::likeContains(key.text);
    params.emplace_back(QStringLiteral("KEY_READING"), reading);
    params.emplace_back(QStringLiteral("KEY_TYPED"), typed);
    params.emplace_back(QStringLiteral("KEY_NAME"), db::likeContains(key.text));
    return QStringLiteral("and %1T_CD>0 and (%1T_KEY LIKE %2%5 "
                          "or %1T_KEY LIKE %3%5 or %1T_NAME01 LIKE %4%5) ")
            .arg(p,
                 db::likeParameter(QStringLiteral("KEY_READING")),
                 db::likeParameter(QStringLiteral("KEY_TYPED")),
                 db::likeParameter(QStringLiteral("KEY_NAME")),
                 db::likeEscape);
}

QString numberCondition(const SearchKey &key, db::Params &params, const QString &p)
{
    params.emplace_back(QStringLiteral("KEY_CODE"), key.code);
    if (key.fourDigits()) {
        // text is digits only here, so "%1234" matches any telephone number ending in 1234 without
        // escaping.
        params.emplace_back(QStringLiteral("KEY_TEL"), QStringLiteral("%") + key.text);
        return QStringLiteral("and %1T_CD>0 and (%1T_TEL LIKE :KEY_TEL or %1T_CD=:KEY_CODE) ")
                .arg(p);
    }
    return QStringLiteral("and %1T_CD>0 and %1T_CD=:KEY_CODE ").arg(p);
}

} // namespace vela::masters
