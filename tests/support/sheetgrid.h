#pragma once

#include "sheet/widgets/sheetmodel.h"
#include "sheet/widgets/sheetview.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace vela::test {

// Types text into a cell of the grid as a user does: move there, open the cell, type (Japanese
// text arrives whole, as an input method commits it), press Enter.
inline void typeInto(sheet::SheetView *grid, int row, const QString &field, const QString &text)
{
    grid->focusCell(row, field);
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    if (text.toLatin1() == text.toUtf8())
        QTest::keyClicks(editor, text);
    else
        editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The text a cell of the grid shows.
inline QString cell(sheet::SheetView *grid, int row, const QString &field)
{
    return grid->model()->index(row, sheet::columnOf(field)).data().toString();
}

} // namespace vela::test
