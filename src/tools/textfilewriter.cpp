/*
 * Writes text files line by line through WholeFile, turning each line into UTF-8 or CP932 and
 * collecting the bytes in a buffer that goes to the file once it reaches 64 KiB, and again at
 * commit. In CP932 each character the code page lacks is replaced by its spelling from a fixed
 * table or by "?", and each replacement is recorded with its line, column and surrounding field.
 * open() must come before writeLine(), and commit() writes what is still buffered before the
 * WholeFile replaces the target.
 */
#include "textfilewriter.h"

#include "shiftjis.h"

#include <QHash>

namespace vela::tools {

namespace {

constexpr qsizetype bufferBytes = 64 * 1024;

// The character at column, a surrogate pair whole.
QStringView characterAt(QStringView line, qsizetype column)
{
    // A high surrogate with a low one after it is taken as two units, so a character outside the
    // basic plane stays whole; a lone surrogate gives one unit.
    const bool pair = line[column].isHighSurrogate() && column + 1 < line.size()
                      && line[column + 1].isLowSurrogate();
    return line.mid(column, pair ? 2 : 1);
}

// The field around a character, so that the user finds it: the text between the nearest
// separators, without quotes, at most 30 characters.
QString contextOf(QStringView line, qsizetype column)
{
    const auto isBoundary = [](QChar c) {
        return c == u',' || c == u'\t';
    };
    // from walks back to just after the previous comma or tab and to walks forward to the next
    // one: in "a,b㎥c,d" at the column of ㎥ the field is "b㎥c". A separator inside quotes counts as
    // a boundary too.
    qsizetype from = column;
    while (from > 0 && !isBoundary(line[from - 1]))
        --from;
    qsizetype to = column;
    while (to < line.size() && !isBoundary(line[to]))
        ++to;
    QString field = line.mid(from, to - from).toString();
    field.remove(u'"');
    // Longer fields keep their first 30 characters and get "…" after them.
    return field.size() > 30 ? field.left(30) + QStringLiteral("…") : field;
}

} // namespace

QString cp932Spelling(QStringView character)
{
    // Built once on first use; a character is looked up as its whole string, a surrogate pair
    // included.
    static const QHash<QString, QString> spellings = {
            {QStringLiteral("㎥"), QStringLiteral("m3")},
            {QStringLiteral("㎤"), QStringLiteral("cm3")},
            {QStringLiteral("㎣"), QStringLiteral("mm3")},
            {QStringLiteral("㎦"), QStringLiteral("km3")},
            {QStringLiteral("㎠"), QStringLiteral("cm2")},
            {QStringLiteral("㎟"), QStringLiteral("mm2")},
            {QStringLiteral("㎢"), QStringLiteral("km2")},
            {QStringLiteral("ℓ"), QStringLiteral("l")},
            {QStringLiteral("㎖"), QStringLiteral("ml")},
            {QStringLiteral("㎗"), QStringLiteral("dl")},
            {QStringLiteral("㎘"), QStringLiteral("kl")},
            {QStringLiteral("¹"), QStringLiteral("1")},
            {QStringLiteral("²"), QStringLiteral("2")},
            {QStringLiteral("³"), QStringLiteral("3")},
            {QStringLiteral("½"), QStringLiteral("1/2")},
            {QStringLiteral("¼"), QStringLiteral("1/4")},
            {QStringLiteral("¾"), QStringLiteral("3/4")},
            {QStringLiteral("–"), QStringLiteral("-")},
            {QStringLiteral("µ"), QStringLiteral("μ")},
    };
    // A character not in the table gives an empty string, which encode() takes as having no
    // spelling.
    return spellings.value(character.toString());
}

TextFileWriter::TextFileWriter(const QString &path, Encoding encoding)
    : m_file(path)
    , m_encoding(encoding)
{}

bool TextFileWriter::open()
{
    if (!m_file.open())
        return false;
    // The byte-order mark starts the buffer, so it becomes the first bytes of the file, ahead of
    // every line.
    if (m_encoding == Encoding::Utf8)
        m_buffer = QByteArrayLiteral("\xEF\xBB\xBF");
    return true;
}

QByteArray TextFileWriter::encode(QStringView line)
{
    if (m_encoding == Encoding::Utf8)
        return line.toUtf8();
    Cp932Encoded encoded = encodeCp932(line);
    if (encoded.unencodablePositions.isEmpty())
        return std::move(encoded.bytes);
    // The text between the characters it lacks is encoded as it is; each of those characters
    // becomes its spelling or "?".
    QByteArray bytes;
    qsizetype from = 0;
    // The positions rise in order, and the text between two of them holds no rejected character,
    // so each piece is encoded on its own without loss.
    for (const qsizetype at : encoded.unencodablePositions) {
        bytes += encodeCp932(line.mid(from, at - from)).bytes;
        const QStringView character = characterAt(line, at);
        const QString spelling = cp932Spelling(character);
        // m_lines counts the lines already written, so this line is m_lines + 1; the column is the
        // UTF-16 index plus 1.
        Substitution s{m_lines + 1,
                       at + 1,
                       character.toString(),
                       spelling.isEmpty() ? QStringLiteral("?") : spelling,
                       contextOf(line, at)};
        bytes += encodeCp932(s.writtenAs).bytes;
        // Both counts always rise, but only the first keptSubstitutions (20) of each kind are
        // stored.
        auto &kept = spelling.isEmpty() ? m_unwritable : m_respelled;
        ++(spelling.isEmpty() ? m_unwritableCount : m_respelledCount);
        if (kept.size() < keptSubstitutions)
            kept.push_back(std::move(s));
        // Stepping past the whole character skips both units of a surrogate pair.
        from = at + character.size();
    }
    bytes += encodeCp932(line.mid(from)).bytes;
    return bytes;
}

bool TextFileWriter::writeLine(QStringView line)
{
    m_buffer += encode(line);
    m_buffer += "\r\n";
    ++m_lines;
    // Below 64 KiB the or stops at true and nothing is written yet.
    return m_buffer.size() < bufferBytes || flush();
}

bool TextFileWriter::flush()
{
    const bool written = m_file.write(m_buffer);
    // The buffer is emptied even when the write failed.
    m_buffer.clear();
    return written;
}

bool TextFileWriter::commit()
{
    // If the remaining buffer cannot be written, the temporary file is not renamed and the old
    // file stays.
    return flush() && m_file.commit();
}

} // namespace vela::tools
