/*
 * Reads delimited text record by record, decoding the bytes as they arrive. Chunks of bytes read
 * from the device collect in m_pending. decodePending turns them into m_text, dropping a UTF-8
 * byte order mark and choosing UTF-8 or code page 932 from the first non-ASCII bytes. ensure keeps
 * enough text ahead of the cursor m_at for the parser. next() splits the text into fields with a
 * state machine for quotes, separators and comment lines, and nextLine() returns raw lines from
 * the same stream. The first fault is kept with its line and column and ends reading.
 */
#include "csvreader.h"

#include "shiftjis.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <atomic>
#include <limits>

namespace vela::tools {

namespace {

constexpr qint64 megabyte = 1024 * 1024;
// Bytes asked of the device by each readChunk call.
constexpr qint64 chunkBytes = 64 * 1024;
// The bytes beyond the first non-ASCII one that decide between UTF-8 and code page 932.
constexpr qsizetype decisionWindow = 4096;

// Atomic, so the limit may be set and read from different threads; it applies to every reader
// opened after it is set.
std::atomic<qint64> readLimit = defaultReadLimitMegabytes * megabyte;

const QString unclosedQuote = QStringLiteral("引用符（\"）が閉じていません。");

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Appends the characters of valid UTF-8 to text and returns the bytes used. A sequence cut off
// at the end stays unused unless these are the last bytes; an invalid one (an overlong form, a
// surrogate, a stray continuation byte) stops it with failed set.
qsizetype decodeUtf8(QByteArrayView bytes, QString &text, bool last, bool &failed)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        // Lead bytes 0xC2 to 0xDF open two-byte sequences; 0xC0 and 0xC1 could only give overlong
        // forms, so they fall to the else branch with continuation bytes and 0xF5 up.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1F;
            minimum = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0F;
            minimum = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07;
            minimum = 0x10000;
        } else {
            failed = true;
            break;
        }
        // have stops the check at the bytes present, so a sequence split across chunks is checked
        // only as far as it goes; for E3 81 82 the code builds 3, then 0xC1, then 0x3042.
        const qsizetype have = std::min<qsizetype>(length, n - i);
        bool continuation = true;
        for (qsizetype k = 1; k < have && continuation; ++k) {
            continuation = (p[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (!continuation) {
            failed = true;
            break;
        }
        // An incomplete tail is left unconsumed for the next chunk; only when no more bytes will
        // come is it a fault.
        if (have < length) {
            failed = last;
            break;
        }
        // Refuses overlong forms (E0 80 80 gives 0, below 0x800), values above U+10FFFF that F4 90
        // and up reach, and surrogate code points.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            failed = true;
            break;
        }
        i += length;
    }
    // Only the checked prefix [0, i) is converted, and the caller removes exactly i bytes from its
    // pending buffer.
    text += QString::fromUtf8(bytes.data(), i);
    return i;
}

QString tooLarge(qint64 size)
{
    // The size is rounded up to whole megabytes: one byte over 1 MB reads as 2 MB.
    return QStringLiteral("ファイルが大きすぎます（%1 MB）。読み込めるのは %2 MB までです"
                          "（VELA.ini の [files] maxImportMegabytes）。")
            .arg((size + megabyte - 1) / megabyte)
            .arg(readLimitBytes() / megabyte);
}

} // namespace

qint64 readLimitBytes()
{
    return readLimit.load();
}

void setReadLimitMegabytes(qint64 megabytes)
{
    // Clamped to at least 1 MB and to the largest count whose byte product still fits in qint64,
    // so the multiplication cannot overflow.
    readLimit.store(std::clamp<qint64>(megabytes, 1, std::numeric_limits<qint64>::max() / megabyte)
                    * megabyte);
}

// The reader owns this file and opens it in open().
CsvReader::CsvReader(const QString &path, CsvFormat format)
    : m_file(std::make_unique<QFile>(path))
    , m_format(format)
{}

// The caller's device is read as it stands, from its current position; open() does not open it.
CsvReader::CsvReader(QIODevice &device, CsvFormat format)
    : m_device(&device)
    , m_format(format)
{}

CsvReader::~CsvReader() = default;

// Works only on the first call; later calls return whether no fault has been recorded. m_size is
// the bytes left from the current position, or for a sequential device what bytesAvailable()
// reports, and it is refused before any reading when over the limit.
bool CsvReader::open()
{
    if (m_opened)
        return !m_fault;
    m_opened = true;
    if (m_file) {
        if (!m_file->open(QIODevice::ReadOnly))
            return fail(m_file->errorString());
        m_device = m_file.get();
    }
    m_size = m_device->isSequential() ? m_device->bytesAvailable()
                                      : m_device->size() - m_device->pos();
    if (m_size > readLimitBytes())
        return fail(tooLarge(m_size));
    return true;
}

