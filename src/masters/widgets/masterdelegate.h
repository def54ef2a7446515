#pragma once

#include "masters/mastertable.h"

#include <QStyledItemDelegate>

class QComboBox;

namespace vela::masters {

class MasterModel;

// A combo box over the list of a lookup column, an empty entry first; an entry's data is its
// value as the column's text.
QComboBox *lookupBox(const MasterModel &model, const MasterField &field, QWidget *parent);
// Chooses the entry of a value; a value the list does not hold is added as it is.
void chooseLookupValue(QComboBox *box, const QString &value);

// Edits a master cell in place: a column with a lookup list chooses from it (or nothing), a
// text column takes no more characters than the column holds.
class MasterDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor,
                      QAbstractItemModel *model,
                      const QModelIndex &index) const override;
};

} // namespace vela::masters
