#pragma once

#include "appsettings.h"

#include <QString>
#include <QStringList>

namespace vela::app {

// The hand-over to the takeoff converter vela-takeoff (仕上積算表 / CAD取込): the estimate window
// deletes the exchange file, names itself in MITU_NAME.inf, starts the converter and closes, so
// that the converter can write this workstation's working set; the user opens the estimate
// program again (the converter does so when it is done).

// The cover page's button: "Hausplan 取込" when one of the CAD folders exists, else
// "仕上積算表", each with its hint.
struct HandOverButton
{
    QString caption;
    QString hint;
};
HandOverButton handOverButton(const QStringList &cadFolders);

// The menu entry CAD取込 and its hint.
QString handOverMenuCaption();
QString handOverMenuHint();
// The confirmation before the window closes.
QString handOverQuestion();

// "MITU_NAME.inf" in the program folder: one line, the estimate program's file name without
// extension in upper case.
QString callerFileName();
QString callerName(const QString &ownProgramPath);

// The converter's file name.
QString takeoffProgram();

// The steps of the hand-over once the connections are closed: "../LOCAL/HP04.FDB" deleted,
// MITU_NAME.inf rewritten, the converter copied from the folder of the other programs when that
// is set, then started in the program folder (found there, or beside the running program).
// Throws base::UserError saying why when the converter cannot be started; the window then
// stays open.
void handOverToTakeoff(const AppSettings &settings, const QString &ownProgramPath);

} // namespace vela::app
