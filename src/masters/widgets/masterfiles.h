#pragma once

#include "masters/mastereditor.h"

class QWidget;

namespace vela::masters {

// CSV出力 and CSV取込 of a master page. The files themselves are the exchange files' business,
// which lives above the masters: the program hands the window an implementation.
class MasterFiles
{
public:
    virtual ~MasterFiles() = default;
    // The rows shown, to a file the user chooses.
    virtual void
    exportRows(const MasterTable &table, const std::vector<MasterRecord> &rows, QWidget *parent)
            = 0;
    // The rows of a file the user chooses, under the page's parent; true when rows were written.
    virtual bool importRows(MasterEditor &editor,
                            const MasterTable &table,
                            const MasterFilter &filter,
                            QWidget *parent)
            = 0;
};

} // namespace vela::masters
