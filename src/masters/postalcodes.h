#pragma once

#include "listing.h"

#include "db/transaction.h"
#include "tools/csvreader.h"

#include <QString>

#include <vector>

namespace vela::masters {

// One entry of the postal-code dictionary (郵便番号辞書, LOOK_ZIP).
struct PostalCode
{
    QString zip;        // ZIP_CD, seven digits
    QString prefecture; // KEN_NAME
    QString city;       // TIKU_NAME1
    QString town;       // TIKU_NAME2
    QString address;    // TI_MEI: prefecture, city and town as one text
    QString reading;    // YOMI, half-width katakana
    QString areaCode;   // TIKU_CD

    friend bool operator==(const PostalCode &, const PostalCode &) = default;
};

// The dictionary's keys: 郵便番号 from its start (a "-" may be typed) or found in the
// address; 住所 anywhere in the address, its reading, or the city. Both keys: AND.
struct PostalSearch
{
    QString zip;
    QString address;
};

Listing<PostalCode> searchPostalCodes(db::Transaction &tx,
                                      const PostalSearch &search,
                                      int limit = listChunk,
                                      int skip = 0);

// What a pick hands to the address fields: the code as "123-4567" and the three parts; the
// postal data's placeholder for "no town listed" (a text with 掲載) comes back empty.
struct ZipPick
{
    QString zip, prefecture, city, town;

    QString address() const { return prefecture + city + town; }
};
ZipPick zipPick(const PostalCode &code);

// 郵便番号データー取込: the dictionary replaced, in the caller's transaction, by the public
// postal-code data as its comma-separated file (Shift-JIS) is read: one line per town, fifteen
// fields (area code, old code, code, the three readings, the three names, six flags). A line
// that is not of that form, a name longer than its column, a file without lines or a cancel
// through `progress` throws base::UserError with the text for the user, so that the transaction
// rolls back and nothing is imported. Returns the codes imported.
int importPostalFile(db::Transaction &tx,
                     const QString &path,
                     const tools::Progress &progress = {});

// 取込方法: where the file comes from and how to take it in.
QString postalImportHelp();

} // namespace vela::masters
