/*
 * Builds the main estimate window and routes every toolbar, edit-bar and menu command to the
 * objects that carry it out. The constructor first makes the tab pages, the two toolbars and the
 * status-bar progress bar. Then come the action objects (register, printing, file, master and
 * price actions), each built only after the widgets it takes by reference. WorkingSheets is the
 * shared state: its page() decides which sheet a command acts on, and its pageChanged signal
 * drives showPage, which swaps the edit buttons, price captions and menu enabling. Scale, sheet
 * font size and column view live in the window and are written to files in the program folder;
 * closing leaves the sheets, confirms the cover and lets closeWorkstation decide whether the
 * window really goes.
 */
#include "mainwindow.h"

#include "app/appsettings.h"
#include "app/maintenance.h"
#include "app/session.h"
#include "app/takeoffhandover.h"
#include "app/version.h"
#include "app/workstation.h"
#include "base/messages.h"
#include "base/usererror.h"
#include "maintenanceform.h"
#include "manualwindow.h"
#include "masteractions.h"
#include "priceactions.h"
#include "registeractions.h"

#include "output/printing/widgets/printactions.h"

#include "app/viewscale.h"

#include "db/dberror.h"

#include "sheet/widgets/coverpage.h"
#include "sheet/widgets/sheetpage.h"
#include "sheet/workingsheets.h"

#include "masters/widgets/taxratetable.h"

#include "output/exchange/widgets/fileactions.h"

#include "tools/widgets/calculatorwindow.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>

