#pragma once

#include "base/messages.h"
#include "db/statement.h"
#include "tools/csvreader.h"
#include "tools/textfilewriter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vela::output {

// Exchange files (CSV, transfer and line files) are Shift-JIS as Windows writes it (CP932),
// with CR LF line ends; the readers take UTF-8 as well. A reader refuses a faulty file with the
// place of its first fault, and the working set stays as it was.

// Where a file is faulty and why. Lines count from 1 as an editor shows them; 0 is the file as a
// whole.
struct FileError
{
    qsizetype line = 0;
    QString place; // "12 列目（TAN）", "5 文字目", or empty
    QString reason;

    // "53 行目 12 列目（TAN）: 数値ではありません。"
    QString text() const;
};

// A fault of the reader: its line, and its character as the place.
FileError fileError(const tools::CsvFault &fault);

// The notice for a file refused: its name, the place and reason, and that nothing changed.
QString readRefusal(const QString &path, const FileError &error);

// What a streamed import throws from inside its transaction, so that nothing of it is
// committed: a fault of the file, or the user's cancel.
struct FileRefused : std::runtime_error
{
    explicit FileRefused(FileError fault)
        : std::runtime_error("file refused")
        , error(std::move(fault))
    {}
    FileError error;
};
struct ImportCancelled : std::runtime_error
{
    ImportCancelled()
        : std::runtime_error("import cancelled")
    {}
};

// A reader of a file of working lines, a line at a time: the row its next() gave (the values
// of the columns the line carries, named after them), the line of the file it stands on and
// the first fault, which stops it.
class LineFileReader
{
public:
    const db::Params &row() const { return m_row; }
    // The line of the file the row stands on, from 1.
    qsizetype line() const { return qsizetype(m_reader.line()); }
    const std::optional<FileError> &error() const { return m_error; }
    const tools::CsvReader &reader() const { return m_reader; }

protected:
    explicit LineFileReader(const QString &path, tools::CsvFormat format = {})
        : m_reader(path, format)
    {}
    explicit LineFileReader(QIODevice &device, tools::CsvFormat format = {})
        : m_reader(device, format)
    {}
    // Keeps the first fault and drops the row; returns false for next() to return.
    bool fail(FileError error);

    tools::CsvReader m_reader;
    db::Params m_row;
    std::optional<FileError> m_error;
};

// How many lines a long import reads between two reports of its progress.
constexpr qint64 progressRows = 256;

// Runs an import that throws FileRefused or ImportCancelled from inside its transaction, which
// then rolls back, and tells the user the refusal of the file or "取込を中止しました。"; false
// then, else what the import returned.
bool refusableImport(base::Messages &messages,
                     const QString &path,
                     const std::function<bool()> &import);

enum class WriteOutcome { Written, Cancelled, Failed };

// The end of writing an exchange file: characters code page 932 lacks were written in their
// customary spelling (told) or as "?" (asked first: いいえ writes nothing); then the file
// replaces the old one, or a failure is told and the old one stays.
WriteOutcome finishExchangeFile(tools::TextFileWriter &writer, base::Messages &messages);

// A whole file of lines written so.
WriteOutcome writeExchangeFile(const QString &path,
                               const QStringList &lines,
                               base::Messages &messages,
                               tools::Encoding encoding = tools::Encoding::Cp932);

} // namespace vela::output
