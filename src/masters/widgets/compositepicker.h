#pragma once

#include "masters/composites.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLineEdit;
class QTableWidget;

namespace vela::masters {

class Masters;
class PartField;

// 複合部材選択 (TForm_set_buzai): the composites searched by part and two keys, each change
// searching again; a click on a column title orders by that column (kept for the run). The
// components of the current composite show below. OK, Enter or a double-click on the list take
// the marked composites, or the current one when at most one is marked.
class CompositePicker : public QDialog
{
    Q_OBJECT
public:
    CompositePicker(Masters &masters, QWidget *parent = nullptr);

    // Opens on the part given (0: every part); none when cancelled or nothing was taken.
    std::optional<CompositePick> pick(qint64 bui = 0);

    PartField *part() const { return m_part; }
    QLineEdit *key1() const { return m_key1; }
    QLineEdit *key2() const { return m_key2; }
    QTableWidget *heads() const { return m_heads; }
    QTableWidget *components() const { return m_components; }
    // The composites the list shows, in its order.
    const std::vector<CompositeHead> &shownHeads() const { return m_shown; }
    // The pick the window would hand back now.
    CompositePick currentPick() const;

public slots:
    void search();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showComponents();
    void orderBy(int column);

    Masters &m_masters;
    PartField *m_part;
    QLineEdit *m_key1;
    QLineEdit *m_key2;
    QTableWidget *m_heads;
    QTableWidget *m_components;
    std::vector<CompositeHead> m_shown;
    CompositeOrder m_order = CompositeOrder::Default;
};

} // namespace vela::masters