namespace vela::app {

QString MainWindow::applicationTitle()
{
    return productName() + u' ' + productVersion();
}

MainWindow::MainWindow(Session &session, base::Messages &messages, QWidget *parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_messages(messages)
    , m_pages(new QTabWidget(this))
    , m_lookups(std::make_unique<masters::Lookups>(session.estimate(), messages))
    , m_sheets(new sheet::WorkingSheets(session.local(), messages, tools::Clock::system(), this))
    , m_calculator(new tools::CalculatorWindow(this))
{
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(applicationTitle());
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    const QStringList captions = {QStringLiteral("表題"),
                                  QStringLiteral("集計表"),
                                  QStringLiteral("内訳書"),
                                  QStringLiteral("明細書")};
    // Ten pages are created, but only the first four have captions and are visible; captions.value
    // gives an empty string from index 4 on.
    for (int i = 1; i <= 10; ++i) {
        auto *page = new QWidget(m_pages);
        page->setObjectName(QStringLiteral("TabSheet%1").arg(i));
        m_pages->addTab(page, captions.value(i - 1));
        m_pages->setTabVisible(i - 1, i <= 4);
    }
    setCentralWidget(m_pages);
    // With the tab bar hidden, pages change only through WorkingSheets' pageChanged and showPage.
    m_pages->tabBar()->hide();
    m_pages->setCurrentIndex(0);
    m_sheets->setLookups(m_lookups.get());
    buildSheetPages();
    buildToolBar();
    buildEditBar();
    // RegisterActions takes m_cover and m_progress by reference, so it must follow buildSheetPages
    // and buildEditBar, which create them.
    m_register = new RegisterActions(session, messages, *m_sheets, *m_cover, *m_progress, *this);
    // buildPrinting calls into m_register, both in its registerFirst callback and through
    // setPrinting, so it has to come after it.
    buildPrinting();
    m_files = new output::FileActions(
            *m_sheets,
            *m_cover,
            messages,
            QFileInfo(session.settings().localDatabasePath()).absolutePath(),
            session.settings().programFolder,
            *this);
    // The grid export goes through m_files, which exists by the time any grid can be exported.
    m_register->setFileOutput([this](const QTableView &grid, const QString &name) {
        m_files->exportGrid(grid, name);
    });
    m_register->setHelp([this](QWidget &from) { openManual(ManualChapter::Register, from); });
    m_masterActions
            = new MasterActions(session, messages, *m_lookups, *m_sheets, *m_progress, *this);
    // The pickers and masters come from m_masterActions, so they are wired into the sheet views
    // and the cover only after it exists.
    for (sheet::SheetPage *page : m_sheetPages)
        page->view()->setPickers(&m_masterActions->materialPicker(),
                                 &m_masterActions->supplierPicker());
    m_cover->setMasters(&m_masterActions->masters());
    m_prices = new PriceActions(session, messages, *m_sheets, *m_cover, *this);
    buildEstimateMenu();
    buildEditMenu();
    buildMasterMenu();
    // The window starts on the cover page, so the cover's edit buttons are applied and the
    // sheet-only toolbar actions are hidden, in step with index 0 set above.
    applyEditCommands(sheet::Page::Cover);
    for (QAction *action : m_sheetActions)
        action->setVisible(false);
    // Captured before any scaling; setScale always starts from this font, so repeated zooms do not
    // pile up rounding.
    m_designFont = font();
    // The window takes the screen's whole work area, its frame included; the fit on first show
    // scales its contents to that area.
    setWindowState(windowState() | Qt::WindowMaximized);
    applyStartSettings();
    applySheetFont();
    // The face-to-face setting read just above forces the estimate-only view at start.
    if (m_faceToFace)
        m_columnView = 0;
    applyColumnView();
    m_cover->setWorkstationName(session.workstationName());
    m_cover->load();
    m_register->adoptOpenEstimate();
    m_cover->field(QStringLiteral("E_NEN01"))->setFocus();
}

void MainWindow::buildSheetPages()
{
    // Tab 0 holds the cover page; tabs 1..3 hold the sheet pages for levels 1..3, stored at index
    // level-1.
    auto *cover = m_pages->widget(0);
    auto *coverLayout = new QVBoxLayout(cover);
    coverLayout->setContentsMargins(0, 0, 0, 0);
    m_cover = new sheet::CoverPage(*m_sheets, cover);
    coverLayout->addWidget(m_cover);

    for (int level = 1; level <= 3; ++level) {
        QWidget *tab = m_pages->widget(level);
        auto *layout = new QVBoxLayout(tab);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *page = new sheet::SheetPage(*m_sheets, sheet::Level(level), *m_calculator, tab);
        layout->addWidget(page);
        m_sheetPages[size_t(level - 1)] = page;
        connect(page->view(),
                &sheet::SheetView::hintChanged,
                statusBar(),
                [this](const QString &hint) { statusBar()->showMessage(hint); });
        connect(page->view(), &sheet::SheetView::fontSizeWheeled, this, &MainWindow::stepFontSize);
        // Each sheet strip also follows the estimate totals whenever the cover recomputes them.
        connect(m_cover,
                &sheet::CoverPage::estimateTotalsChanged,
                page,
                &sheet::SheetPage::showEstimateTotals);
    }
    connect(m_sheets, &sheet::WorkingSheets::pageChanged, this, [this](sheet::Page page) {
        showPage(int(page));
    });
    // The estimate's totals in every strip are the summary sheet's: an edit there shows at once.
    connect(m_sheets, &sheet::WorkingSheets::sheetReloaded, this, [this](sheet::Level level) {
        if (level != sheet::Level::Summary)
            return;
        const sheet::Totals &totals = m_sheets->sheet(level).totals;
        for (sheet::SheetPage *page : m_sheetPages)
            page->showEstimateTotals(totals.estimate, totals.budget);
    });
}

void MainWindow::buildToolBar()
{
    auto *bar = addToolBar(QStringLiteral("ToolBar1"));
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    // The hand-over button takes its caption and hint from the CAD folders in the settings rather
    // than from the button table.
    const HandOverButton takeoff = app::handOverButton(m_session.settings().cadFolders);
    for (const sheet::ToolbarButton &t : sheet::mainToolbarButtons()) {
        auto *b = new QToolButton(bar);
        b->setObjectName(t.objectName);
        const bool handOver = t.command == sheet::WindowCommand::HandOverToTakeoff;
        b->setText(handOver ? takeoff.caption : t.caption);
        b->setToolTip(handOver ? takeoff.hint : t.hint);
        QAction *action = bar->addWidget(b);
        // Buttons marked for the cover or for the sheets are collected so that showPage can show
        // only those for the current page; others stay visible on both.
        if (t.shownOn == sheet::ShownOn::Cover)
            m_coverActions.push_back(action);
        else if (t.shownOn == sheet::ShownOn::Sheets)
            m_sheetActions.push_back(action);
        if (!t.command) {
            // The toolbar enables a button again with its action when the page shows it: the
            // action itself is disabled.
            b->setEnabled(false);
            action->setEnabled(false);
            continue;
        }
        // The command is copied into the lambda, so the click does not depend on the button table
        // staying alive.
        connect(b, &QToolButton::clicked, this, [this, command = *t.command] {
            runWindowCommand(command);
        });
    }
    // Looked up by object name among the buttons just made; showPage and applyColumnView use these
    // pointers directly, so the table must hold buttons of these names.
    m_pastPriceButton = bar->findChild<QToolButton *>(QStringLiteral("SB_KAKO"));
    m_latestPriceButton = bar->findChild<QToolButton *>(QStringLiteral("SB_SAISIN"));
    m_viewButton = bar->findChild<QToolButton *>(QStringLiteral("SB_VIEW"));
    // Its hint names the sheet shown (showPage).
    m_fileOutButton = bar->findChild<QToolButton *>(QStringLiteral("SB_FILE_OUT"));
}

void MainWindow::runWindowCommand(sheet::WindowCommand command)
{
    using sheet::WindowCommand;
    const sheet::Page page = m_sheets->page();
    // The sheet shown, for the commands that act on one.
    const auto level = sheet::Level(std::max(int(page), 1));
    switch (command) {
    case WindowCommand::LoadEstimate:
        loadEstimate();
        break;
    case WindowCommand::RegisterEstimate:
        registerEstimate();
        break;
    case WindowCommand::NewEstimate:
        startNewEstimate();
        break;
    case WindowCommand::ShowSummary:
        m_sheets->showSummary();
        break;
    case WindowCommand::PastPrices:
        // On the cover the past-price button refreshes prices from the estimate; on a sheet it
        // looks up past prices for the current row and then puts the cursor back.
        if (page == sheet::Page::Cover) {
            m_prices->refreshFromEstimate();
            break;
        }
        m_prices->referPastPrices(level, m_sheets->currentRow(level));
        focusCursor(level);
        break;
    case WindowCommand::LatestPrices:
        // On a sheet this runs RegisterMaterial through runCommand, so it still passes that
        // command's offeredOn check.
        if (page == sheet::Page::Cover)
            m_prices->refreshFromMaster();
        else
            runCommand(sheet::SheetCommand::RegisterMaterial);
        break;
    case WindowCommand::CycleColumnView:
        cycleColumnView();
        break;
    case WindowCommand::FaceToFace:
        m_faceToFace = !m_faceToFace;
        // Entering face-to-face forces view 0 (estimate); leaving it returns to view 2 (both).
        m_columnView = m_faceToFace ? 0 : 2;
        applyColumnView();
        break;
    case WindowCommand::ZoomIn:
    case WindowCommand::ZoomOut:
        zoom(command == WindowCommand::ZoomIn);
        break;
    case WindowCommand::PrintOrders:
        m_print->startOrderPrint();
        break;
    case WindowCommand::PrintEstimate:
        m_print->printEstimate();
        break;
    case WindowCommand::OpenManual:
        // The chapter follows the tab on show: the cover chapter for tab 0, the sheets chapter for
        // the others.
        openManual(m_pages->currentIndex() == 0 ? ManualChapter::Cover : ManualChapter::Sheets,
                   *this);
        break;
    case WindowCommand::OpenMaintenance:
        openMaintenance();
        break;
    case WindowCommand::ExportSheet:
        m_files->exportSheet(level, *sheetPage(int(level))->view());
        break;
    case WindowCommand::ExportWorkbook:
        m_files->exportExcel();
        break;
    case WindowCommand::ReadFile:
        m_files->readFile(level, m_sheets->currentRow(level));
        focusCursor(level);
        break;
    case WindowCommand::ImportMit:
        m_files->importMit();
        break;
    case WindowCommand::HandOverToTakeoff:
        handOverToTakeoff();
        break;
    case WindowCommand::CustomerMaster:
        m_masterActions->startMasterProgram(masters::MasterProgram::Customers);
        break;
    case WindowCommand::SupplierMaster:
        m_masterActions->startMasterProgram(masters::MasterProgram::Suppliers);
        break;
    case WindowCommand::WorkTypeAndMaterialMaster:
        m_masterActions->startMasterProgram(masters::MasterProgram::WorkTypesAndMaterials);
        break;
    case WindowCommand::Close:
        close();
        break;
    }
}

void MainWindow::importTransfer()
{
    // transferOut stores the view button's caption in the file; here that caption is mapped back
    // to the view it was saved from.
    const auto caption = m_files->transferIn();
    // The file names the view it was saved in by the caption of the view switch.
    static const QStringList nextCaption
            = {QStringLiteral("→実行"), QStringLiteral("→見実"), QStringLiteral("→見積")};
    // The caption's index in this list is the view index, the same list applyColumnView uses; a
    // caption that is absent or not listed leaves the view as it is.
    if (caption && nextCaption.contains(*caption)) {
        m_columnView = int(nextCaption.indexOf(*caption));
        applyColumnView();
    }
}

void MainWindow::loadEstimate()
{
    m_register->loadFromList();
}

void MainWindow::registerEstimate()
{
    m_register->registerEstimate();
}

void MainWindow::startNewEstimate()
{
    m_register->startNew();
}

void MainWindow::openMaintenance()
{
    // Maintenance runs only where the settings hold the Estimate database; on any other machine
    // the user is told and nothing changes.
    if (!holdsEstimateDatabase(m_session.settings())) {
        m_messages.notice(QStringLiteral("データーメンテナンスはサーバーで実行してください。"));
        return;
    }
    // A restore refuses while anyone is attached, this window included; its connections
    // come back with their next use.
    m_session.disconnect();
    MaintenanceForm form(m_session.settings(), m_messages, tools::Clock::system(), this);
    form.exec();
    // After a restore the window is marked as closing itself and closed, and that flag reaches
    // closeWorkstation in closeEvent.
    if (form.restoreDone()) {
        // the next start connects to the restored database
        setClosingItself(true);
        close();
        return;
    }
    // Otherwise the window comes back to the front with the cursor on the cover's first field, as
    // at start.
    activateWindow();
    m_cover->field(QStringLiteral("E_NEN01"))->setFocus();
}

void MainWindow::handOverToTakeoff()
{
    // A working set that another program replaced is reloaded first, so the question and the write
    // below concern what is really there.
    m_sheets->reloadIfReplaced();
    // Stops if the user says no or if workProtected refuses; in both cases nothing has been
    // written or closed yet.
    if (!m_messages.ask(handOverQuestion()) || !m_register->workProtected())
        return;
    // Everything the window keeps is written now: the converter replaces the working set,
    // which the user has chosen to give up to it.
    if (m_sheets->leaveSheets())
        m_cover->confirm();
    // The watch is closed and the session disconnected before the converter starts, so that
    // nothing of this window still holds the working set.
    m_sheets->watch().close();
    m_session.disconnect();
    try {
        app::handOverToTakeoff(m_session.settings(), QCoreApplication::applicationFilePath());
    } catch (const base::UserError &e) {
        // The window stays, holding the working set again; its connections come back with
        // their next use.
        m_messages.notice(e.message());
        // The watch reopens on the working set that is now unregistered, so the window goes on
        // editing it.
        m_sheets->watch().open(m_sheets->watch().unregistered());
        return;
    }
    // m_handedOver makes closeEvent skip the reload and the leaving of sheets, so nothing is
    // written over the converter's result.
    m_handedOver = true;
    setClosingItself(true);
    close();
}

void MainWindow::buildPrinting()
{
    m_print = new output::PrintActions({.work = m_session.local(),
                                        .estimate = m_session.estimate(),
                                        .messages = m_messages,
                                        .sheets = *m_sheets,
                                        .cover = *m_cover,
                                        .progress = *m_progress,
                                        .window = *this,
                                        .programFolder = m_session.settings().programFolder,
                                        .sharedFolder = m_session.settings().programPath,
                                        .registerFirst = [this]() -> std::optional<qint64> {
                                            // Printing can ask for a registration first; the
                                            // argument true is passed on, and a failed
                                            // registration gives nullopt so the print can stop.
                                            if (!m_register->registerEstimate(true).succeeded)
                                                return std::nullopt;
                                            const auto shown = m_cover->header();
                                            // The number comes from the cover's header after
                                            // registering; a missing header or number also gives
                                            // nullopt.
                                            return shown ? shown->estimateNo : std::nullopt;
                                        }});
    // Each registration is passed on to the print actions as well.
    connect(m_register,
            &RegisterActions::registered,
            m_print,
            &output::PrintActions::noteRegistered);
    m_register->setPrinting(m_print);
}

void MainWindow::buildEstimateMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("見積"));
    menu->setObjectName(QStringLiteral("MN_MITU"));
    menu->setToolTipsVisible(true);
    // The helper wires a member function to the action and returns the action, so a shortcut can
    // be chained onto the call.
    const auto entry = [&](const QString &name,
                           const QString &caption,
                           const QString &hint,
                           void (MainWindow::*run)()) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        connect(action, &QAction::triggered, this, run);
        return action;
    };
    entry(QStringLiteral("MN_YOBIDASI"),
          QStringLiteral("見積呼出"),
          QStringLiteral("見積一覧表から見積を呼び出します。（Ctrl+O）"),
          &MainWindow::loadEstimate)
            ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    entry(QStringLiteral("MN_TOUROKU"),
          QStringLiteral("見積登録"),
          QStringLiteral("編集中の見積を登録します。（Ctrl+S）"),
          &MainWindow::registerEstimate)
            ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    entry(QStringLiteral("MN_SINKI"),
          QStringLiteral("新規作成"),
          QStringLiteral("編集中の見積を消して新規入力状態にします。"),
          &MainWindow::startNewEstimate);
    menu->addSeparator();
    QAction *print = menu->addAction(QStringLiteral("印刷 &P"));
    print->setObjectName(QStringLiteral("MN_PRINT"));
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    print->setStatusTip(QStringLiteral("見積書・実行予算書を印刷します。（Ctrl+P）"));
    // Print, transfer and Excel call into other objects, so they connect through lambdas instead
    // of the helper.
    connect(print, &QAction::triggered, this, [this] { m_print->printEstimate(); });
    QAction *transfer = menu->addAction(QStringLiteral("見積転送"));
    transfer->setObjectName(QStringLiteral("MN_TENSOU"));
    const QString transferHint
            = QStringLiteral("編集中の見積を他のPCで開けるようにファイルに保存します。");
    transfer->setToolTip(transferHint);
    transfer->setStatusTip(transferHint);
    connect(transfer, &QAction::triggered, this, [this] {
        // The view button's current caption goes into the transfer file; importTransfer reads it
        // back to restore the view.
        m_files->transferOut(m_viewButton->text());
    });
    entry(QStringLiteral("MN_TORIKOMI"),
          QStringLiteral("見積取込"),
          QStringLiteral("見積転送で保存したファイルを開きます。"),
          &MainWindow::importTransfer);
    entry(QStringLiteral("MN_CAD"),
          handOverMenuCaption(),
          handOverMenuHint(),
          &MainWindow::handOverToTakeoff);
    QAction *excel = menu->addAction(QStringLiteral("Excel出力"));
    excel->setObjectName(QStringLiteral("MN_EXCEL"));
    const QString excelHint = QStringLiteral("見積全体をExcelファイルに出力します。");
    excel->setToolTip(excelHint);
    excel->setStatusTip(excelHint);
    connect(excel, &QAction::triggered, this, [this] { m_files->exportExcel(); });
}

