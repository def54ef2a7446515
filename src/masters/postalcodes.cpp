#include "postalcodes.h"

#include "db/likepattern.h"
#include "tools/japanesetext.h"
#include "tools/shiftjis.h"

namespace vela::masters {

namespace {

constexpr int fieldCount = 15;

// The fields of one comma-separated line; a field may be quoted, a doubled quote inside quotes
// standing for one. nullopt when a quote is left open.
std::optional<QStringList> splitCsvLine(QStringView line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    if (quoted)
        return std::nullopt;
    fields.append(field);
    return fields;
}

bool isPlaceholderTown(const QString &town)
{
    return town.contains(QStringLiteral("掲載"));
}

PostalCode postalCodeFromRow(const db::Row &row)
{
    const auto text = [&](const char *column) {
        return row.text(QLatin1String(column)).value_or(QString());
    };
    return {text("ZIP_CD"),
            text("KEN_NAME"),
            text("TIKU_NAME1"),
            text("TIKU_NAME2"),
            text("TI_MEI"),
            text("YOMI"),
            text("TIKU_CD")};
}

QString lineError(qsizetype line, const QString &what)
{
    return QStringLiteral("郵便番号データーの%1行目を読めません（%2）。何も取り込みませんでした。")
            .arg(line + 1)
            .arg(what);
}

} // namespace

Listing<PostalCode>
searchPostalCodes(db::Transaction &tx, const PostalSearch &search, int limit, int skip)
{
    QString sql = QStringLiteral("select * from LOOK_ZIP where ZIP_CD is not null ");
    db::Params params;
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
        sql += QStringLiteral("and (TI_MEI LIKE %1%3 or YOMI like %2%3 "
                              "or TIKU_NAME1 like %1%3) ")
                       .arg(db::likeParameter(QStringLiteral("ADDRESS")),
                            db::likeParameter(QStringLiteral("READING")),
                            db::likeEscape);
        params.emplace_back(QStringLiteral("ADDRESS"), db::likeContains(address));
        params.emplace_back(QStringLiteral("READING"),
                            db::likeContains(tools::toHalfWidth(tools::toKatakana(address))));
    }
    sql += QStringLiteral("order by ZIP_CD");
    return fetchListing<PostalCode>(tx, sql, params, limit, skip, postalCodeFromRow);
}

ZipPick zipPick(const PostalCode &code)
{
    const QString zip = code.zip.size() > 3 ? code.zip.left(3) + u'-' + code.zip.mid(3) : code.zip;
    return {zip, code.prefecture, code.city, isPlaceholderTown(code.town) ? QString() : code.town};
}

PostalFile readPostalFile(const QString &path)
{
    PostalFile file;
    const tools::Cp932ReadResult read = tools::readCp932Lines(path);
    if (!read.ok()) {
        file.error = read.error;
        return file;
    }
    if (!read.invalid.isEmpty()) {
        file.error = lineError(read.invalid.front().line,
                               QStringLiteral("Shift-JISとして読めない文字があります"));
        return file;
    }
    file.codes.reserve(size_t(read.lines.size()));
    for (qsizetype n = 0; n < read.lines.size(); ++n) {
        if (read.lines[n].trimmed().isEmpty())
            continue;
        const auto fields = splitCsvLine(read.lines[n]);
        if (!fields || fields->size() != fieldCount) {
            file.error = lineError(n, QStringLiteral("項目が%1個ではありません").arg(fieldCount));
            file.codes.clear();
            return file;
        }
        const QStringList &f = *fields;
        const QString zip = f[2].trimmed();
        bool digits = zip.size() == 7;
        for (const QChar c : zip)
            digits = digits && c >= u'0' && c <= u'9';
        if (!digits) {
            file.error = lineError(n, QStringLiteral("郵便番号が7桁の数字ではありません"));
            file.codes.clear();
            return file;
        }
        PostalCode code;
        code.zip = zip;
        code.areaCode = f[0].trimmed().left(10);
        code.prefecture = f[6].left(20);
        code.city = f[7].left(100);
        code.town = f[8].left(100);
        const bool placeholder = isPlaceholderTown(f[8]);
        const QString address = f[6] + f[7] + (placeholder ? QString() : f[8]);
        const QString reading = f[3] + f[4] + (placeholder ? QString() : f[5]);
        code.address = address.left(100);
        code.reading = tools::toHalfWidth(reading).left(140);
        file.codes.push_back(std::move(code));
    }
    return file;
}

void importPostalCodes(db::Transaction &tx,
                       const std::vector<PostalCode> &codes,
                       const std::function<void(int, int)> &progress)
{
    tx.exec(QStringLiteral("delete from LOOK_ZIP"));
    db::Statement insert = tx.prepare(
            QStringLiteral("INSERT INTO LOOK_ZIP "
                           "(ZIP_CD,KEN_NAME,TIKU_NAME1,TIKU_NAME2,TI_MEI,YOMI,TIKU_CD) "
                           "values "
                           "(:ZIP_CD,:KEN_NAME,:TIKU_NAME1,:TIKU_NAME2,:TI_MEI,:YOMI,:TIKU_CD)"));
    const int total = int(codes.size());
    for (int i = 0; i < total; ++i) {
        const PostalCode &c = codes[size_t(i)];
        insert.bind({{QStringLiteral("ZIP_CD"), c.zip},
                     {QStringLiteral("KEN_NAME"), c.prefecture},
                     {QStringLiteral("TIKU_NAME1"), c.city},
                     {QStringLiteral("TIKU_NAME2"), c.town},
                     {QStringLiteral("TI_MEI"), c.address},
                     {QStringLiteral("YOMI"), c.reading},
                     {QStringLiteral("TIKU_CD"), c.areaCode}});
        insert.execute();
        if (progress && ((i + 1) % 1000 == 0 || i + 1 == total))
            progress(i + 1, total);
    }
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
