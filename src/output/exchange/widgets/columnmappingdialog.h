#pragma once

#include "output/exchange/columnmapping.h"

#include <QDialog>

#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace vela::output {

// TBZAI_CMV (ファイル取込): the columns of a material list beside the line fields they can feed.
// The user browses the records, sets each column's target code (CD), saves or recalls the
// correspondence and starts the import, which leaves the lines in M_2X2; the dialog then
// closes with OK. Every action is an operation of ColumnMapping.
class ColumnMappingDialog : public QDialog
{
    Q_OBJECT
public:
    ColumnMappingDialog(ColumnMapping &mapping, const QString &fileName, QWidget *parent = nullptr);

    QTableWidget *columnTable() const { return m_columns; }
    QTableWidget *targetTable() const { return m_targets; }
    QCheckBox *firstLineIsData() const { return m_firstLineIsData; }
    QLabel *recordLabel() const { return m_record; }

    // The lines the import wrote; 0 until it ran.
    int importedLines() const { return m_imported; }

    void reject() override;

private:
    void showColumns();
    void showRecordNumber(int record, int records);
    void step(int by);
    void targetEdited(int row, int column);
    void takeTarget(int targetRow);
    void startImport();

    ColumnMapping &m_mapping;
    QTableWidget *m_columns;
    QTableWidget *m_targets;
    QCheckBox *m_firstLineIsData;
    QLabel *m_record;
    QProgressBar *m_progress;
    QPushButton *m_close = nullptr;
    std::vector<QWidget *> m_busyControls; // disabled while the import runs
    bool m_importing = false;
    bool m_cancelled = false;
    bool m_filling = false;
    int m_imported = 0;
};

} // namespace vela::output