bool CsvReader::fail(const QString &reason)
{
    return failAt(0, 0, reason);
}

bool CsvReader::failAt(qint64 line, qint64 column, const QString &reason)
{
    // Only the first fault is kept, so a later consequence does not hide where reading went wrong;
    // the fields are cleared so a failed record yields none, and the false result lets callers
    // return it directly.
    if (!m_fault)
        m_fault = CsvFault{line, column, reason};
    m_fields.clear();
    return false;
}

// A fault of the text at the character the reader stands on: a byte that is no character.
bool CsvReader::stop()
{
    // Both callers reach this only after ensure found no more text, so m_line and m_column point
    // just past the last readable character.
    return failAt(m_line, m_column, *m_decodeFault);
}

// Grows m_pending by a chunk, reads into its tail and shrinks it back to what arrived. A read
// error ends the input and records the device's error. A zero-byte read or atEnd marks the end,
// which lets decodePending treat an incomplete tail as final.
bool CsvReader::readChunk()
{
    const qsizetype before = m_pending.size();
    m_pending.resize(before + chunkBytes);
    const qint64 n = m_device->read(m_pending.data() + before, chunkBytes);
    if (n < 0) {
        m_pending.resize(before);
        m_deviceAtEnd = true;
        return fail(m_device->errorString());
    }
    m_pending.resize(before + qsizetype(n));
    m_bytesRead += n;
    if (n == 0 || m_device->atEnd())
        m_deviceAtEnd = true;
    return true;
}

void CsvReader::decodePending()
{
    // last: no more bytes will come, so anything still incomplete cannot be completed.
    const bool last = m_deviceAtEnd;
    if (!m_bomChecked) {
        static const QByteArray bom("\xEF\xBB\xBF");
        // Fewer than three bytes that could still grow into the byte order mark wait for more,
        // unless the input has ended.
        if (m_pending.size() < bom.size() && !last && bom.startsWith(m_pending))
            return;
        if (m_pending.startsWith(bom)) {
            m_pending.remove(0, bom.size());
            m_encoding = Encoding::Utf8;
        }
        m_bomChecked = true;
    }
    qsizetype used = 0;
    if (!m_encoding) {
        // ASCII reads the same either way; the first bytes beyond it decide.
        while (used < m_pending.size() && static_cast<unsigned char>(m_pending[used]) < 0x80)
            ++used;
        // Bytes below 0x80 read the same as Latin-1, UTF-8 or code page 932, so they are appended
        // before the encoding is known.
        m_text.append(QLatin1StringView(m_pending.constData(), used));
        // When chooseEncoding needs more bytes, the ASCII just appended leaves m_pending and the
        // undecided rest waits for the next chunk.
        if (used < m_pending.size() && !chooseEncoding()) {
            m_pending.remove(0, used);
            return;
        }
    }
    if (m_encoding) {
        // rest starts after the ASCII appended in this call; used is 0 when the encoding was
        // already known.
        const QByteArrayView rest = QByteArrayView(m_pending).sliced(used);
        bool failed = false;
        if (*m_encoding == Encoding::Utf8) {
            used += decodeUtf8(rest, m_text, last, failed);
        } else {
            if (!m_cp932)
                m_cp932 = std::make_unique<Cp932Decoder>();
            used += m_cp932->decode(rest, m_text, last);
            failed = m_cp932->failed();
        }
        // The decode fault is only recorded here. Text decoded before it stays in m_text, and
        // next() or nextLine() reports it with its position once that text is used up. Clearing
        // m_pending together with the flag stops ensure from decoding further.
        if (failed) {
            m_decodeFault = *m_encoding == Encoding::Utf8
                                    ? QStringLiteral("UTF-8 の文字として読めないバイトがあります。")
                                    : QStringLiteral("Shift-JIS の文字として読めないバイトがあり"
                                                     "ます。");
            m_pending.clear();
            return;
        }
    }
    m_pending.remove(0, used);
}

// Decides the encoding from the bytes after the ASCII ones, once enough of them are read; false
// while more are needed.
bool CsvReader::chooseEncoding()
{
    // The search starts at the first non-ASCII byte, since the ASCII before it decides nothing.
    qsizetype first = 0;
    while (first < m_pending.size() && static_cast<unsigned char>(m_pending[first]) < 0x80)
        ++first;
    const QByteArrayView window = QByteArrayView(m_pending).sliced(first);
    // Waits until 4096 bytes past that point are read, or the input has ended, so that a few bytes
    // valid in both encodings do not decide alone.
    if (window.size() < decisionWindow && !m_deviceAtEnd)
        return false;
    const QByteArrayView probe = window.first(std::min(window.size(), decisionWindow));
    QString ignored;
    bool failed = false;
    // A sequence cut at the window's edge counts as a failure only when the window is the whole
    // rest of the input. Any invalid UTF-8 inside the window chooses code page 932.
    decodeUtf8(probe, ignored, m_deviceAtEnd && probe.size() == window.size(), failed);
    m_encoding = failed ? Encoding::Cp932 : Encoding::Utf8;
    return true;
}

