#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QFile;
class QIODevice;

namespace vela::tools {

class Cp932Decoder;

// Every text file the programs read goes through this one reader: the exchange files, the
// master and material lists, the postal-code data and the takeoff file. It reads a file a piece
// at a time, so that a file of any size is read in bounded memory.

// Files larger than this are refused before anything is read from them. Set at start from
// VELA.ini ([files] maxImportMegabytes); it holds for the whole process.
constexpr qint64 defaultReadLimitMegabytes = 256;
qint64 readLimitBytes();
void setReadLimitMegabytes(qint64 megabytes);

// A record (a line, or several when a quoted field holds line breaks) is at most this many
// characters long: a file without line ends is refused instead of being taken whole.
constexpr qsizetype maxRecordCharacters = 1'000'000;

// The text of a file: UTF-8, or Shift-JIS as Windows writes it (code page 932). The reader takes
// UTF-8 when the file begins with a byte-order mark or when its first characters beyond ASCII
// are valid UTF-8, else code page 932.
enum class Encoding { Utf8, Cp932 };

struct CsvFormat
{
    QChar separator = u',';
    // The separator is TAB when the first line that is not empty holds one, else `separator`.
    bool detectTabs = false;
    // RFC 4180 quoting: a field that begins with a double quote runs to its closing quote and
    // may hold separators and line breaks, a doubled quote standing for one; a quote inside a
    // field that does not begin with one is an ordinary character. Without quoting the
    // separators and line ends alone split the text.
    bool quoted = true;
    // Lines that begin with this character (after spaces) are passed over; none when null.
    QChar comment;
};

// Where a file is faulty and why. Lines count from 1 as an editor shows them, columns are the
// characters of the line from 1; 0 stands for the file, or the line, as a whole.
struct CsvFault
{
    qint64 line = 0;
    qint64 column = 0;
    QString reason;
};

// Told how far a long read has come; returns false to stop it (the user cancelled).
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Reads records from a file or another device. The first fault stops it and stays in fault().
class CsvReader
{
public:
    explicit CsvReader(const QString &path, CsvFormat format = {});
    // The device must be open; it is read from where it stands.
    explicit CsvReader(QIODevice &device, CsvFormat format = {});
    ~CsvReader();
    CsvReader(const CsvReader &) = delete;
    CsvReader &operator=(const CsvReader &) = delete;

    // Opens the file and refuses one over the size limit; false with the fault set. next() and
    // nextLine() open it themselves when it is not open yet.
    bool open();

    // The next record split into its fields; an empty line is one empty field. False at the
    // end of the text or on a fault.
    bool next();
    const QStringList &fields() const { return m_fields; }
    // The line the last record or line began on, from 1.
    qint64 line() const { return m_recordLine; }
    // The next physical line whole, without its line end and without any splitting; none at
    // the end of the text or on a fault.
    std::optional<QString> nextLine();

    const std::optional<CsvFault> &fault() const { return m_fault; }
    QChar separator() const { return m_format.separator; }
    // Known once the text went beyond ASCII; Cp932 until then.
    Encoding encoding() const { return m_encoding.value_or(Encoding::Cp932); }
    // The bytes read so far and the size of the file, for a progress bar.
    qint64 bytesRead() const { return m_bytesRead; }
    qint64 size() const { return m_size; }

private:
    // Makes up to `count` characters available from m_at; returns how many are.
    qsizetype ensure(qsizetype count);
    bool readChunk();
    void decodePending();
    bool chooseEncoding();
    bool stop();
    bool fail(const QString &reason);
    bool failAt(qint64 line, qint64 column, const QString &reason);
    bool take(QString &into, qsizetype from, qsizetype to);
    void consumeLineEnd();
    bool endField(QString &field);
    void detectSeparator();

    std::unique_ptr<QFile> m_file;
    QIODevice *m_device = nullptr;
    CsvFormat m_format;
    std::optional<Encoding> m_encoding;
    std::unique_ptr<Cp932Decoder> m_cp932;

    QByteArray m_pending; // bytes read but not decoded yet
    bool m_deviceAtEnd = false;
    bool m_bomChecked = false;
    std::optional<QString> m_decodeFault; // told when the reader reaches the bad byte
    QString m_text;                       // decoded characters
    qsizetype m_at = 0;                   // the next character of m_text
    qint64 m_bytesRead = 0;
    qint64 m_size = 0;
    bool m_opened = false;
    bool m_separatorKnown = false;

    qint64 m_line = 1;   // of the next character
    qint64 m_column = 1; // of the next character
    qsizetype m_recordSize = 0;
    qint64 m_recordLine = 0;
    QStringList m_fields;
    std::optional<CsvFault> m_fault;
};

} // namespace vela::tools
