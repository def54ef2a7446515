/*
 * Searches, formats and reloads the postal-code dictionary in LOOK_ZIP. searchPostalCodes builds a
 * LIKE query from the two keys and leaves the paging to fetchListing. zipPick shapes a found entry
 * for the address fields. importPostalFile empties the table and refills it from the CSV inside
 * the caller's transaction. It checks each line before inserting it and throws base::UserError on
 * the first fault, so the caller's rollback keeps the old dictionary. isPlaceholderTown is shared
 * by the pick and the import, so both leave out the same town text.
 */
#include "postalcodes.h"

#include "base/usererror.h"
#include "db/likepattern.h"
#include "tools/columntext.h"
#include "tools/japanesetext.h"

namespace vela::masters {

namespace {

constexpr int fieldCount = 15;

// Any town text containing 掲載 counts as the placeholder, wherever in the text it appears.
bool isPlaceholderTown(const QString &town)
{
    return town.contains(QStringLiteral("掲載"));
}

PostalCode postalCodeFromRow(const db::Row &row)
{
    // A missing or null column gives an empty string, so every field of the result is set.
    const auto text = [&](const char *column) {
        return row.text(QLatin1String(column)).value_or(QString());
    };
    // The values follow PostalCode's member order. Reordering the struct would silently swap
    // columns.
    return {text("ZIP_CD"),
            text("KEN_NAME"),
            text("TIKU_NAME1"),
            text("TIKU_NAME2"),
            text("TI_MEI"),
            text("YOMI"),
            text("TIKU_CD")};
}

// The refusal of the whole file for a fault of one line; the reason without its full stop.
base::UserError lineError(qint64 line, QString what)
{
    // The message already closes the reason with （…）。, so a reason ending in 。 would otherwise
    // give two full stops.
    if (what.endsWith(u'。'))
        what.chop(1);
    return base::UserError(
            QStringLiteral("郵便番号データーの%1行目を読めません（%2）。何も取り込みませんでした。")
                    .arg(line)
                    .arg(what));
}

// A field of the file for its column: never longer than the column holds.
QString fitting(const QString &text, int length, int field, const char *name, qint64 line)
{
    // overLength gives a text only when the field is too long. That text becomes the reason, after
    // the 1-based field number and its name.
    if (const auto tooLong = tools::overLength(text, length))
        throw lineError(line,
                        QStringLiteral("%1 列目（%2）%3")
                                .arg(field)
                                .arg(QString::fromUtf8(name), *tooLong));
    return text;
}

} // namespace

Listing<PostalCode>
searchPostalCodes(db::Transaction &tx, const PostalSearch &search, int limit, int skip)
{
    // The fixed "is not null" condition lets every later clause begin with "and".
    QString sql = QStringLiteral("select * from LOOK_ZIP where ZIP_CD is not null ");
    db::Params params;
    // The code key is made half-width with hyphens removed, so "１２３-４５" matches ZIP_CD values
    // starting "12345". The match inside the address uses the key only trimmed, without those
    // changes.
    const QString zip = tools::toHalfWidth(search.zip.trimmed()).remove(u'-');
    if (!zip.isEmpty()) {
        sql += QStringLiteral("and (ZIP_CD LIKE %1%3 or TI_MEI LIKE %2%3) ")
                       .arg(db::likeParameter(QStringLiteral("ZIP")),
                            db::likeParameter(QStringLiteral("ZIP_IN_ADDRESS")),
                            db::likeEscape);
        params.emplace_back(QStringLiteral("ZIP"), db::likeStartsWith(zip));
        params.emplace_back(QStringLiteral("ZIP_IN_ADDRESS"),
                            db::likeContains(search.zip.trimmed()));
    }
    const QString address = search.address.trimmed();
    if (!address.isEmpty()) {
        // ADDRESS is bound once but used twice, for TI_MEI and TIKU_NAME1.
        sql += QStringLiteral("and (TI_MEI LIKE %1%3 or YOMI like %2%3 "
                              "or TIKU_NAME1 like %1%3) ")
                       .arg(db::likeParameter(QStringLiteral("ADDRESS")),
                            db::likeParameter(QStringLiteral("READING")),
                            db::likeEscape);
        params.emplace_back(QStringLiteral("ADDRESS"), db::likeContains(address));
        // YOMI is held in half-width katakana, so the key is converted to katakana and then to
        // half-width before it is matched there.
        params.emplace_back(QStringLiteral("READING"),
                            db::likeContains(tools::toHalfWidth(tools::toKatakana(address))));
    }
    sql += QStringLiteral("order by ZIP_CD");
    return fetchListing<PostalCode>(tx, sql, params, limit, skip, postalCodeFromRow);
}

ZipPick zipPick(const PostalCode &code)
{
    // Inserts the hyphen after the third character, so "1234567" becomes "123-4567". A code of
    // three characters or fewer is returned as it is.
    const QString zip = code.zip.size() > 3 ? code.zip.left(3) + u'-' + code.zip.mid(3) : code.zip;
    return {zip, code.prefecture, code.city, isPlaceholderTown(code.town) ? QString() : code.town};
}

int importPostalFile(db::Transaction &tx, const QString &path, const tools::Progress &progress)
{
    tools::CsvReader reader(path);
    // The file is opened before anything is deleted, so a file that cannot be read leaves the
    // table untouched even before any rollback.
    if (!reader.open())
        throw base::UserError(
                QStringLiteral("郵便番号データーを読めません（%1）。何も取り込みません"
                               "でした。")
                        .arg(reader.fault()->reason));
    // Everything is deleted first. Any later throw depends on the caller rolling back to bring the
    // old rows back.
    tx.exec(QStringLiteral("delete from LOOK_ZIP"));
    db::Statement insert = tx.prepare(
            QStringLiteral("INSERT INTO LOOK_ZIP "
                           "(ZIP_CD,KEN_NAME,TIKU_NAME1,TIKU_NAME2,TI_MEI,YOMI,TIKU_CD) "
                           "values "
                           "(:ZIP_CD,:KEN_NAME,:TIKU_NAME1,:TIKU_NAME2,:TI_MEI,:YOMI,:TIKU_CD)"));
    int imported = 0;
    while (reader.next()) {
        const QStringList &f = reader.fields();
        const qint64 line = reader.line();
        // A blank line reads as one empty field and is skipped, for example a trailing empty line.
        if (f.size() == 1 && f.front().trimmed().isEmpty())
            continue;
        if (f.size() != fieldCount)
            throw lineError(line, QStringLiteral("項目が%1個ではありません").arg(fieldCount));
        // Field 3 of the file is the code. It must be exactly seven ASCII digits, so "0600000"
        // passes and "060-0000" throws.
        const QString zip = f[2].trimmed();
        bool digits = zip.size() == 7;
        for (const QChar c : zip)
            digits = digits && c >= u'0' && c <= u'9';
        if (!digits)
            throw lineError(line, QStringLiteral("郵便番号が7桁の数字ではありません"));
        const bool placeholder = isPlaceholderTown(f[8]);
        // When the town is the placeholder, the combined address leaves out the town name and the
        // combined reading leaves out the town reading (field 6).
        const QString address = f[6] + f[7] + (placeholder ? QString() : f[8]);
        const QString reading
                = tools::toHalfWidth(QString(f[3] + f[4] + (placeholder ? QString() : f[5])));
        // Every value is length-checked before binding. The combined 住所 is reported as field 7 and
        // the combined 読み as field 4, the first fields they start from.
        insert.bind(
                {{QStringLiteral("ZIP_CD"), zip},
                 {QStringLiteral("KEN_NAME"), fitting(f[6], 20, 7, "都道府県", line)},
                 {QStringLiteral("TIKU_NAME1"), fitting(f[7], 100, 8, "市区町村", line)},
                 {QStringLiteral("TIKU_NAME2"), fitting(f[8], 100, 9, "町域", line)},
                 {QStringLiteral("TI_MEI"), fitting(address, 100, 7, "住所", line)},
                 {QStringLiteral("YOMI"), fitting(reading, 140, 4, "読み", line)},
                 {QStringLiteral("TIKU_CD"), fitting(f[0].trimmed(), 10, 1, "地域コード", line)}});
        insert.execute();
        ++imported;
        // Progress is reported once per 1000 imported rows. A false answer cancels the import by
        // throwing, and an empty progress is never called.
        if (imported % 1000 == 0 && progress && !progress(reader.bytesRead(), reader.size()))
            throw base::UserError(QStringLiteral("取込を中止しました。郵便番号辞書は変わって"
                                                 "いません。"));
    }
    // next() also stops on a read fault, so the fault is checked after the loop. A known column
    // adds a "N 文字目" prefix to the reason.
    if (const auto &fault = reader.fault())
        throw lineError(
                fault->line,
                fault->column > 0
                        ? QStringLiteral("%1 文字目: %2").arg(fault->column).arg(fault->reason)
                        : fault->reason);
    // One last report after the final line, whatever the count. Its answer is not used.
    if (progress)
        progress(reader.bytesRead(), reader.size());
    // A file holding only blank lines throws here, so the earlier delete is rolled back with the
    // rest.
    if (imported == 0)
        throw base::UserError(QStringLiteral("郵便番号データーに行がありません。何も取り込みません"
                                             "でした。"));
    return imported;
}

QString postalImportHelp()
{
    return QStringLiteral(
            "郵便番号データーの取込方法\n\n"
            "1. 日本郵便のホームページの「郵便番号データダウンロード」から、「住所の郵便番号"
            "（CSV形式）」の全国一括のファイル（KEN_ALL.ZIP）をダウンロードします。\n"
            "2. ダウンロードしたZIPファイルを展開し、KEN_ALL.CSV を取り出します。\n"
            "3. 「郵便番号データー取込」を押し、KEN_ALL.CSV を選びます。\n\n"
            "今ある郵便番号辞書は取り込んだデーターで置き換わります。全国分で数分かかることが"
            "あります。");
}

} // namespace vela::masters
