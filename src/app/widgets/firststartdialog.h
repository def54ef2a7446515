#pragma once

#include "app/officesetup.h"

#include <QDialog>

class QLineEdit;
class QRadioButton;

namespace vela::base {
class Messages;
}

namespace vela::app {

// The first start on a machine where no program folder is configured: where is the office's
// data? A new office in an empty folder, an office already on this machine, or the Estimate
// database on another machine's server (written to NET.inf). 開始 writes the configuration
// files and closes with the program folder; a refusal is told and the question stays.
class FirstStartDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FirstStartDialog(base::Messages &messages, QWidget *parent = nullptr);

    // The answer as it stands.
    OfficeSetup setup() const;
    // After 開始: the program folder written.
    const QString &programFolder() const { return m_programFolder; }

    // 開始.
    void start();

private:
    QLineEdit *folderField(const QString &name, const QString &start, QWidget *panel);

    base::Messages &m_messages;
    QRadioButton *m_newOffice;
    QRadioButton *m_thisMachine;
    QRadioButton *m_otherServer;
    QLineEdit *m_newRoot = nullptr;
    QLineEdit *m_companyName = nullptr;
    QLineEdit *m_existingRoot = nullptr;
    QLineEdit *m_server = nullptr;
    QLineEdit *m_databasePath = nullptr;
    QLineEdit *m_programsFolder = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_workstationRoot = nullptr;
    QString m_programFolder;
};

} // namespace vela::app
