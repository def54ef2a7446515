#pragma once

#include "sheet/line.h"

#include <QWidget>

#include <vector>

class QLabel;
class QTableWidget;

namespace vela::reg {

// One line tab of the estimate list (集計表, 内訳書 or 明細書): a caption naming the estimate
// and the rows above, and the registered lines of one sheet. Several rows can be marked.
class RegisteredLinesTab : public QWidget
{
    Q_OBJECT
public:
    explicit RegisteredLinesTab(QWidget *parent = nullptr);

    // Shows the lines. `shownFor` names the estimate and parent rows they belong to: coming
    // back to the lines of the same parent keeps the row the user was on.
    void showLines(std::vector<sheet::Line> lines, const QString &shownFor);
    void setCaption(const QString &caption);
    void clear();

    bool isEmpty() const { return m_lines.empty(); }
    const sheet::Line *currentLine() const;
    // The marked rows in their order, or the cursor row when none is marked.
    std::vector<sheet::Line> chosenLines() const;

    QTableWidget *table() const { return m_table; }
    void fitColumns();

private:
    QLabel *m_caption;
    QTableWidget *m_table;
    std::vector<sheet::Line> m_lines;
    QString m_shownFor;
};

} // namespace vela::reg
