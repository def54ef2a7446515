#pragma once

#include <QStyledItemDelegate>

namespace vela::masters {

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
