/*
 * Supplies the texts and file names of the hand-over to the takeoff converter, and performs it.
 * handOverToTakeoff removes the exchange file, writes this program's name into MITU_NAME.inf,
 * copies the converter from the shared program path, looks it up in the program folder and starts
 * it detached there. The converter later reads MITU_NAME.inf to start the caller again.
 */
#include "takeoffhandover.h"

#include "base/usererror.h"
#include "output/printing/printprograms.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vela::app {

HandOverButton handOverButton(const QStringList &cadFolders)
{
    // The first entry that, once trimmed, names an existing directory picks the Hausplan caption;
    // blank entries and missing folders are skipped, and an empty list gives 仕上積算表.
    for (const QString &folder : cadFolders)
        if (!folder.trimmed().isEmpty() && QFileInfo(folder.trimmed()).isDir())
            return {QStringLiteral("Hausplan 取込"),
                    QStringLiteral("Hausplan 拾い出し数量を仕上表に取り込み積算します。")};
    return {QStringLiteral("仕上積算表"),
            QStringLiteral("仕上表に拾い出し数量を設定し積算します。")};
}

QString handOverMenuCaption()
{
    return QStringLiteral("CAD取込");
}

QString handOverMenuHint()
{
    return QStringLiteral("Hausplanの積算数量を仕上システムに取込自動積算します。");
}

QString handOverQuestion()
{
    return QStringLiteral("仕上積算表を起動します。\n見積画面を閉じてよろしいですか？");
}

QString callerFileName()
{
    return QStringLiteral("MITU_NAME.inf");
}

QString callerName(const QString &ownProgramPath)
{
    // Only the last suffix goes: "/usr/bin/vela" and "vela.exe" both give "VELA". The converter
    // lower-cases it again to find the program.
    return QFileInfo(ownProgramPath).completeBaseName().toUpper();
}

QString takeoffProgram()
{
    return QStringLiteral("vela-takeoff");
}

void handOverToTakeoff(const AppSettings &settings, const QString &ownProgramPath)
{
    const QDir folder(settings.programFolder);
    // The exchange file is the converter's business; a missing one is no fault.
    QFile::remove(folder.absoluteFilePath(QStringLiteral("../LOCAL/HP04.FDB")));
    const QString caller = folder.absoluteFilePath(callerFileName());
    QFile::remove(caller);
    // The converter takes the first trimmed line of this file as the program to restart; a missing
    // or empty line makes it start vela.
    writeTextLines(caller, {callerName(ownProgramPath)});

    const QString name = takeoffProgram();
    // A false result stops the hand-over with a message, but by then the exchange file and
    // MITU_NAME.inf have already been changed.
    if (!output::copyFromSharedFolder(settings.programPath, settings.programFolder, name))
        throw base::UserError(
                QStringLiteral("%1 を %2 から取り込めません。").arg(name, settings.programPath));
    const std::optional<QString> program = output::findProgram(settings.programFolder, name);
    if (!program)
        throw base::UserError(
                QStringLiteral("仕上積算表（%1）がありません。プログラムフォルダーに置いて"
                               "ください。")
                        .arg(name));
    // Started detached, so the converter outlives the estimate window that closes after this
    // returns.
    output::startDetachedProgram(*program, settings.programFolder);
}

} // namespace vela::app
