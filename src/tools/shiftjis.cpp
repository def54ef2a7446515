#include "shiftjis.h"

#include <QFile>
#include <QSaveFile>

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace vela::tools {

namespace {

// glibc's CP932 is the Windows table; its "SHIFT_JIS" lacks the vendor extensions.
constexpr const char *codePage = "CP932";
constexpr const char *unicode = "UTF-16LE";

class Converter
{
public:
    Converter(const char *to, const char *from)
        : m_handle(iconv_open(to, from))
    {}
    ~Converter()
    {
        if (isValid())
            iconv_close(m_handle);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool isValid() const { return m_handle != iconv_t(-1); }

    // One step of conversion into out; false with errno set when it stopped early.
    bool convert(char *&in, size_t &inLeft, char *&out, size_t &outLeft)
    {
        return iconv(m_handle, &in, &inLeft, &out, &outLeft) != size_t(-1);
    }

private:
    iconv_t m_handle;
};

struct SplitText
{
    QStringList lines;
    QList<qsizetype> starts; // position of each line in the text
};

SplitText splitWithStarts(QStringView text)
{
    SplitText split;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        split.lines.append(text.mid(start, i - start).toString());
        split.starts.append(start);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size()) {
        split.lines.append(text.mid(start).toString());
        split.starts.append(start);
    }
    return split;
}

TextPosition positionIn(const SplitText &split, qsizetype position)
{
    const auto after = std::upper_bound(split.starts.cbegin(), split.starts.cend(), position);
    const qsizetype line = std::max<qsizetype>(after - split.starts.cbegin() - 1, 0);
    return {line, position - split.starts.value(line)};
}

} // namespace

Cp932Decoded decodeCp932(QByteArrayView bytes)
{
    Cp932Decoded result;
    Converter converter(unicode, codePage);
    if (!converter.isValid()) {
        qCritical("iconv has no %s converter", codePage);
        result.text = QString(bytes.size(), QChar::ReplacementCharacter);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            result.invalidPositions.append(i);
        return result;
    }
    result.text.reserve(bytes.size());
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char16_t chunk[2048];
    while (inLeft > 0) {
        char *out = reinterpret_cast<char *>(chunk);
        size_t outLeft = sizeof chunk;
        const bool done = converter.convert(in, inLeft, out, outLeft);
        const int error = errno;
        result.text.append(reinterpret_cast<const QChar *>(chunk),
                           qsizetype(out - reinterpret_cast<char *>(chunk)) / 2);
        if (done || error == E2BIG)
            continue;
        // A byte that starts no character, or a character cut off at the end: mark it and
        // go on with the next byte, so that one bad byte does not swallow a line end.
        result.invalidPositions.append(result.text.size());
        result.text.append(QChar::ReplacementCharacter);
        ++in;
        --inLeft;
    }
    return result;
}

Cp932Encoded encodeCp932(QStringView text)
{
    Cp932Encoded result;
    Converter converter(codePage, unicode);
    if (!converter.isValid()) {
        qCritical("iconv has no %s converter", codePage);
        for (qsizetype i = 0; i < text.size(); ++i)
            result.unencodablePositions.append(i);
        result.bytes = QByteArray(text.size(), '?');
        return result;
    }
    const char *begin = reinterpret_cast<const char *>(text.utf16());
    char *in = const_cast<char *>(begin);
    size_t inLeft = size_t(text.size()) * 2;
    char chunk[4096];
    while (inLeft > 0) {
        char *out = chunk;
        size_t outLeft = sizeof chunk;
        const bool done = converter.convert(in, inLeft, out, outLeft);
        const int error = errno;
        result.bytes.append(chunk, out - chunk);
        if (done || error == E2BIG)
            continue;
        const qsizetype position = (in - begin) / 2;
        result.unencodablePositions.append(position);
        result.bytes.append('?');
        const qsizetype length = text[position].isHighSurrogate() && position + 1 < text.size()
                                                 && text[position + 1].isLowSurrogate()
                                         ? 2
                                         : 1;
        in += length * 2;
        inLeft -= size_t(length) * 2;
    }
    return result;
}

QStringList splitLines(QStringView text)
{
    return splitWithStarts(text).lines;
}

Cp932ReadResult readCp932Lines(const QString &path)
{
    Cp932ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = path + QStringLiteral(": ") + file.errorString();
        return result;
    }
    const Cp932Decoded decoded = decodeCp932(file.readAll());
    SplitText split = splitWithStarts(decoded.text);
    for (const qsizetype position : decoded.invalidPositions)
        result.invalid.append(positionIn(split, position));
    result.lines = std::move(split.lines);
    return result;
}

Cp932WriteResult
writeCp932Lines(const QString &path, const QStringList &lines, UnencodablePolicy policy)
{
    Cp932WriteResult result;
    QByteArray bytes;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        const Cp932Encoded encoded = encodeCp932(lines[line]);
        for (const qsizetype column : encoded.unencodablePositions)
            result.unencodable.append({line, column});
        bytes += encoded.bytes;
        bytes += "\r\n";
    }
    if (!result.unencodable.isEmpty() && policy == UnencodablePolicy::Refuse) {
        result.error = QStringLiteral("Shift-JIS（CP932）で保存できない文字があります。");
        return result;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        result.error = path + QStringLiteral(": ") + file.errorString();
        return result;
    }
    result.written = true;
    return result;
}

} // namespace vela::tools