void MainWindow::buildMasterMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("マスター"));
    menu->setObjectName(QStringLiteral("MN_MASTER"));
    menu->setToolTipsVisible(true);
    // Here the helper takes any callable, so both program launchers and plain lambdas fit.
    const auto entry = [&](const QString &name, const QString &caption, auto run) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, run);
    };
    // Builds a slot bound to one master program, which keeps each menu entry to a single line.
    const auto program = [this](masters::MasterProgram which) {
        return [this, which] {
            m_masterActions->startMasterProgram(which);
        };
    };
    entry(QStringLiteral("MN_BUZAI"),
          QStringLiteral("部材マスター"),
          program(masters::MasterProgram::Materials));
    entry(QStringLiteral("MN_KOKYAKU"),
          QStringLiteral("顧客マスター"),
          program(masters::MasterProgram::Customers));
    entry(QStringLiteral("MN_SIIRE"),
          QStringLiteral("仕入先マスター"),
          program(masters::MasterProgram::Suppliers));
    entry(QStringLiteral("MN_SYAIN"),
          QStringLiteral("社員マスター"),
          program(masters::MasterProgram::Staff));
    entry(QStringLiteral("MN_FUKUGOU"),
          QStringLiteral("複合部材マスター"),
          program(masters::MasterProgram::Composites));
    menu->addSeparator();
    entry(QStringLiteral("MN_SITEN"), QStringLiteral("本支店マスター登録"), [this] {
        m_masterActions->openBranches();
    });
    entry(QStringLiteral("MN_ZIP"), QStringLiteral("郵便番号辞書"), [this] {
        m_masterActions->openPostalCodes();
    });
    QAction *taxRates = menu->addAction(QStringLiteral("税率マスター"));
    taxRates->setObjectName(QStringLiteral("MN_TAX_RATE"));
    const QString hint = QStringLiteral("消費税率が変わった際に税率を登録します。");
    taxRates->setToolTip(hint);
    taxRates->setStatusTip(hint);
    connect(taxRates, &QAction::triggered, this, [this] {
        // A new modal table is built for each use and discarded when exec returns.
        masters::TaxRateTable table(*m_lookups, tools::Clock::system(), this);
        table.exec();
    });
}