qsizetype CsvReader::ensure(qsizetype count)
{
    // Returns how many characters, up to count, stand at m_at, reading and decoding more as
    // needed. It stops short on a fault, on a decode fault, or at the end with nothing pending.
    // Before each read it drops the consumed text and sets m_at to 0, so an index into m_text
    // taken before a call is not valid after it.
    while (m_text.size() - m_at < count && !m_fault && !m_decodeFault
           && !(m_deviceAtEnd && m_pending.isEmpty())) {
        if (m_at > 0) {
            m_text.remove(0, m_at);
            m_at = 0;
        }
        if (!m_deviceAtEnd && !readChunk())
            break;
        decodePending();
    }
    return std::min(count, m_text.size() - m_at);
}

// Moves [from, to) of the text into `into`; the record may not grow beyond its limit.
bool CsvReader::take(QString &into, qsizetype from, qsizetype to)
{
    // The limit covers all fields of one record together. With 10 characters of room left, a run
    // of 15 fails at m_column + 10, where the limit was crossed.
    const qsizetype room = maxRecordCharacters - m_recordSize;
    if (to - from > room)
        return failAt(m_line,
                      m_column + room,
                      QStringLiteral("行が長すぎます（1 行 1,000,000 文字まで）。"));
    m_recordSize += to - from;
    into.append(QStringView(m_text).mid(from, to - from));
    m_column += to - from;
    m_at = to;
    return true;
}

void CsvReader::consumeLineEnd()
{
    // CR LF, a lone CR or a lone LF each end one line; ensure(2) looks ahead for the LF even
    // across a chunk boundary.
    const bool crlf = m_text.at(m_at) == u'\r' && ensure(2) == 2 && m_text.at(m_at + 1) == u'\n';
    m_at += crlf ? 2 : 1;
    ++m_line;
    m_column = 1;
}

// At a separator or a line end after a field: the field goes into the record; true when the
// record ends there.
bool CsvReader::endField(QString &field)
{
    // Called only at a separator or a line end; an empty field is kept too, so a,,b gives three
    // fields.
    m_fields.append(field);
    field.clear();
    if (m_text.at(m_at) == m_format.separator) {
        ++m_at;
        ++m_column;
        return false;
    }
    consumeLineEnd();
    return true;
}

void CsvReader::detectSeparator()
{
    // Runs once per reader, before the first record. With detectTabs, a tab anywhere in the first
    // nonblank line makes tab the separator. Quotes are not parsed here, so a tab inside a quoted
    // field of that line counts too.
    m_separatorKnown = true;
    if (!m_format.detectTabs)
        return;
    // The lookahead doubles from 4096 characters until the line's end is in view, the input ends,
    // or the lookahead reaches the record limit.
    for (qsizetype want = 4096;; want *= 2) {
        const qsizetype available = ensure(want);
        const QStringView text = QStringView(m_text).mid(m_at, available);
        qsizetype start = 0;
        while (start < text.size() && isLineEnd(text[start]))
            ++start;
        qsizetype end = start;
        while (end < text.size() && !isLineEnd(text[end]))
            ++end;
        if (end < text.size() || available < want || want >= maxRecordCharacters) {
            if (text.mid(start, end - start).contains(u'\t'))
                m_format.separator = u'\t';
            return;
        }
    }
}

