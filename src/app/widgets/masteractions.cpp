/*
 * Carries the main window's master commands to the master data. Most actions read the line at a
 * sheet level and row from the working sheets, open one of the dialogs built in the constructor,
 * and hand what the dialog returns back to the working sheets or to the masters object. Every
 * dialog shares the one masters object owned here, which is made from the session's estimate.
 * Swapping and inserting stop before any dialog when there is no line, the line is a subtotal, or
 * the sheet is read-only. The bulk transfer disables the window and drives the shared progress bar
 * while the masters object works through the rows.
 */
#include "masteractions.h"

#include "app/session.h"

#include "masters/widgets/branchregistration.h"
#include "masters/widgets/compositepicker.h"
#include "masters/widgets/compositeregistrationdialog.h"
#include "masters/widgets/materialpicker.h"
#include "masters/widgets/materialregistrationdialog.h"
#include "masters/widgets/materialtransferdialog.h"
#include "masters/widgets/postalcodedictionary.h"
#include "masters/widgets/supplierpicker.h"

#include "sheet/composites.h"
#include "sheet/materialpicks.h"
#include "sheet/workingsheets.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProgressBar>
#include <QWidget>

namespace vela::app {

// The dialogs take *m_masters, so m_masters must stay declared before them in the class: members
// are built in declaration order, not in the order of this list. The dialogs are children of the
// window, so the window deletes them, not this object.
MasterActions::MasterActions(Session &session,
                             base::Messages &messages,
                             masters::Lookups &lookups,
                             sheet::WorkingSheets &sheets,
                             QProgressBar &progress,
                             QWidget &window)
    : QObject(&window)
    , m_session(session)
    , m_messages(messages)
    , m_lookups(lookups)
    , m_sheets(sheets)
    , m_progress(progress)
    , m_window(window)
    , m_masters(std::make_unique<masters::Masters>(session.estimate(), messages))
    , m_materialPicker(new masters::MaterialPicker(*m_masters, lookups, &window))
    , m_supplierPicker(new masters::SupplierPicker(*m_masters, &window))
    , m_registration(new masters::MaterialRegistrationDialog(*m_masters, lookups, &window))
    , m_transfer(new masters::MaterialTransferDialog(*m_masters, &window))
    , m_branches(new masters::BranchRegistration(*m_masters, &window))
    , m_postalCodes(new masters::PostalCodeDictionary(*m_masters, &window))
    , m_compositePicker(new masters::CompositePicker(*m_masters, &window))
    , m_compositeRegistration(new masters::CompositeRegistrationDialog(*m_masters, &window))
{}

// Only m_masters is released here; the raw dialog pointers belong to the window as Qt children.
MasterActions::~MasterActions() = default;

void MasterActions::swapMaterial(sheet::Level level, int row)
{
    const sheet::Line *line = m_sheets.line(level, row);
    // No line at the row, a subtotal line or a read-only sheet leaves nothing to swap, and the
    // picker never opens.
    if (!line || line->isSubtotal() || m_sheets.sheetReadOnly(level))
        return;
    // An absent value opens the picker with 0 in its place.
    const auto pick = m_materialPicker->pick(line->blKubun.value_or(0), line->bmKubun.value_or(0));
    // An empty result from the picker leaves the row as it was.
    if (pick)
        m_sheets.swapMaterial(level, row, *pick);
}

void MasterActions::registerMaterial(sheet::Level level, int row)
{
    const sheet::Line *line = m_sheets.line(level, row);
    if (!line)
        return;
    // The choice is made by sheet::materialRegistrationFor from the line and the level, and it is
    // handed m_messages, so any message comes from there; here only the outcome is acted on.
    const sheet::MaterialRegistrationStart start
            = sheet::materialRegistrationFor(*line, level, m_messages);
    switch (start.outcome) {
    case sheet::MaterialRegistrationStart::Outcome::Form:
        m_registration->edit(start.form, m_session.workstationName());
        break;
    // The composite path reads the sheets again through registerComposite with the same level and
    // row.
    case sheet::MaterialRegistrationStart::Outcome::Composite:
        registerComposite(level, row);
        break;
    case sheet::MaterialRegistrationStart::Outcome::Nothing:
        break;
    }
}

void MasterActions::insertComposite(sheet::Level level, int row)
{
    const sheet::Line *line = m_sheets.line(level, row);
    if (!line || line->isSubtotal() || line->isLocked() || m_sheets.sheetReadOnly(level))
        return;
    // A composite line opens on its own part.
    const qint64 bui = line->isComposite() ? line->bmKubun.value_or(0) : 0;
    // For example, a composite line with bmKubun 12 opens the picker on 12, and a plain line opens
    // it on 0; an empty pick inserts nothing.
    if (const auto pick = m_compositePicker->pick(bui))
        m_sheets.insertComposites(level, row, *pick);
}

void MasterActions::registerComposite(sheet::Level level, int row)
{
    // An empty result from compositeRegistrationFor means there is nothing to register, and the
    // dialog stays closed.
    if (const auto start = sheet::compositeRegistrationFor(m_sheets, level, row))
        m_compositeRegistration->edit(start->form, start->components);
}

void MasterActions::registerFactors(sheet::Level level, int row)
{
    // The factors go straight to the masters object; no dialog is shown.
    if (const auto factors = sheet::factorRegistrationFor(m_sheets, level, row))
        m_masters->registerFactors(
                factors->lineName, factors->bui, factors->bangou, factors->components);
}

void MasterActions::transferMaterials(sheet::Level level)
{
    const sheet::SheetData &shown = m_sheets.sheet(level);
    // The parent depends on the level: the detail sheet uses the breakdown parent, the breakdown
    // sheet uses the summary parent, and any other level has none.
    const std::optional<sheet::Line> &parent
            = level == sheet::Level::Detail      ? m_sheets.breakdownParent()
              : level == sheet::Level::Breakdown ? m_sheets.summaryParent()
                                                 : std::nullopt;
    const auto choice = m_transfer->ask(sheet::transferWorkTypeOf(parent, shown.lines));
    // Cancelling the dialog or refusing the confirmation ends the action before any rows are read.
    if (!choice
        || !masters::confirmTransfer(m_messages, choice->mode, choice->kousyu, choice->name))
        return;
    const auto rows = m_sheets.transferRows(level);
    if (!rows)
        return;
    // The maximum keeps an empty row list from giving a 0 to 0 range, which QProgressBar shows as
    // a busy indicator; 0 rows give 0 to 1 at value 0.
    m_progress.setRange(0, std::max(int(rows->size()), 1));
    m_progress.setValue(0);
    m_progress.show();
    m_window.setEnabled(false);
    m_masters->transferMaterials(*rows,
                                 choice->kousyu,
                                 choice->mode,
                                 m_session.workstationName(),
                                 QDateTime::currentDateTime(),
                                 [this](int done, int) {
                                     // Only the done count is used; the total was fixed by
                                     // setRange above.
                                     m_progress.setValue(done);
                                     // The transfer holds one transaction; the window only
                                     // repaints meanwhile.
                                     QCoreApplication::processEvents(
                                             QEventLoop::ExcludeUserInputEvents);
                                 });
    m_window.setEnabled(true);
    m_progress.hide();
}

void MasterActions::openBranches()
{
    // load runs before exec so the modal dialog opens on fresh data.
    m_branches->load();
    m_branches->exec();
}

void MasterActions::openPostalCodes()
{
    m_postalCodes->pick();
}

void MasterActions::startMasterProgram(masters::MasterProgram program)
{
    const AppSettings &settings = m_session.settings();
    // The program is looked for in the program folder, the configured program path and the
    // application's own folder; the program folder is also passed on its own.
    masters::startMasterProgram(
            program,
            {settings.programFolder, settings.programPath, QCoreApplication::applicationDirPath()},
            settings.programFolder,
            m_messages);
}

} // namespace vela::app
