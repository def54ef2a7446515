/*
 * Builds the main window as a tab widget with one tab per master page. m_order maps a tab index to
 * its MasterPage, and m_tablePages maps each MasterKind to the page that edits it, including the
 * parts page that lives inside the composites page. Switching tabs runs pageShown(), which reloads
 * that tab's pages; showPage() switches to a tab, or reloads it if it is already current. On the
 * work types tab, the large and middle pages sit side by side in a splitter, and the current large
 * row decides the middle page's parent filter. Closing the window is refused while the composites
 * page refuses to be left.
 */
#include "masterswindow.h"

#include "compositespage.h"
#include "mastermodel.h"
#include "mastertablepage.h"

#include <QCloseEvent>
#include <QSplitter>
#include <QTabWidget>

namespace vela::masters {

MastersWindow::MastersWindow(MasterEditor &editor, QWidget *parent)
    : QMainWindow(parent)
    , m_editor(editor)
    , m_pages(new QTabWidget(this))
{
    setObjectName(QStringLiteral("MastersWindow"));
    setWindowTitle(windowTitleText());
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    setCentralWidget(m_pages);

    // Creates a table page and registers it under its kind, so tablePage() and setFiles() can
    // reach it.
    const auto pageOf = [this](MasterKind kind, QWidget *parentWidget) {
        auto *page = new MasterTablePage(m_editor, masterTable(kind), parentWidget);
        m_tablePages[kind] = page;
        return page;
    };
    auto *workTypes = new QSplitter(Qt::Horizontal, m_pages);
    workTypes->setObjectName(QStringLiteral("WORK_TYPES"));
    MasterTablePage *large = pageOf(MasterKind::LargeWorkTypes, workTypes);
    pageOf(MasterKind::MiddleWorkTypes, workTypes);
    // Both pages are created inside the splitter, then added in order so the large page sits on
    // the left.
    workTypes->addWidget(large);
    workTypes->addWidget(m_tablePages[MasterKind::MiddleWorkTypes]);
    // A change of the current large row refilters the middle page.
    connect(large, &MasterTablePage::currentRowChanged, this, &MastersWindow::showMiddleOfLarge);
    m_pages->addTab(workTypes, masterPageTitle(MasterPage::WorkTypes));
    // m_order is filled in the same order as addTab, so tab index i names m_order[i].
    m_order.push_back(MasterPage::WorkTypes);

    const std::pair<MasterPage, MasterKind> single[] = {
            {MasterPage::Materials, MasterKind::Materials},
            {MasterPage::Units, MasterKind::Units},
            {MasterPage::Customers, MasterKind::Customers},
            {MasterPage::Suppliers, MasterKind::Suppliers},
            {MasterPage::Staff, MasterKind::Staff},
            {MasterPage::Branches, MasterKind::Branches},
    };
    for (const auto &[page, kind] : single) {
        m_pages->addTab(pageOf(kind, m_pages), masterPageTitle(page));
        m_order.push_back(page);
    }
    m_composites = new CompositesPage(m_editor, m_pages);
    // The parts page is registered so it also gets files and can be found by kind.
    m_tablePages[MasterKind::Parts] = m_composites->partsPage();
    m_pages->addTab(m_composites, masterPageTitle(MasterPage::Composites));
    m_order.push_back(MasterPage::Composites);
    // The handler is connected after all tabs exist, so building the tabs reads no page.
    connect(m_pages, &QTabWidget::currentChanged, this, &MastersWindow::pageShown);
    resize(1280, 760);
}

QString MastersWindow::windowTitleText()
{
    return QStringLiteral("マスター登録");
}

void MastersWindow::setFiles(MasterFiles *files)
{
    for (const auto &[kind, page] : m_tablePages)
        page->setFiles(files);
}

MasterTablePage *MastersWindow::tablePage(MasterKind kind) const
{
    // at() throws for a kind that has no page.
    return m_tablePages.at(kind);
}

void MastersWindow::showPage(MasterPage page)
{
    for (int i = 0; i < int(m_order.size()); ++i)
        if (m_order[size_t(i)] == page) {
            // Setting the index a tab already has emits no currentChanged, so the page is reloaded
            // directly.
            if (m_pages->currentIndex() == i)
                pageShown(i);
            else
                m_pages->setCurrentIndex(i);
        }
}

void MastersWindow::pageShown(int index)
{
    // The tab widget reports -1 when it has no current tab.
    if (index < 0)
        return;
    // Every page is read when first shown; later visits read it again, since another
    // workstation may have changed the master meanwhile.
    switch (m_order[size_t(index)]) {
    case MasterPage::WorkTypes:
        tablePage(MasterKind::LargeWorkTypes)->reload();
        // The reload may keep the same current row and emit no row change, so the middle page is
        // refiltered explicitly.
        showMiddleOfLarge();
        return;
    case MasterPage::Materials:
        tablePage(MasterKind::Materials)->reload();
        return;
    case MasterPage::Units:
        tablePage(MasterKind::Units)->reload();
        return;
    case MasterPage::Customers:
        tablePage(MasterKind::Customers)->reload();
        return;
    case MasterPage::Suppliers:
        tablePage(MasterKind::Suppliers)->reload();
        return;
    case MasterPage::Staff:
        tablePage(MasterKind::Staff)->reload();
        return;
    case MasterPage::Branches:
        tablePage(MasterKind::Branches)->reload();
        return;
    case MasterPage::Composites:
        m_composites->reload();
        return;
    }
}

void MastersWindow::closeEvent(QCloseEvent *event)
{
    // A composite being edited is stored or dropped before the program ends.
    if (!m_composites->mayLeave()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MastersWindow::showMiddleOfLarge()
{
    MasterTablePage *large = tablePage(MasterKind::LargeWorkTypes);
    const MasterTable &table = large->model()->table();
    const int row = large->currentRow();
    std::vector<db::Value> parent{qint64(-1)}; // no large work type: no middle ones
    if (row >= 0)
        parent = {large->model()->record(row).value(table, QStringLiteral("BL_KUBUN"))};
    // setParentValues() also reloads the middle page.
    tablePage(MasterKind::MiddleWorkTypes)->setParentValues(parent);
}

} // namespace vela::masters
