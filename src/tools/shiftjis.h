#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace vela::tools {

// Exchange files (CSV, transfer files) are Shift-JIS as Windows writes it, code page 932,
// which also holds ㈱ ① 髙 ～ and the other vendor extensions. Inside the system text is
// Unicode; conversion happens only at the file boundary, here.

struct Cp932Decoded
{
    QString text;
    // Where a byte that is no CP932 character stood; the text has U+FFFD there.
    QList<qsizetype> invalidPositions;
};

struct Cp932Encoded
{
    QByteArray bytes;
    // Positions in the text of characters without a CP932 form; the bytes have "?" there.
    QList<qsizetype> unencodablePositions;
};

struct TextPosition
{
    qsizetype line = 0;   // from 0
    qsizetype column = 0; // from 0, in UTF-16 units

    friend bool operator==(const TextPosition &, const TextPosition &) = default;
};

struct Cp932ReadResult
{
    QStringList lines;
    QList<TextPosition> invalid; // bytes that were no CP932 character
    QString error;               // set when the file could not be read

    bool ok() const { return error.isEmpty(); }
};

enum class UnencodablePolicy {
    Refuse,           // write nothing when a character has no CP932 form
    WriteQuestionMark // write "?" in its place
};

struct Cp932WriteResult
{
    QList<TextPosition> unencodable; // reported under either policy
    QString error;                   // set when nothing was written
    bool written = false;
};

Cp932Decoded decodeCp932(QByteArrayView bytes);

// Characters that CP932 maps to a near twin (〜 U+301C to ～, − to －) count as encodable.
Cp932Encoded encodeCp932(QStringView text);

// Lines end at CR LF, LF or a lone CR; a final line end does not start another line.
QStringList splitLines(QStringView text);

Cp932ReadResult readCp932Lines(const QString &path);

// Each line is written followed by CR LF. The file is replaced only when all went well.
Cp932WriteResult writeCp932Lines(const QString &path,
                                 const QStringList &lines,
                                 UnencodablePolicy policy = UnencodablePolicy::Refuse);

} // namespace vela::tools
