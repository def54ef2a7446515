/*
 * Gives the Japanese titles of the manual's chapters, the chapters in a fixed order, and where the
 * manual PDF lies. manualChapters lists the chapters and manualChapterTitle names each one;
 * findManual looks for manualFileName() first in the program folder and then in the share folder
 * beside the installed program.
 */
#include "manual.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vela::app {

QString manualChapterTitle(ManualChapter chapter)
{
    // Each enumerator has a title; the empty string at the end is only reached by a value outside
    // the enumeration.
    switch (chapter) {
    case ManualChapter::Start:
        return QStringLiteral("はじめに");
    case ManualChapter::Cover:
        return QStringLiteral("表紙");
    case ManualChapter::Sheets:
        return QStringLiteral("三つのシートとキー操作");
    case ManualChapter::RowCommands:
        return QStringLiteral("行の操作");
    case ManualChapter::Register:
        return QStringLiteral("登録と見積一覧");
    case ManualChapter::Printing:
        return QStringLiteral("印刷");
    case ManualChapter::Files:
        return QStringLiteral("ファイルの入出力");
    case ManualChapter::Masters:
        return QStringLiteral("マスター");
    case ManualChapter::Prices:
        return QStringLiteral("単価");
    case ManualChapter::Composites:
        return QStringLiteral("複合単価と仕上積算");
    case ManualChapter::Backup:
        return QStringLiteral("バックアップとレストア");
    case ManualChapter::Troubleshooting:
        return QStringLiteral("困ったときは");
    }
    return {};
}

const std::vector<ManualChapter> &manualChapters()
{
    // Built once on first use; the returned reference stays valid for the life of the program.
    static const std::vector<ManualChapter> chapters = {ManualChapter::Start,
                                                        ManualChapter::Cover,
                                                        ManualChapter::Sheets,
                                                        ManualChapter::RowCommands,
                                                        ManualChapter::Register,
                                                        ManualChapter::Printing,
                                                        ManualChapter::Files,
                                                        ManualChapter::Masters,
                                                        ManualChapter::Prices,
                                                        ManualChapter::Composites,
                                                        ManualChapter::Backup,
                                                        ManualChapter::Troubleshooting};
    return chapters;
}

QString manualFileName()
{
    return QStringLiteral("IN_00_MITU.PDF");
}

std::optional<QString> findManual(const QString &programFolder)
{
    // The program folder comes first, so an office's own copy wins over the installed one; the
    // second place is relative to the executable's folder.
    const QStringList folders
            = {programFolder, QCoreApplication::applicationDirPath() + QStringLiteral("/../share")};
    for (const QString &folder : folders) {
        // cleanPath resolves the "..", and a folder or a missing file at that path does not count.
        const QString path = QDir::cleanPath(QDir(folder).filePath(manualFileName()));
        if (QFileInfo(path).isFile())
            return path;
    }
    // When neither place holds the file, the result is nullopt.
    return std::nullopt;
}

} // namespace vela::app
