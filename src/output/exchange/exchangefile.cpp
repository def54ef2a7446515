#include "exchangefile.h"

#include "tools/shiftjis.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace vela::output {

namespace {
const QString lineEnd = QStringLiteral("\r\n");

struct Unencodable
{
    qsizetype line = 0;   // from 0
    qsizetype column = 0; // in the line, UTF-16 units
};

// The whole text is converted at once: one converter for the file, not one per line.
struct Encoded
{
    QByteArray bytes;
    std::vector<Unencodable> unencodable;
};

Encoded encode(const QStringList &lines)
{
    QString text;
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size() + 2;
    text.reserve(size);
    std::vector<qsizetype> starts;
    starts.reserve(size_t(lines.size()));
    for (const QString &line : lines) {
        starts.push_back(text.size());
        text += line;
        text += lineEnd;
    }
    tools::Cp932Encoded encoded = tools::encodeCp932(text);
    Encoded result{std::move(encoded.bytes), {}};
    for (const qsizetype position : encoded.unencodablePositions) {
        const auto after = std::upper_bound(starts.cbegin(), starts.cend(), position);
        const qsizetype line = std::max<qsizetype>(after - starts.cbegin() - 1, 0);
        result.unencodable.push_back({line, position - starts[size_t(line)]});
    }
    return result;
}

// The character at column, a surrogate pair whole.
QString characterAt(const QString &line, qsizetype column)
{
    const bool pair = line.at(column).isHighSurrogate() && column + 1 < line.size()
                      && line.at(column + 1).isLowSurrogate();
    return line.mid(column, pair ? 2 : 1);
}

// The field around the character, so that the user finds it: the text between the nearest
// separators, without quotes, at most 30 characters.
QString contextOf(const QString &line, qsizetype column)
{
    const auto isBoundary = [](QChar c) {
        return c == u',' || c == u'\t';
    };
    qsizetype from = column;
    while (from > 0 && !isBoundary(line.at(from - 1)))
        --from;
    qsizetype to = column;
    while (to < line.size() && !isBoundary(line.at(to)))
        ++to;
    QString field = line.mid(from, to - from);
    field.remove(u'"');
    return field.size() > 30 ? field.left(30) + QStringLiteral("…") : field;
}
} // namespace

QString FileError::text() const
{
    QString where;
    if (line > 0)
        where = QStringLiteral("%1 行目").arg(line);
    if (!place.isEmpty())
        where += (where.isEmpty() ? QString() : QStringLiteral(" ")) + place;
    return where.isEmpty() ? reason : where + QStringLiteral(": ") + reason;
}

QString readRefusal(const QString &path, const FileError &error)
{
    return QStringLiteral("「%1」を読み込めませんでした。\n%2\n編集中の見積は変わっていません。")
            .arg(QFileInfo(path).fileName(), error.text());
}

ExchangeRead decodeExchangeFile(const QByteArray &bytes)
{
    ExchangeRead read;
    const tools::Cp932Decoded decoded = tools::decodeCp932(bytes);
    read.lines = tools::splitLines(decoded.text);
    if (!decoded.invalidPositions.isEmpty()) {
        // The line of the first bad byte: count the line ends before it as splitLines does.
        const qsizetype position = decoded.invalidPositions.first();
        qsizetype line = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i < position; ++i) {
            const QChar c = decoded.text.at(i);
            if (c != u'\r' && c != u'\n')
                continue;
            if (c == u'\r' && i + 1 < position && decoded.text.at(i + 1) == u'\n')
                ++i;
            ++line;
            start = i + 1;
        }
        read.error = FileError{line + 1,
                               QStringLiteral("%1 文字目").arg(position - start + 1),
                               QStringLiteral("Shift-JIS の文字として読めないバイトがあります。")};
    }
    return read;
}

ExchangeRead readExchangeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ExchangeRead read;
        read.error = FileError{0, {}, file.errorString()};
        return read;
    }
    return decodeExchangeFile(file.readAll());
}

std::optional<QByteArray> encodeExchangeFile(const QStringList &lines, base::Messages &messages)
{
    Encoded encoded = encode(lines);
    if (encoded.unencodable.empty())
        return std::move(encoded.bytes);
    constexpr size_t shown = 5;
    QString text = QStringLiteral("Shift-JIS（CP932）で保存できない文字があります。\n");
    for (size_t i = 0; i < std::min(shown, encoded.unencodable.size()); ++i) {
        const Unencodable &u = encoded.unencodable[i];
        const QString &line = lines.at(u.line);
        text += QStringLiteral("%1 行目 「%2」（%3）\n")
                        .arg(u.line + 1)
                        .arg(characterAt(line, u.column), contextOf(line, u.column));
    }
    if (encoded.unencodable.size() > shown)
        text += QStringLiteral("ほか %1 文字\n").arg(encoded.unencodable.size() - shown);
    text += QStringLiteral("これらの文字を「?」に置き換えて保存しますか？");
    if (!messages.ask(text))
        return std::nullopt;
    return std::move(encoded.bytes);
}

std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QFileInfo(path).fileName() + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
}

WriteOutcome
writeExchangeFile(const QString &path, const QStringList &lines, base::Messages &messages)
{
    const auto bytes = encodeExchangeFile(lines, messages);
    if (!bytes)
        return WriteOutcome::Cancelled;
    if (const auto error = replaceFile(path, *bytes)) {
        messages.notice(QStringLiteral("ファイルに書き込めませんでした。\n") + *error);
        return WriteOutcome::Failed;
    }
    return WriteOutcome::Written;
}

} // namespace vela::output
