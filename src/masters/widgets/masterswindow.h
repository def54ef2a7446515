#pragma once

#include "masters/mastereditor.h"

#include <QMainWindow>

#include <map>

class QTabWidget;

namespace vela::masters {

class CompositesPage;
class MasterFiles;
class MasterTablePage;

// The master program's window (vela-masters): a page per master — 工種 (the large work types
// and, beside them, the middle ones of the large one under the cursor), 部材, 単位, 顧客, 仕入先,
// 社員, 支店 and 複合部材 (the parts and their composites). A page reads its rows when it is
// shown.
class MastersWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MastersWindow(MasterEditor &editor, QWidget *parent = nullptr);

    static QString windowTitleText();

    // Gives every page CSV出力 and CSV取込.
    void setFiles(MasterFiles *files);
    void showPage(MasterPage page);
    // The page editing a master's table.
    MasterTablePage *tablePage(MasterKind kind) const;
    QTabWidget *pages() const { return m_pages; }
    CompositesPage *compositesPage() const { return m_composites; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void pageShown(int index);
    void showMiddleOfLarge();

    MasterEditor &m_editor;
    QTabWidget *m_pages;
    std::vector<MasterPage> m_order;
    std::map<MasterKind, MasterTablePage *> m_tablePages;
    CompositesPage *m_composites = nullptr;
};

} // namespace vela::masters
