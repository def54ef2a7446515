#pragma once

#include "app/manual.h"
#include "base/messages.h"
#include "masters/lookups.h"
#include "sheet/sheetcommands.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QProgressBar;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace vela::sheet {
class CoverPage;
class SheetPage;
class WorkingSheets;
} // namespace vela::sheet

namespace vela::tools {
class CalculatorWindow;
}

namespace vela::output {
class PrintActions;
class FileActions;
} // namespace vela::output

namespace vela::app {

class ManualWindow;
class MasterActions;
class PriceActions;
class RegisterActions;
class Session;

// TForm1: one estimate on four pages — the cover page (表題) and the summary (集計表),
// breakdown (内訳書) and detail (明細書) sheets. The extra pages exist with their tabs hidden;
// pages change through buttons. The row-editing commands sit on the second toolbar, whose
// buttons each page relabels, and in the edit menu (編集); they run on the page shown.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(Session &session, base::Messages &messages, QWidget *parent = nullptr);

    static QString applicationTitle();

    sheet::WorkingSheets &sheets() { return *m_sheets; }
    sheet::CoverPage *coverPage() const { return m_cover; }
    sheet::SheetPage *sheetPage(int level) const { return m_sheetPages[size_t(level - 1)]; }
    QTabWidget *pages() const { return m_pages; }
    RegisterActions &registerActions() { return *m_register; }
    output::PrintActions &printActions() { return *m_print; }
    output::FileActions &fileActions() { return *m_files; }
    PriceActions &priceActions() { return *m_prices; }

    int sheetFontSize() const { return m_sheetFontSize; }
    // The percentage this window and its dialogs are shown at; 100 = as designed.
    double scale() const { return m_scale; }
    bool faceToFace() const { return m_faceToFace; }
    // ヘルプ: the manual at `chapter`, in a window that belongs to `from` (this window, or a
    // dialog that blocks it).
    void openManual(ManualChapter chapter, QWidget &from);
    ManualWindow *manualWindow() const;

    // Set by operations that end the program themselves (after a restore, when handing over to
    // another program); closing then asks nothing.
    void setClosingItself(bool closing) { m_closingItself = closing; }

public slots:
    void bringToFront();
    // Ends the program as 終了 does but without the question, for a request from outside
    // (SIGTERM): the working set kept, the history copy and the close backup written; what
    // closing would tell goes to stderr, since no one may be there to read it.
    void closeOnRequest();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyStartSettings();
    void buildSheetPages();
    void buildToolBar();
    void buildEditBar();
    void buildEditMenu();
    void buildMasterMenu();
    void buildEstimateMenu();
    void importTransfer();
    void loadEstimate();
    void registerEstimate();
    void startNewEstimate();
    void openMaintenance();
    // 仕上積算表 / CAD取込: the working set handed to the takeoff converter, the window closed.
    void handOverToTakeoff();
    void buildPrinting();
    void showPage(int page);
    // Captions, hints and visibility of the edit buttons and menu entries for the page.
    void applyEditCommands(sheet::Page page);
    void runCommand(sheet::SheetCommand command);
    void runWindowCommand(sheet::WindowCommand command);
    void rebuildEstimate();
    // The grid of the sheet takes the focus on its cursor row, in the name column.
    void focusCursor(sheet::Level level);
    void cycleColumnView();
    void applyColumnView();
    // Scales the window to the screen's work area the first time it is shown, unless the user
    // has zoomed by hand.
    void fitToScreen();
    void zoom(bool in);
    // Sets this window's scale and gives it and its dialogs the font of that scale; the other
    // windows of the process keep theirs.
    void setScale(double scale);
    // The right edge of the cover page's layout on the screen, measured from the work area's
    // left while the cover page is shown: what a zoom step must keep on the screen.
    int measureLayoutRight();
    void stepFontSize(int steps);
    void applySheetFont();

    Session &m_session;
    base::Messages &m_messages;
    QTabWidget *m_pages;
    std::unique_ptr<masters::Lookups> m_lookups;
    sheet::WorkingSheets *m_sheets;
    tools::CalculatorWindow *m_calculator;
    sheet::CoverPage *m_cover = nullptr;
    // The main toolbar's buttons that only the cover page shows, and those only the sheets show.
    std::vector<QAction *> m_coverActions;
    std::vector<QAction *> m_sheetActions;
    QToolButton *m_fileOutButton = nullptr;
    std::array<sheet::SheetPage *, 3> m_sheetPages = {};
    QToolButton *m_viewButton = nullptr;
    struct EditSlot
    {
        QToolButton *button = nullptr;
        QAction *action = nullptr; // shows and hides the button on the toolbar
    };
    std::array<EditSlot, sheet::editButtonCount> m_editSlots = {};
    std::vector<std::pair<sheet::SheetCommand, QAction *>> m_menuActions;
    QProgressBar *m_progress = nullptr;
    RegisterActions *m_register = nullptr;
    output::PrintActions *m_print = nullptr;
    output::FileActions *m_files = nullptr;
    MasterActions *m_masterActions = nullptr;
    PriceActions *m_prices = nullptr;
    QPointer<ManualWindow> m_manual;
    // 過去単価 / 過去単価参照 and 最新単価 / 部材登録, by the page shown.
    QToolButton *m_pastPriceButton = nullptr;
    QToolButton *m_latestPriceButton = nullptr;
    int m_columnView = 2; // 0 estimate, 1 budget, 2 both
    double m_scale = 100;
    QFont m_designFont; // the font the layout was made for, at scale 100
    bool m_zoomedByHand = false;
    double m_layoutRightAt100 = 0; // the cover layout's right edge at scale 100
    bool m_fitted = false;
    bool m_fontFileWasMissing = false;
    int m_sheetFontSize = 0;
    bool m_faceToFace = false;
    bool m_closingItself = false;
    bool m_closeRequested = false;
    // The takeoff converter owns the working set now: closing writes nothing into it.
    bool m_handedOver = false;
};

} // namespace vela::app
