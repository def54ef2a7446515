/*
 * Converts between Qt's UTF-16 text and code page 932 bytes through iconv. encodeCp932 converts a
 * whole string at once with a converter kept per thread, writing "?" for each character iconv
 * rejects and recording its UTF-16 index. Cp932Decoder keeps one converter across calls, so a
 * multi-byte character split between two pieces is finished by the next call, and it stops for
 * good at an invalid sequence. Both drain iconv's output through a fixed 4096-unit chunk, looping
 * again whenever iconv reports E2BIG.
 */
#include "shiftjis.h"

#include <iconv.h>

#include <cerrno>

namespace vela::tools {

namespace {

// glibc's CP932 is the Windows table; its "SHIFT_JIS" lacks the vendor extensions.
constexpr const char *codePage = "CP932";
constexpr const char *unicode = "UTF-16LE";

iconv_t openConverter(const char *to, const char *from)
{
    const iconv_t handle = iconv_open(to, from);
    if (handle == iconv_t(-1))
        qCritical("iconv has no %s converter", codePage);
    return handle;
}

} // namespace

Cp932Encoded encodeCp932(QStringView text)
{
    Cp932Encoded result;
    // One converter per thread: a writer encodes a file line by line.
    thread_local const iconv_t converter = openConverter(codePage, unicode);
    if (converter == iconv_t(-1)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            result.unencodablePositions.append(i);
        result.bytes = QByteArray(text.size(), '?');
        return result;
    }
    // Calling iconv with null buffers resets the converter's state, since a thread's single
    // converter is shared by every call made on that thread.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    const char *begin = reinterpret_cast<const char *>(text.utf16());
    char *in = const_cast<char *>(begin);
    // iconv counts bytes, so the input is two bytes per UTF-16 unit.
    size_t inLeft = size_t(text.size()) * 2;
    result.bytes.reserve(text.size() * 2);
    char chunk[4096];
    while (inLeft > 0) {
        char *out = chunk;
        size_t outLeft = sizeof chunk;
        const bool done = iconv(converter, &in, &inLeft, &out, &outLeft) != size_t(-1);
        // errno is read at once, because appending to the byte array can overwrite it.
        const int error = errno;
        result.bytes.append(chunk, out - chunk);
        if (done || error == E2BIG)
            continue;
        // in stops at the rejected character; halving its byte offset gives the index in text.
        const qsizetype position = (in - begin) / 2;
        result.unencodablePositions.append(position);
        result.bytes.append('?');
        // A valid surrogate pair is skipped as one character, so its low half is not reported a
        // second time; a lone surrogate skips one unit.
        const qsizetype length = text[position].isHighSurrogate() && position + 1 < text.size()
                                                 && text[position + 1].isLowSurrogate()
                                         ? 2
                                         : 1;
        in += length * 2;
        inLeft -= size_t(length) * 2;
    }
    return result;
}

Cp932Decoder::Cp932Decoder()
    : m_handle(openConverter(unicode, codePage))
{
    m_failed = m_handle == iconv_t(-1);
}

Cp932Decoder::~Cp932Decoder()
{
    if (m_handle != iconv_t(-1))
        iconv_close(iconv_t(m_handle));
}

qsizetype Cp932Decoder::decode(QByteArrayView bytes, QString &text, bool last)
{
    // Once failed, every later call uses no bytes and returns 0.
    if (m_failed)
        return 0;
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char16_t chunk[4096];
    while (inLeft > 0) {
        char *out = reinterpret_cast<char *>(chunk);
        size_t outLeft = sizeof chunk;
        const bool done = iconv(iconv_t(m_handle), &in, &inLeft, &out, &outLeft) != size_t(-1);
        const int error = errno;
        // The output is counted in bytes; halving it gives whole UTF-16 units.
        text.append(reinterpret_cast<const QChar *>(chunk),
                    qsizetype(out - reinterpret_cast<char *>(chunk)) / 2);
        if (done || error == E2BIG)
            continue;
        // EINVAL: a character cut off at the end of the bytes, whole in the next piece.
        if (error != EINVAL || last)
            m_failed = true;
        break;
    }
    // A character cut off at the end stays in inLeft, so it is left out of the count and the
    // caller passes those bytes again at the start of the next piece.
    return bytes.size() - qsizetype(inLeft);
}

} // namespace vela::tools
