#pragma once

#include "masters/mastereditor.h"

#include <QDialog>

#include <vector>

namespace vela::masters {

class MasterModel;

// The detail form of one master row: every column of the table's description, the long records
// (customers, suppliers) in two columns. OK checks every field and keeps the form open on the
// first that is wrong.
class MasterForm : public QDialog
{
    Q_OBJECT
public:
    MasterForm(const MasterModel &model, base::Messages &messages, QWidget *parent = nullptr);

    // Shows the row under the caption and returns it as typed after OK; none after Cancel.
    std::optional<MasterRecord> edit(const MasterRecord &record, const QString &caption);

    // What edit() does before and after the window shows.
    void fill(const MasterRecord &record);
    const MasterRecord &typed() const { return m_record; }
    // The field's input (a line edit, or a combo box for a lookup list), named after its column.
    QWidget *input(const QString &column) const;

public slots:
    void accept() override;

private:
    const MasterTable &m_table;
    base::Messages &m_messages;
    std::vector<QWidget *> m_inputs;
    MasterRecord m_record;
};

} // namespace vela::masters
