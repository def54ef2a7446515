#pragma once

#include "masters/mastereditor.h"

#include <QWidget>

#include <map>
#include <span>

class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace vela::masters {

class MasterTablePage;

// The composite master of the master program: the parts (部位) on the left, edited like any
// master; the composites of the part under the cursor; and the composite under the cursor with
// its components, edited and then stored as a whole with 登録. A component's amounts per unit
// of its head follow its factor, cost and price as they are typed, and the head's cost and
// price are always the sums of those amounts. Leaving a changed composite asks whether to
// store it first.
class CompositesPage : public QWidget
{
    Q_OBJECT
public:
    explicit CompositesPage(MasterEditor &editor, QWidget *parent = nullptr);

    MasterTablePage *partsPage() const { return m_parts; }
    QTableWidget *headList() const { return m_heads; }
    QTableWidget *componentGrid() const { return m_components; }
    QLineEdit *field(const QString &name) const;
    QPushButton *button(const QString &name) const;
    bool changed() const { return m_changed; }

    // Reads the parts again and the composites of the part under the cursor.
    void reload();

public slots:
    void newComposite();
    bool store();
    void discard();
    void deleteComposite();
    void addComponent();
    void removeComponent();
    void moveComponentUp();
    void moveComponentDown();

    // Whether the composite on show may be left: stored or dropped after asking.
    bool mayLeave();

private:
    // A button of the page and what it runs.
    struct Button
    {
        QString objectName;
        QString caption;
        void (CompositesPage::*action)();
    };
    // Under the head the composite as a whole; under the grid its components.
    static const Button headButtons[4];
    static const Button componentButtons[4];
    QHBoxLayout *buttonRow(std::span<const Button> buttons);

    void storeClicked();
    void showPart();
    void showHead(int row);
    void showComposite();
    void showComponent(int row);
    void showSums();
    void componentEdited(QTableWidgetItem *item);
    void headEdited();
    void moveComponent(int by);
    void setChanged(bool changed);
    qint64 currentPart() const;

    MasterEditor &m_editor;
    MasterTablePage *m_parts;
    QTableWidget *m_heads;
    QTableWidget *m_components;
    std::map<QString, QLineEdit *> m_fields;
    std::map<QString, QPushButton *> m_buttons;
    std::vector<CompositeHead> m_headRows;
    // The composite on show as read (none for a new one) and as edited.
    std::optional<Composite> m_asRead;
    Composite m_edited;
    bool m_open = false;
    bool m_changed = false;
    bool m_showing = false;
    int m_partRow = -1; // the part whose composites are listed
};

} // namespace vela::masters
