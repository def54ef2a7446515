#pragma once

#include "db/statement.h"

#include <QString>

namespace vela::masters {

// A key typed into the customer or supplier picker, read the way the pickers search with it.
struct SearchKey
{
    QString text;      // as typed, without surrounding spaces
    QString halfWidth; // to katakana, then half-width: the form the reading T_KEY is kept in
    // The key is a number (full-width digits count): a code, or with exactly four digits also
    // the end of a telephone number.
    bool number = false;
    qint64 code = 0;

    explicit SearchKey(const QString &typed);
    bool isEmpty() const { return text.isEmpty(); }
    bool fourDigits() const { return number && text.size() == 4; }
};

// The condition for a text key over the reading and the first name line, as the pickers use it
// ("and T_CD>0" included): the reading from its start with prefix, else anywhere; the name
// always anywhere. prefixOfColumns is prepended to the column names ("a." for a join).
QString readingCondition(const SearchKey &key,
                         bool prefix,
                         db::Params &params,
                         const QString &prefixOfColumns = {});

// The condition for a number key: the code, and for four digits also the telephone number's end.
QString
numberCondition(const SearchKey &key, db::Params &params, const QString &prefixOfColumns = {});

} // namespace vela::masters
