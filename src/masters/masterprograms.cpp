/*
 * Starts the separate master maintenance program from the estimate window, on the page that keeps
 * a given master. startMasterProgram ties the other functions together: it asks the program's
 * question when there is one, looks for the executable in the folders, and starts it detached with
 * masterProgramArguments. When the program is not found or does not start, it tells the user
 * through messages.
 */
#include "masterprograms.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace vela::masters {

QString masterProgramName()
{
    return QStringLiteral("vela-masters");
}

MasterPage masterProgramPage(MasterProgram program)
{
    // WorkTypesAndMaterials opens on the work-types page; it has no page of its own.
    switch (program) {
    case MasterProgram::Materials:
        return MasterPage::Materials;
    case MasterProgram::WorkTypesAndMaterials:
        return MasterPage::WorkTypes;
    case MasterProgram::Customers:
        return MasterPage::Customers;
    case MasterProgram::Suppliers:
        return MasterPage::Suppliers;
    case MasterProgram::Staff:
        return MasterPage::Staff;
    case MasterProgram::Composites:
        return MasterPage::Composites;
    }
    // Reached only by a value outside the enumerators, which then opens the materials page.
    return MasterPage::Materials;
}

QStringList masterProgramArguments(MasterProgram program)
{
    return {QStringLiteral("--page"), masterPageName(masterProgramPage(program))};
}

QString masterProgramQuestion(MasterProgram program)
{
    // Only customers, suppliers and staff ask first. The others return empty, which
    // startMasterProgram takes as starting without a question.
    switch (program) {
    case MasterProgram::Customers:
        return QStringLiteral("得意先マスター登録を起動しますか？");
    case MasterProgram::Suppliers:
        return QStringLiteral("仕入先マスター登録を起動しますか？");
    case MasterProgram::Staff:
        return QStringLiteral("社員マスター登録を起動しますか？");
    case MasterProgram::Materials:
    case MasterProgram::WorkTypesAndMaterials:
    case MasterProgram::Composites:
        break;
    }
    return {};
}

QString masterProgramMissingMessage()
{
    return QStringLiteral("マスター登録のプログラム（%1）が導入されていません。\n"
                          "プログラムフォルダーに導入すると使えます。")
            .arg(masterProgramName());
}

std::optional<QString> findMasterProgram(const QStringList &folders)
{
    for (const QString &folder : folders) {
        // An empty entry is skipped, since QDir of an empty path is the current folder and would
        // be searched.
        if (folder.isEmpty())
            continue;
        const QFileInfo file(QDir(folder).filePath(masterProgramName()));
        if (file.isFile() && file.isExecutable())
            return file.absoluteFilePath();
    }
    return std::nullopt;
}

bool startMasterProgram(MasterProgram program,
                        const QStringList &folders,
                        const QString &programFolder,
                        base::Messages &messages)
{
    const QString question = masterProgramQuestion(program);
    // The question comes first, so a declined question neither searches the folders nor reports a
    // missing program.
    if (!question.isEmpty() && !messages.ask(question))
        return false;
    const auto path = findMasterProgram(folders);
    if (!path) {
        messages.notice(masterProgramMissingMessage());
        return false;
    }
    // startDetached lets the program run on its own, apart from this process; programFolder
    // becomes its current folder.
    if (!QProcess::startDetached(*path, masterProgramArguments(program), programFolder)) {
        messages.notice(QStringLiteral("%1を起動できませんでした。").arg(*path));
        return false;
    }
    return true;
}

} // namespace vela::masters
