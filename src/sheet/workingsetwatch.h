#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "db/transaction.h"

#include <QString>

namespace vela::sheet {

// The working set (M_1 and M_2W of the local work database) is written by the estimate window
// and by other programs of the workstation, such as the takeoff converter. The row of M_WSET
// says which process has it open in an estimate window (PID), whether that window holds changes
// not registered yet (UNREGISTERED), and how often another program replaced it (CHANGES), so
// that no program overwrites unregistered work and no window goes on showing rows that are gone.

// "見積画面に登録されていない変更があります。…": why another program does not write.
QString unregisteredWorkMessage();
// "作業中の見積が他のプログラムで書き換えられたため、読み込み直しました。"
QString replacedUnderWindowMessage();

// For a program that writes the working set outside the estimate window, first in its own
// transaction: refused (told, false) while a running estimate window holds the working set with
// unregistered changes; otherwise the write is counted, so that a window that has it open
// reads it again. The count locks the row until the transaction ends, so a window's edit and
// this write never pass each other.
bool admitOutsideWrite(db::Transaction &tx, base::Messages &messages);

// The estimate window's side: it holds the working set from open() to close(), tells whether
// its work is registered, and notices when another program replaced the working set.
class WorkingSetWatch
{
public:
    // `process`: the process of the window (this one unless a test says otherwise).
    WorkingSetWatch(db::Connection &work, base::Messages &messages, qint64 process = 0);

    // The window has the working set open; `unregistered` whether what it holds was never
    // registered. From here on what another program writes counts as a change under it.
    bool open(bool unregistered);
    bool isOpen() const { return m_open; }
    // The window no longer has the working set open (closing, or handing over to the
    // converter): other programs may write it.
    void close();

    bool unregistered() const { return m_unregistered; }
    // Registering, loading or a new estimate (false); a change of the cover page (true).
    void setUnregistered(bool unregistered);
    // An edit of the lines, inside its own transaction: the window then holds unregistered
    // work, in the same commit as the edit.
    void markEdited(db::Transaction &tx);

    // Whether another program replaced the working set since the window last read it (once:
    // the window reads it again).
    bool replacedSinceRead();

private:
    qint64 readChanges(db::Transaction &tx);
    void store(db::Transaction &tx);

    db::Connection &m_work;
    base::Messages &m_messages;
    qint64 m_process;
    bool m_open = false;
    bool m_unregistered = false;
    qint64 m_seenChanges = 0;
};

} // namespace vela::sheet
