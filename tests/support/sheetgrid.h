#pragma once

#include "sheet/widgets/sheetmodel.h"
#include "sheet/widgets/sheetview.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace vela::test {

// Types into an editor as a user does (Japanese text arrives whole, as an input method commits
// it) and presses Enter.
inline void typeAndEnter(QLineEdit *editor, const QString &text)
{
    if (text.toLatin1() == text.toUtf8())
        QTest::keyClicks(editor, text);
    else
        editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Replaces the text of a field as a user does and leaves it with Enter.
inline void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QCoreApplication::processEvents();
    field->selectAll();
    typeAndEnter(field, text);
}

// Types text into a cell of the grid as a user does: move there, open the cell, type (Japanese
// text arrives whole, as an input method commits it), press Enter.
inline void typeInto(sheet::SheetView *grid, int row, const QString &field, const QString &text)
{
    grid->focusCell(row, field);
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    typeAndEnter(editor, text);
}

// The text a cell of the grid shows.
inline QString cell(sheet::SheetView *grid, int row, const QString &field)
{
    return grid->model()->index(row, sheet::columnOf(field)).data().toString();
}

} // namespace vela::test
