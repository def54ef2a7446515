#pragma once

#include "base/messages.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace vela::app {

class Session;

// Line 1 of MITU_FONT.inf as the sheet font size (0 when it is not a number, or a number no sheet
// can be shown at); nullopt when the file is missing.
std::optional<int> readFontSize(const QString &programFolder);
void writeFontSize(const QString &programFolder, int size);

// The face-to-face view is on while 対面モード.txt exists beside the program.
bool faceToFaceMode(const QString &programFolder);

// What happens once the main window is up: HP_05.inf is removed, the computer name becomes the
// workstation name.
void afterStart(Session &session, const QString &hostName);

enum class CloseOutcome { Closed, Stayed };

// For a close requested from outside (SIGTERM), when no one may be there to answer: every
// question is answered はい and every text goes to stderr.
class UnattendedMessages : public base::Messages
{
public:
    void notice(const QString &text) override;
    bool ask(const QString &text) override;
};

// Closing the main window. Unless HP_05.inf exists or the program closes itself, it asks
// "終了しますか？"; on はい the working lines are appended to the local history, the connections
// are closed and the databases archived when they live here. On いいえ nothing is changed.
// `beforeClosing` runs whenever the program does close, while the connections are still open.
CloseOutcome closeWorkstation(Session &session,
                              base::Messages &messages,
                              int sheetFontSize,
                              bool closingItself,
                              const QDateTime &now,
                              const std::function<void()> &beforeClosing = {});

} // namespace vela::app
