/*
 * Turns file faults into the text of notices, runs imports that throw a refusal or a cancel and
 * reports either, and finishes writes of exchange files. writeExchangeFile streams lines into a
 * TextFileWriter and hands it to finishExchangeFile, which asks about characters CP932 cannot
 * hold, commits, then reports respellings. Imports are wrapped by refusableImport, which turns
 * FileRefused and ImportCancelled into a notice and false.
 */
#include "exchangefile.h"

#include <QFileInfo>

#include <algorithm>

namespace vela::output {

namespace {

// The substitutions a notice or question lists; the rest are counted.
constexpr size_t shown = 5;

// At most five substitutions are listed; count may exceed the vector, so for count 8 the text ends
// "ほか 3 文字". The respelled form also shows what each character was written as.
QString listed(const std::vector<tools::Substitution> &substitutions, qint64 count, bool respelled)
{
    QString text;
    for (size_t i = 0; i < std::min(shown, substitutions.size()); ++i) {
        const tools::Substitution &s = substitutions[i];
        text += respelled ? QStringLiteral("%1 行目 「%2」→「%3」（%4）\n")
                                    .arg(s.line)
                                    .arg(s.character, s.writtenAs, s.context)
                          : QStringLiteral("%1 行目 「%2」（%3）\n")
                                    .arg(s.line)
                                    .arg(s.character, s.context);
    }
    if (count > qint64(shown))
        text += QStringLiteral("ほか %1 文字\n").arg(count - qint64(shown));
    return text;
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

// Only the first fault is kept. The row is cleared so that a caller never sees the fields of a
// failed line.
bool LineFileReader::fail(FileError error)
{
    if (!m_error)
        m_error = std::move(error);
    m_row.clear();
    return false;
}

// A column of 0 leaves the place empty, so text() shows only the line.
FileError fileError(const tools::CsvFault &fault)
{
    return {qsizetype(fault.line),
            fault.column > 0 ? QStringLiteral("%1 文字目").arg(fault.column) : QString(),
            fault.reason};
}

// Only the file name is shown, not the folder.
QString readRefusal(const QString &path, const FileError &error)
{
    return QStringLiteral("「%1」を読み込めませんでした。\n%2\n編集中の見積は変わっていません。")
            .arg(QFileInfo(path).fileName(), error.text());
}

// Exceptions other than these two propagate unchanged; without an exception the import's own
// result is returned.
bool refusableImport(base::Messages &messages,
                     const QString &path,
                     const std::function<bool()> &import)
{
    try {
        return import();
    } catch (const FileRefused &refused) {
        messages.notice(readRefusal(path, refused.error));
    } catch (const ImportCancelled &) {
        messages.notice(QStringLiteral("取込を中止しました。編集中の見積は変わっていません。"));
    }
    return false;
}

WriteOutcome finishExchangeFile(tools::TextFileWriter &writer, base::Messages &messages)
{
    // The respelled list is built before the commit so it can be added to the question.
    const QString respelled = writer.respelledCount() == 0
                                      ? QString()
                                      : listed(writer.respelled(), writer.respelledCount(), true);
    if (writer.unwritableCount() > 0) {
        QString question = QStringLiteral("Shift-JIS（CP932）で保存できない文字があります。\n")
                           + listed(writer.unwritable(), writer.unwritableCount(), false)
                           + QStringLiteral("これらの文字を「?」に置き換えて保存しますか？");
        if (!respelled.isEmpty())
            question += QStringLiteral("\n\n次の文字は右の書き方で保存します。\n") + respelled;
        // Answering no returns Cancelled before commit, so the old file stays and no notice
        // follows.
        if (!messages.ask(question))
            return WriteOutcome::Cancelled;
    }
    if (!writer.commit()) {
        messages.notice(writer.errorText());
        return WriteOutcome::Failed;
    }
    // Respellings are noticed separately only when no question was asked, so the user is told of
    // them once.
    if (writer.unwritableCount() == 0 && !respelled.isEmpty())
        messages.notice(
                QStringLiteral("Shift-JIS（CP932）にない文字を、次の書き方で保存しました。\n")
                + respelled);
    return WriteOutcome::Written;
}

WriteOutcome writeExchangeFile(const QString &path,
                               const QStringList &lines,
                               base::Messages &messages,
                               tools::Encoding encoding)
{
    tools::TextFileWriter writer(path, encoding);
    bool written = writer.open();
    // Writing stops at the first failed line, and a failed write never reaches the commit.
    for (qsizetype i = 0; written && i < lines.size(); ++i)
        written = writer.writeLine(lines[i]);
    if (!written) {
        messages.notice(writer.errorText());
        return WriteOutcome::Failed;
    }
    return finishExchangeFile(writer, messages);
}

} // namespace vela::output
