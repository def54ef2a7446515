#pragma once

#include "base/messages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vela::output {

// Exchange files (CSV, transfer and line files) are Shift-JIS as Windows writes it (CP932),
// with CR LF line ends. The readers take a file whole before anything is changed: a file that
// cannot be read is refused with the place of its first fault, and the working set stays as it
// was.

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

// The notice for a file refused: its name, the place and reason, and that nothing changed.
QString readRefusal(const QString &path, const FileError &error);

struct ExchangeRead
{
    QStringList lines;
    std::optional<FileError> error;
};

// The lines of a CP932 file; a byte that is no CP932 character is refused at its line and
// character.
ExchangeRead readExchangeFile(const QString &path);
// The same for bytes already read.
ExchangeRead decodeExchangeFile(const QByteArray &bytes);

// The file's bytes: each line in CP932 followed by CR LF. Characters CP932 cannot hold (𠮷,
// emoji …) are named to the user with their lines before anything is written; nullopt when he
// declines to have them written as "?".
std::optional<QByteArray> encodeExchangeFile(const QStringList &lines, base::Messages &messages);

// Replaces the file with the bytes only when all of them could be written; a failure leaves
// the old file and gives the reason.
std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes);

enum class WriteOutcome { Written, Cancelled, Failed };

// encodeExchangeFile, then the file replaced; a failure is told to the user.
WriteOutcome
writeExchangeFile(const QString &path, const QStringList &lines, base::Messages &messages);

} // namespace vela::output
