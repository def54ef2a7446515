#pragma once

#include "masters/masterprograms.h"
#include "masters/masters.h"
#include "sheet/sheetdata.h"

#include <QObject>

#include <memory>

class QProgressBar;
class QWidget;

namespace vela::masters {
class BranchRegistration;
class CompositePicker;
class CompositeRegistrationDialog;
class Lookups;
class MaterialPicker;
class MaterialRegistrationDialog;
class MaterialTransferDialog;
class PostalCodeDictionary;
class SupplierPicker;
} // namespace vela::masters

namespace vela::sheet {
class WorkingSheets;
}

namespace vela::app {

class Session;

// The masters as the main window offers them: the material and supplier pickers the sheets
// open, 部材入替, 部材登録 and 部材ALL on the shown sheet, the composites of 複合部材 and
// their registration, the branch registration and the
// postal-code dictionary of the master menu, and the start of the separate master program.
// The pickers are made once, so that the material picker keeps its places for the run.
class MasterActions : public QObject
{
    Q_OBJECT
public:
    MasterActions(Session &session,
                  base::Messages &messages,
                  masters::Lookups &lookups,
                  sheet::WorkingSheets &sheets,
                  QProgressBar &progress,
                  QWidget &window);
    ~MasterActions() override;

    masters::Masters &masters() { return *m_masters; }
    masters::MaterialPicker &materialPicker() { return *m_materialPicker; }
    masters::SupplierPicker &supplierPicker() { return *m_supplierPicker; }
    masters::CompositePicker &compositePicker() { return *m_compositePicker; }
    masters::CompositeRegistrationDialog &compositeRegistration()
    {
        return *m_compositeRegistration;
    }

    // 部材入替: the cursor row's material from the picker.
    void swapMaterial(sheet::Level level, int row);
    // 部材登録: the cursor row into the material master.
    void registerMaterial(sheet::Level level, int row);
    // 複合部材: the composites taken in the picker placed at the summary or breakdown row.
    void insertComposite(sheet::Level level, int row);
    // 部材登録 on a composite line: the line and its child lines into the composite master.
    void registerComposite(sheet::Level level, int row);
    // 歩掛登録: the child lines of a line made from a finishing set become the set's components.
    void registerFactors(sheet::Level level, int row);
    // 部材ALL: every line of the shown sheet into the material master, with the progress bar.
    void transferMaterials(sheet::Level level);
    void openBranches();
    void openPostalCodes();
    // 部材マスター, 工種・部材マスター, 顧客マスター, 仕入先マスター, 社員マスター.
    void startMasterProgram(masters::MasterProgram program);

private:
    Session &m_session;
    base::Messages &m_messages;
    masters::Lookups &m_lookups;
    sheet::WorkingSheets &m_sheets;
    QProgressBar &m_progress;
    QWidget &m_window;
    std::unique_ptr<masters::Masters> m_masters;
    masters::MaterialPicker *m_materialPicker;
    masters::SupplierPicker *m_supplierPicker;
    masters::MaterialRegistrationDialog *m_registration;
    masters::MaterialTransferDialog *m_transfer;
    masters::BranchRegistration *m_branches;
    masters::PostalCodeDictionary *m_postalCodes;
    masters::CompositePicker *m_compositePicker;
    masters::CompositeRegistrationDialog *m_compositeRegistration;
};

} // namespace vela::app
