#pragma once

#include "listing.h"

#include "db/transaction.h"

#include <QString>

#include <functional>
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

// The public postal-code data read from its comma-separated Shift-JIS file: one line per town,
// fifteen fields (area code, old code, code, the three readings, the three names, six flags).
// A line that is not of that form fails the whole file: error names its line and nothing is
// read.
struct PostalFile
{
    std::vector<PostalCode> codes;
    QString error;
};
PostalFile readPostalFile(const QString &path);

// 郵便番号データー取込: the dictionary replaced by the codes; progress hears (done, total).
void importPostalCodes(db::Transaction &tx,
                       const std::vector<PostalCode> &codes,
                       const std::function<void(int, int)> &progress = {});

// 取込方法: where the file comes from and how to take it in.
QString postalImportHelp();

} // namespace vela::masters