void MainWindow::buildEditBar()
{
    // The break puts the edit bar on its own row beneath the main toolbar.
    addToolBarBreak();
    auto *bar = addToolBar(QStringLiteral("ToolBar2"));
    bar->setObjectName(QStringLiteral("ToolBar2"));
    bar->setMovable(false);
    for (int i = 0; i < sheet::editButtonCount; ++i) {
        auto *b = new QToolButton(bar);
        // The number is padded to two digits: i = 0 gives SB_EDIT01 and i = 9 gives SB_EDIT10.
        b->setObjectName(QStringLiteral("SB_EDIT%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        m_editSlots[size_t(i)] = {b, bar->addWidget(b)};
        // The slot's command is looked up from the page shown at click time, so the buttons need
        // no rewiring when the page changes; a slot empty on that page does nothing.
        connect(b, &QToolButton::clicked, this, [this, i] {
            if (const auto shown = sheet::editButtons(m_sheets->page())[size_t(i)])
                runCommand(shown->command);
        });
    }
    // The shared progress bar lives in the status bar and stays hidden until a long step shows it.
    m_progress = new QProgressBar(statusBar());
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setMaximumWidth(240);
    m_progress->hide();
    statusBar()->addPermanentWidget(m_progress);
}

void MainWindow::buildEditMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("編集"));
    menu->setObjectName(QStringLiteral("MN_EDIT"));
    menu->setToolTipsVisible(true);
    for (const auto &entry : sheet::editMenuEntries()) {
        // An empty entry in the menu table stands for a separator.
        if (!entry) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(entry->caption);
        action->setObjectName(entry->objectName);
        // Shortcuts are read as portable text, such as Ctrl+X, the same on every platform.
        action->setShortcut(QKeySequence(entry->shortcut, QKeySequence::PortableText));
        const QString hint = entry->hint;
        if (!hint.isEmpty()) {
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
        const sheet::SheetCommand command = entry->command;
        connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
        // Each command's action is kept so that applyEditCommands can enable it per page.
        m_menuActions.emplace_back(command, action);
    }
}

void MainWindow::applyEditCommands(sheet::Page page)
{
    // editButtons(page) is indexed in step with m_editSlots; slot i shows entry i or is hidden
    // when that entry is empty.
    const auto buttons = sheet::editButtons(page);
    for (size_t i = 0; i < buttons.size(); ++i) {
        const EditSlot &slot = m_editSlots[i];
        // A toolbar shows and hides its widgets through their actions.
        slot.action->setVisible(buttons[i].has_value());
        if (!buttons[i])
            continue;
        const QString hint = buttons[i]->hint;
        slot.button->setText(buttons[i]->caption);
        slot.button->setToolTip(hint);
        slot.button->setStatusTip(hint);
        // Enabled again explicitly, since any slot may have been turned off while another page was
        // shown.
        slot.button->setEnabled(true);
    }
    for (const auto &[command, action] : m_menuActions)
        action->setEnabled(sheet::offeredOn(command, page));
}

void MainWindow::runCommand(sheet::SheetCommand command)
{
    using sheet::SheetCommand;
    const sheet::Page page = m_sheets->page();
    // Checked again here because edit-bar clicks and LatestPrices arrive without passing through a
    // menu action's enabled state.
    if (!sheet::offeredOn(command, page))
        return;
    // The sheet shown; the commands offered on the cover page do not use it.
    const auto level = sheet::Level(std::max(int(page), 1));
    sheet::SheetView *grid = sheetPage(int(level))->view();
    const int row = m_sheets->currentRow(level);
    switch (command) {
    case SheetCommand::InsertRow:
        m_sheets->insertRow(level, row);
        break;
    case SheetCommand::CopyPreviousRow:
        m_sheets->copyPreviousRow(level, row);
        break;
    case SheetCommand::DeleteRows:
        // Delete and cut clear the row marks they used; copy keeps them.
        m_sheets->deleteRows(level, row, grid->markedRows());
        grid->clearMarks();
        break;
    case SheetCommand::CutRows:
        m_sheets->cutRows(level, row, grid->markedRows());
        grid->clearMarks();
        break;
    case SheetCommand::CopyRows:
        m_sheets->copyRows(level, row, grid->markedRows());
        break;
    case SheetCommand::PasteRows:
        m_sheets->pasteRows(level, row);
        break;
    case SheetCommand::InsertSubtotal:
        m_sheets->insertSubtotal(level, row);
        break;
    case SheetCommand::MarkAllRows:
        grid->markAllRows();
        break;
    case SheetCommand::MergeDuplicateKeys:
        m_sheets->mergeDuplicateKeys(level);
        break;
    case SheetCommand::MergeSheetMaterialsByRemark:
        m_sheets->mergeMaterials(sheet::MergeRemarks::AsKey, level);
        break;
    case SheetCommand::MergeSheetMaterials:
        m_sheets->mergeMaterials(sheet::MergeRemarks::Collected, level);
        break;
    case SheetCommand::MergeEstimateMaterialsByRemark:
        // nullopt as the level merges across the whole estimate instead of a single sheet.
        m_sheets->mergeMaterials(sheet::MergeRemarks::AsKey, std::nullopt);
        break;
    case SheetCommand::MergeEstimateMaterials:
        m_sheets->mergeMaterials(sheet::MergeRemarks::Collected, std::nullopt);
        break;
    case SheetCommand::ReferenceEstimate:
        m_register->pasteFromEstimate(level, row);
        break;
    case SheetCommand::RestoreLines:
        m_register->restore();
        break;
    case SheetCommand::RegisterAsNew:
        m_register->registerAsNew();
        break;
    case SheetCommand::SwapMaterial:
        m_masterActions->swapMaterial(level, row);
        break;
    case SheetCommand::RegisterMaterial:
        m_masterActions->registerMaterial(level, row);
        break;
    case SheetCommand::TransferMaterials:
        m_masterActions->transferMaterials(level);
        break;
    case SheetCommand::InsertComposite:
        m_masterActions->insertComposite(level, row);
        break;
    case SheetCommand::RegisterFactors:
        m_masterActions->registerFactors(level, row);
        break;
    case SheetCommand::ChangeMarkupRates:
        m_prices->changeMarkup();
        break;
    case SheetCommand::DeleteZeroQuantityRows:
        m_sheets->deleteZeroQuantityRows(level);
        break;
    case SheetCommand::ClearConfirmDates:
        m_sheets->clearConfirmDates();
        break;
    case SheetCommand::ClearChangeDates:
        m_sheets->clearChangeDates();
        break;
    case SheetCommand::Rebuild:
        rebuildEstimate();
        break;
    }
    // After a command on a sheet the cursor goes back into that sheet's grid; on the cover the
    // focus is left alone.
    if (page != sheet::Page::Cover)
        focusCursor(level);
}

void MainWindow::rebuildEstimate()
{
    // Range 0..0 shows Qt's busy indicator until the first callback reports the real total.
    m_progress->setRange(0, 0);
    m_progress->show();
    m_sheets->rebuild([this](int done, int total) {
        m_progress->setRange(0, total);
        m_progress->setValue(done);
        // The rebuild holds one transaction; the window only repaints meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    m_progress->hide();
}

void MainWindow::showPage(int page)
{
    // The tab index and the page value are the same number: 0 is the cover and 1..3 are the
    // sheets.
    m_pages->setCurrentIndex(page);
    applyEditCommands(sheet::Page(page));
    for (QAction *action : m_coverActions)
        action->setVisible(page == 0);
    for (QAction *action : m_sheetActions)
        action->setVisible(page != 0);
    // The past and latest price buttons change caption and hint per page, which matches their
    // different actions in runWindowCommand.
    for (const auto &[b, price] :
         {std::pair{m_pastPriceButton, sheet::pastPriceButton(sheet::Page(page))},
          std::pair{m_latestPriceButton, sheet::latestPriceButton(sheet::Page(page))}}) {
        b->setText(price.caption);
        b->setToolTip(price.hint);
        b->setStatusTip(price.hint);
    }
    static const QStringList fileOutHints
            = {QStringLiteral("集計表をＣＳＶファイルに出力します。"),
               QStringLiteral("表示中の内訳書をＣＳＶファイルに出力します。"),
               QStringLiteral("表示中の明細書をＣＳＶファイルに出力します。")};
    // Only the sheet pages 1..3 have a file-out hint; on the cover the previous hint stays.
    if (page >= 1 && page <= 3)
        m_fileOutButton->setToolTip(fileOutHints[page - 1]);
    if (page == 0)
        m_cover->refreshTotals();
    if (page >= 1 && page <= 3) {
        m_sheetPages[size_t(page - 1)]->showTotals();
        focusCursor(sheet::Level(page));
    }
}

void MainWindow::focusCursor(sheet::Level level)
{
    sheet::SheetView *grid = sheetPage(int(level))->view();
    grid->setFocus();
    // A negative current row is clamped to 0, and the cursor lands on the NAME01 column of that
    // row.
    grid->focusCell(std::max(m_sheets->currentRow(level), 0), QStringLiteral("NAME01"));
}

void MainWindow::cycleColumnView()
{
    // The caption names the view the next press switches to; the face-to-face view keeps
    // to the estimate.
    if (m_faceToFace)
        return;
    // Cycles 0 → 1 → 2 → 0: estimate, budget, both.
    m_columnView = (m_columnView + 1) % 3;
    applyColumnView();
}

void MainWindow::applyColumnView()
{
    static const QStringList nextCaption
            = {QStringLiteral("→実行"), QStringLiteral("→見実"), QStringLiteral("→見積")};
    // 0 is the estimate view, 1 the budget view and anything else both.
    const auto view = m_columnView == 0   ? sheet::ColumnView::Estimate
                      : m_columnView == 1 ? sheet::ColumnView::Budget
                                          : sheet::ColumnView::Both;
    for (sheet::SheetPage *page : m_sheetPages) {
        page->view()->setColumnView(view);
        page->setCostsShown(!m_faceToFace);
    }
    // The customer sitting opposite sees no budget, cost or profit anywhere.
    m_cover->setCostsShown(!m_faceToFace);
    // The caption names the next view, not the current one; the button is disabled in face-to-face
    // mode so that mode cannot be left through it.
    m_viewButton->setText(nextCaption[m_columnView]);
    m_viewButton->setEnabled(!m_faceToFace);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The fit runs on the first show only; later shows keep whatever scale the user set.
    if (!m_fitted) {
        m_fitted = true;
        fitToScreen();
    }
}

void MainWindow::fitToScreen()
{
    const QScreen *screen = this->screen();
    // Without a screen nothing can be measured; once the user has zoomed, that scale is kept.
    if (!screen || m_zoomedByHand)
        return;
    // The layout was made for the cover page with half a text field of room to the right of
    // its widest column; the sheets scroll within whatever width that gives them.
    const QWidget *reference = m_cover->field(QStringLiteral("E_MEMO26"));
    const QSize hint = sizeHint();
    FirstShowGeometry geometry;
    // The width needed is the larger of the window's size hint and the cover's right edge plus
    // half of that field's width.
    geometry.base = QSizeF(std::max(hint.width(), measureLayoutRight() + reference->width() / 2),
                           hint.height());
    geometry.workArea = screen->availableGeometry().size();
    geometry.dotsPerInch = screen->logicalDotsPerInch();
    const FirstShowFit fit = fitOnFirstShow(geometry);
    // Only when no font-size file existed at start does a capped fit lower the sheet font and
    // write it; a size the user saved is never overridden here.
    if (fit.capped && m_fontFileWasMissing) {
        m_sheetFontSize = cappedSheetFontSize;
        applySheetFont();
        try {
            writeFontSize(m_session.settings().programFolder, m_sheetFontSize);
        } catch (const ConfigError &) {
            // a read-only program folder keeps the size for this run only
        }
    }
    setScale(fit.scale);
    // Margins and frames do not scale with the font: on a small screen a tenth more comes off
    // until the cover's layout is on the screen, down to half size.
    while (measureLayoutRight() > geometry.workArea.width() && m_scale * 0.9 >= 50)
        setScale(m_scale * 0.9);
    // The layout's right edge normalised to scale 100, which zoom uses: 900 pixels at scale 90 is
    // stored as 1000.
    m_layoutRightAt100 = measureLayoutRight() * 100 / m_scale;
}

void MainWindow::setScale(double scale)
{
    m_scale = scale;
    QFont f = m_designFont;
    // Example: a 9-point design font at scale 120 becomes 10.8 points.
    f.setPointSizeF(m_designFont.pointSizeF() * scale / 100);
    setFont(f);
    // Child widgets that are windows of their own are also given the font, so dialogs owned by
    // this window follow the scale.
    for (QWidget *child : findChildren<QWidget *>())
        if (child->isWindow())
            child->setFont(f);
}

int MainWindow::measureLayoutRight()
{
    // Fields resized by a new font ask for a new layout through posted events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QScreen *screen = this->screen();
    // Measured from the left of the work area, so a window moved sideways still compares correctly
    // with the work area's width.
    const int offset = screen ? geometry().x() - screen->availableGeometry().x() : 0;
    return offset + m_pages->mapTo(this, QPoint()).x() + m_cover->sizeHint().width();
}

void MainWindow::zoom(bool in)
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    // The window keeps the work area; what grows and shrinks is the layout inside it, in
    // proportion to the scale (the cover page may be hidden, and then it is not laid out).
    const int right = int(m_layoutRightAt100 * m_scale / 100);
    const WindowGeometry geometry{right, right, screen->availableGeometry().width()};
    const ZoomStep step = in ? zoomIn(geometry) : zoomOut(geometry);
    if (!step.message.isEmpty())
        m_messages.notice(step.message);
    // When the zoom step is refused, scale and font stay as they were; its message has already
    // been shown.
    if (!step.kept())
        return;
    m_zoomedByHand = true;
    setScale(m_scale * step.factor);
    // The sheet font follows the zoom with rounding, and never drops below the minimum: 10 × 1.1 +
    // 0.5 = 11.5, which becomes 11.
    m_sheetFontSize = std::max(minSheetFontSize, int(m_sheetFontSize * step.factor + 0.5));
    applySheetFont();
    try {
        // Saved rounded to two decimals, so 91.256 is written as 91.26; if writing fails the user
        // is told and the new scale still applies for this run.
        writeScaleFactor(m_session.settings().programFolder, std::round(m_scale * 100) / 100);
    } catch (const ConfigError &e) {
        m_messages.notice(e.message());
    }
}

void MainWindow::stepFontSize(int steps)
{
    // Each unit is one step up or down of the stepped size, so a value of -2 takes two steps down.
    for (int i = 0; i < std::abs(steps); ++i)
        m_sheetFontSize = steppedSheetFontSize(m_sheetFontSize,
                                               steps > 0 ? WheelTurn::Up : WheelTurn::Down);
    applySheetFont();
    try {
        writeFontSize(m_session.settings().programFolder, m_sheetFontSize);
    } catch (const ConfigError &e) {
        m_messages.notice(e.message());
    }
}

void MainWindow::applySheetFont()
{
    for (sheet::SheetPage *page : m_sheetPages)
        page->view()->setSheetFont(std::max(m_sheetFontSize, minSheetFontSize));
    // The register's grids copy the font of the first sheet's grid, so they match what the sheets
    // show.
    m_register->setGridFont(m_sheetPages[0]->view()->font());
}

void MainWindow::applyStartSettings()
{
    const QString folder = m_session.settings().programFolder;
    if (const auto size = readFontSize(folder)) {
        m_sheetFontSize = *size;
    } else {
        // A missing file is noted so that the first-show fit may lower the size; the window's own
        // point size is used and written as the starting value.
        m_fontFileWasMissing = true;
        m_sheetFontSize = font().pointSize();
        try {
            writeFontSize(folder, m_sheetFontSize);
        } catch (const ConfigError &) {
            // a read-only program folder keeps the default size
        }
    }
    m_faceToFace = faceToFaceMode(folder);
}

ManualWindow *MainWindow::manualWindow() const
{
    return m_manual;
}

void MainWindow::openManual(ManualChapter chapter, QWidget &from)
{
    const std::optional<QString> manual = findManual(m_session.settings().programFolder);
    if (!manual) {
        m_messages.notice(QStringLiteral("マニュアル %1 が見つかりません。\n%2")
                                  .arg(manualFileName(), m_session.settings().programFolder));
        return;
    }
    // A window of the dialog that asked, so that the dialog's modality does not block it.
    QWidget *owner = from.window();
    // The manual window is owned by the window that asked, so it is made again whenever the asking
    // window changes, and the old one is deleted.
    if (!m_manual || m_manual->parentWidget() != owner) {
        delete m_manual;
        m_manual = new ManualWindow(owner);
    }
    // The chapter is looked up by its title in the manual that was found.
    if (!m_manual->showChapter(*manual, manualChapterTitle(chapter)))
        m_messages.notice(QStringLiteral("マニュアル %1 を開けません。").arg(*manual));
}

void MainWindow::bringToFront()
{
    // showNormal brings back a minimized or maximized window before it is raised and activated.
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::closeOnRequest()
{
    // The flag makes closeEvent use unattended messages, so no question holds up a close that was
    // asked for from outside.
    m_closeRequested = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        QPoint at = pos();
        // The position is kept within the primary screen's work area: a frame past the right edge
        // moves left until it ends there, but never to the left of x = 0.
        if (frameGeometry().right() > area.right())
            at.setX(std::max(0, area.right() - frameGeometry().width()));
        if (at.x() < 0)
            at.setX(0);
        move(at);
    }
    // Leaving the sheets confirms each of them into its parent, and the cover page is kept in
    // the working header, so the next start shows both again, whatever closing asks; a working
    // set another program replaced is shown first, so that nothing of the old one is written.
    if (!m_handedOver)
        m_sheets->reloadIfReplaced();
    // Skipped after a hand-over, since the converter now owns the working set.
    if (!m_handedOver && m_sheets->leaveSheets())
        m_cover->confirm();
    UnattendedMessages unattended;
    // The open estimate is closed only if closeWorkstation calls back; the callback gives it the
    // chance to do so at the right moment.
    const CloseOutcome outcome = closeWorkstation(m_session,
                                                  m_closeRequested ? unattended : m_messages,
                                                  m_sheetFontSize,
                                                  m_closingItself,
                                                  QDateTime::currentDateTime(),
                                                  [this] { m_register->closeEstimate(); });
    // When the close is refused, the cover page is shown and the event ignored, so the window
    // stays open.
    if (outcome == CloseOutcome::Stayed) {
        m_sheets->showCover();
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace vela::app
