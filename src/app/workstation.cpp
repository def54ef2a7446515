/*
 * Handles the workstation's start and close steps, which rest on files in the program folder. The
 * font size file is read and written as text lines, only the presence of the face-to-face file
 * counts, and the HP_05 file is removed at start and checked at close. closeWorkstation saves the
 * font size, then either closes at once or asks first, saves a history copy, disconnects and backs
 * up, reporting failures through the messages. UnattendedMessages writes every message to stderr
 * and answers every question yes.
 */
#include "workstation.h"

#include "appsettings.h"
#include "base/messages.h"
#include "session.h"
#include "viewscale.h"

#include "db/dberror.h"
#include "db/transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace vela::app {

namespace {
QString fontFile(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("MITU_FONT.inf"));
}
QString hp05File(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("HP_05.inf"));
}
} // namespace

std::optional<int> readFontSize(const QString &programFolder)
{
    // An unreadable file gives nullopt, which is different from an unreadable size, which gives 0.
    const auto lines = readTextLines(fontFile(programFolder));
    if (!lines)
        return std::nullopt;
    bool ok = false;
    // An empty file gives an empty first line, which fails toInt and yields 0; "12" gives 12,
    // while "abc", "-3" or a size above maxReadableSheetFontSize give 0.
    const int size = lines->value(0).trimmed().toInt(&ok);
    // A size no sheet can be shown at counts as unreadable, like a text that is no number.
    return ok && size >= 0 && size <= maxReadableSheetFontSize ? size : 0;
}

void writeFontSize(const QString &programFolder, int size)
{
    // The size is written as the file's only line.
    writeTextLines(fontFile(programFolder), {QString::number(size)});
}

bool faceToFaceMode(const QString &programFolder)
{
    return QFileInfo::exists(QDir(programFolder).filePath(QStringLiteral("対面モード.txt")));
}

void afterStart(Session &session, const QString &hostName)
{
    // A file left over from before this start is removed, so at close only a file made since then
    // skips the question.
    QFile::remove(hp05File(session.settings().programFolder));
    session.setWorkstationName(hostName);
}

void UnattendedMessages::notice(const QString &text)
{
    QTextStream(stderr) << text << '\n';
}

bool UnattendedMessages::ask(const QString &text)
{
    // The question is logged with its assumed answer, and the answer is always yes.
    QTextStream(stderr) << text << QStringLiteral(" → はい") << '\n';
    return true;
}

CloseOutcome closeWorkstation(Session &session,
                              base::Messages &messages,
                              int sheetFontSize,
                              bool closingItself,
                              const QDateTime &now,
                              const std::function<void()> &beforeClosing)
{
    const AppSettings &s = session.settings();
    // The BACK_UP folder under dataRoot is made first, on every path through this function.
    QDir(s.dataRoot).mkpath(QStringLiteral("BACK_UP"));
    try {
        // A ConfigError from writing is swallowed, and closing goes on.
        writeFontSize(s.programFolder, sheetFontSize);
    } catch (const ConfigError &) {
        // a read-only program folder keeps the previous size
    }
    // With the HP_05 file or closingItself, nothing is asked and there is no history copy and no
    // backup: only beforeClosing and the disconnect.
    if (QFileInfo::exists(hp05File(s.programFolder)) || closingItself) {
        if (beforeClosing)
            beforeClosing();
        session.disconnect();
        return CloseOutcome::Closed;
    }
    // On いいえ the window stays open; only the font size has been written.
    if (!messages.ask(QStringLiteral("終了しますか？")))
        return CloseOutcome::Stayed;
    if (beforeClosing)
        beforeClosing();
    try {
        // This runs while the session is still connected; a DbError becomes a notice, and closing
        // goes on.
        session.appendHistoryCopy(now);
    } catch (const db::DbError &e) {
        messages.notice(QStringLiteral("作業中の明細を履歴に保存できませんでした。\n\n%1")
                                .arg(e.message()));
    }
    session.disconnect();
    // The backup runs after the disconnect; each failure is listed on its own line of the notice.
    const QStringList failures = session.backupOnClose(now);
    if (!failures.isEmpty())
        messages.notice(QStringLiteral("終了時のバックアップを作成できませんでした。"
                                       "前のバックアップはそのまま残っています。\n"
                                       "バックアップフォルダーの空き容量と書き込み権限を"
                                       "確認してください。\n\n")
                        + failures.join(u'\n'));
    // Backup failures do not keep the window open.
    return CloseOutcome::Closed;
}

} // namespace vela::app