bool CsvReader::next()
{
    m_fields.clear();
    if (!open())
        return false;
    if (!m_separatorKnown)
        detectSeparator();
    const QChar separator = m_format.separator;
    const QChar comment = m_format.comment;
    // FieldStart looks for an opening quote. Plain reads unquoted text up to a separator, a line
    // end or a comment. Quoted reads up to the closing quote. AfterQuote expects a separator or a
    // line end.
    enum class State { FieldStart, Plain, Quoted, AfterQuote };
    State state = State::FieldStart;
    QString field;
    bool started = false;
    qint64 quoteLine = 0;
    qint64 quoteColumn = 0;
    m_recordSize = 0;
    for (;;) {
        // Quoted looks two characters ahead to tell a doubled quote or a CR LF from a lone one.
        const qsizetype available = ensure(state == State::Quoted ? 2 : 1);
        // Out of text: a recorded fault comes first, then a decode fault, then an open quote;
        // otherwise a last record without a line end is returned. With nothing started, false with
        // no fault is how the caller sees the end.
        if (available == 0) {
            if (m_fault)
                return false;
            if (m_decodeFault)
                return stop();
            if (state == State::Quoted)
                return failAt(quoteLine, quoteColumn, unclosedQuote);
            if (!started)
                return false;
            m_fields.append(field);
            return true;
        }
        if (!started) {
            started = true;
            // m_recordLine is the line where this record's first character stands, even when
            // quoted fields run over several lines.
            m_recordLine = m_line;
        }
        const QChar c = m_text.at(m_at);
        switch (state) {
        case State::FieldStart:
            if (m_format.quoted && c == u'"') {
                quoteLine = m_line;
                quoteColumn = m_column;
                ++m_at;
                ++m_column;
                state = State::Quoted;
            } else {
                state = State::Plain;
            }
            break;
        case State::Plain: {
            // A comment line is passed over whole; a comment character later is text.
            const bool mayComment = !comment.isNull() && m_fields.isEmpty();
            qsizetype end = m_at;
            while (end < m_text.size()) {
                const QChar d = m_text.at(end);
                if (d == separator || isLineEnd(d) || (mayComment && d == comment))
                    break;
                ++end;
            }
            // A run of ordinary text is taken whole rather than one character at a time.
            if (end > m_at) {
                if (!take(field, m_at, end))
                    return false;
            } else if (c == separator || isLineEnd(c)) {
                if (endField(field))
                    return true;
                state = State::FieldStart;
            } else if (!field.trimmed().isEmpty()) {
                if (!take(field, m_at, m_at + 1))
                    return false;
            } else {
                while (ensure(1) == 1 && !isLineEnd(m_text.at(m_at))) {
                    ++m_at;
                    ++m_column;
                }
                // A line end remains only when the loop stopped at one; at the end of the input
                // the next ensure ends the record.
                if (m_text.size() > m_at)
                    consumeLineEnd();
                field.clear();
                // Clearing started keeps a comment line from being returned as a record and moves
                // m_recordLine to the next real line.
                started = false;
                m_recordSize = 0;
                state = State::FieldStart;
            }
            break;
        }
        case State::Quoted: {
            qsizetype end = m_at;
            // Line ends stop the run so that each one can advance the line count below.
            while (end < m_text.size() && m_text.at(end) != u'"' && !isLineEnd(m_text.at(end)))
                ++end;
            if (end > m_at) {
                if (!take(field, m_at, end))
                    return false;
            } else if (c == u'"') {
                // A doubled quote stands for one quote character in the field: "a""b" reads a"b.
                if (available == 2 && m_text.at(m_at + 1) == u'"') {
                    if (!take(field, m_at, m_at + 1))
                        return false;
                    ++m_at;
                    ++m_column;
                } else {
                    ++m_at;
                    ++m_column;
                    state = State::AfterQuote;
                }
            } else {
                // A line break inside quotes belongs to the field.
                const bool crlf = c == u'\r' && available == 2 && m_text.at(m_at + 1) == u'\n';
                if (!take(field, m_at, m_at + (crlf ? 2 : 1)))
                    return false;
                // The line count advances inside the field, so positions reported later match the
                // file.
                ++m_line;
                m_column = 1;
            }
            break;
        }
        case State::AfterQuote:
            // A quote that ran over lines and closes before other text was most likely left
            // open where it began: the place to look is there, not where it closed.
            if (c != separator && !isLineEnd(c) && quoteLine != m_line)
                return failAt(quoteLine, quoteColumn, unclosedQuote);
            // Text after a closing quote on the same line is refused rather than joined to the
            // field, as in "a"b.
            if (c != separator && !isLineEnd(c))
                return failAt(m_line,
                              m_column,
                              QStringLiteral("引用符（\"）で囲んだ項目の後に区切りがありません。"));
            if (endField(field))
                return true;
            state = State::FieldStart;
            break;
        }
    }
}

std::optional<QString> CsvReader::nextLine()
{
    // Returns the next physical line as raw text, without its line end, with no separator, quote
    // or comment handling. It shares the buffer, the position and the record limit with next().
    // None means the end of the input or a fault.
    if (!open())
        return std::nullopt;
    QString line;
    bool started = false;
    m_recordSize = 0;
    for (;;) {
        if (ensure(1) == 0) {
            if (m_fault)
                return std::nullopt;
            if (m_decodeFault) {
                stop();
                return std::nullopt;
            }
            if (!started)
                return std::nullopt;
            return line;
        }
        if (!started) {
            started = true;
            m_recordLine = m_line;
        }
        qsizetype end = m_at;
        while (end < m_text.size() && !isLineEnd(m_text.at(end)))
            ++end;
        if (end > m_at) {
            if (!take(line, m_at, end))
                return std::nullopt;
            // The line may go on past the decoded text, so the loop asks ensure for more.
            continue;
        }
        // An empty line gives an empty string, distinct from none at the end.
        consumeLineEnd();
        return line;
    }
}

} // namespace vela::tools
