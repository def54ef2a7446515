#include "masterprograms.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace vela::masters {

QString masterProgramName()
{
    return QStringLiteral("vela-masters");
}

QString masterProgramArgument(MasterProgram program)
{
    switch (program) {
    case MasterProgram::Materials:
        return QStringLiteral("materials");
    case MasterProgram::WorkTypesAndMaterials:
        return QStringLiteral("work-types");
    case MasterProgram::Customers:
        return QStringLiteral("customers");
    case MasterProgram::Suppliers:
        return QStringLiteral("suppliers");
    case MasterProgram::Staff:
        return QStringLiteral("staff");
    }
    return {};
}

QString masterProgramQuestion(MasterProgram program)
{
    switch (program) {
    case MasterProgram::Customers:
        return QStringLiteral("得意先マスター登録を起動しますか？");
    case MasterProgram::Suppliers:
        return QStringLiteral("仕入先マスター登録を起動しますか？");
    case MasterProgram::Staff:
        return QStringLiteral("社員マスター登録を起動しますか？");
    case MasterProgram::Materials:
    case MasterProgram::WorkTypesAndMaterials:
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
    if (!question.isEmpty() && !messages.ask(question))
        return false;
    const auto path = findMasterProgram(folders);
    if (!path) {
        messages.notice(masterProgramMissingMessage());
        return false;
    }
    if (!QProcess::startDetached(*path, {masterProgramArgument(program)}, programFolder)) {
        messages.notice(QStringLiteral("%1を起動できませんでした。").arg(*path));
        return false;
    }
    return true;
}

} // namespace vela::masters
