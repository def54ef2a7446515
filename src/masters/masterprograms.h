#pragma once

#include "mastertable.h"

#include "base/messages.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vela::masters {

// The separate master maintenance program of the system (vela-masters) and the master it is
// opened on from the estimate window.
enum class MasterProgram {
    Materials,             // 部材マスター
    WorkTypesAndMaterials, // 工種・部材マスター
    Customers,             // 顧客マスター
    Suppliers,             // 仕入先マスター
    Staff,                 // 社員マスター
    Composites,            // 複合部材マスター
};

// The file name of the master program.
QString masterProgramName();
// The page of the master program the master is kept on, and the arguments that open it there
// (--page NAME).
MasterPage masterProgramPage(MasterProgram program);
QStringList masterProgramArguments(MasterProgram program);
// What is asked before it starts; empty when it starts without asking.
QString masterProgramQuestion(MasterProgram program);
// "…が導入されていません。": the notice when the program is found in none of the folders.
QString masterProgramMissingMessage();

// The first of the folders holding the master program.
std::optional<QString> findMasterProgram(const QStringList &folders);

// Asks the program's question, then starts the master program found in the folders (the
// program folder first) on its own, with the program folder as its current folder. A program
// not found or not started is told. Returns whether it was started.
bool startMasterProgram(MasterProgram program,
                        const QStringList &folders,
                        const QString &programFolder,
                        base::Messages &messages);

} // namespace vela::masters
