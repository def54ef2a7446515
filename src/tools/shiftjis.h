#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace vela::tools {

// Exchange files (CSV, transfer files) are Shift-JIS as Windows writes it, code page 932,
// which also holds ㈱ ① 髙 ～ and the other vendor extensions. Inside the system text is
// Unicode; conversion happens only at the file boundary: reading in CsvReader, writing in
// TextFileWriter, both through the converters here.

struct Cp932Encoded
{
    QByteArray bytes;
    // Positions in the text of characters without a CP932 form; the bytes have "?" there.
    QList<qsizetype> unencodablePositions;
};

// Characters that CP932 maps to a near twin (〜 U+301C to ～, − to －) count as encodable.
Cp932Encoded encodeCp932(QStringView text);

// Shift-JIS bytes decoded a piece at a time, as a file is read.
class Cp932Decoder
{
public:
    Cp932Decoder();
    ~Cp932Decoder();
    Cp932Decoder(const Cp932Decoder &) = delete;
    Cp932Decoder &operator=(const Cp932Decoder &) = delete;

    // Appends the characters of bytes to text and returns how many bytes it used. A character
    // cut off at the end stays unused for the next call, unless these are the last bytes. At a
    // byte that starts no character it stops and failed() is true from then on.
    qsizetype decode(QByteArrayView bytes, QString &text, bool last);
    bool failed() const { return m_failed; }

private:
    void *m_handle;
    bool m_failed = false;
};

} // namespace vela::tools
