#pragma once

#include "masters/widgets/masterfiles.h"
#include "output/exchange/mastercsv.h"

namespace vela::output {

// The file dialogs of CSV出力 and CSV取込 in the master program: the file (and for CSV出力 its
// encoding, Shift-JIS or UTF-8) chosen by the user, then the master's file written or read and
// imported.
class MasterFileDialogs : public masters::MasterFiles
{
public:
    explicit MasterFileDialogs(base::Messages &messages);

    void exportRows(const masters::MasterTable &table,
                    const std::vector<masters::MasterRecord> &rows,
                    QWidget *parent) override;
    bool importRows(masters::MasterEditor &editor,
                    const masters::MasterTable &table,
                    const masters::MasterFilter &filter,
                    QWidget *parent) override;

    // What the dialogs do once the file is chosen.
    WriteOutcome exportTo(const QString &path,
                          TextEncoding encoding,
                          const masters::MasterTable &table,
                          const std::vector<masters::MasterRecord> &rows);
    bool importFrom(const QString &path,
                    masters::MasterEditor &editor,
                    const masters::MasterTable &table,
                    const masters::MasterFilter &filter);

    static QStringList fileFilters();

private:
    base::Messages &m_messages;
};

} // namespace vela::output
