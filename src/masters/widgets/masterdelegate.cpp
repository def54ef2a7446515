/*
 * Supplies editors for MasterModel cells. Fields with a lookup get a combo box of the model's
 * lookup entries; other fields get a line edit, capped at the field length for text. Values pass
 * to and from the model as EditRole strings, with the combo's item data used instead of its shown
 * text. Cells of any other model get the default editors.
 */
#include "masterdelegate.h"

#include "mastermodel.h"

#include <QComboBox>
#include <QLineEdit>

namespace vela::masters {

namespace {

const MasterModel *masterModel(const QModelIndex &index)
{
    return qobject_cast<const MasterModel *>(index.model());
}

} // namespace

QComboBox *lookupBox(const MasterModel &model, const MasterField &field, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    // The empty first entry lets a lookup field be left blank. Each other item shows the entry's
    // text and holds the value as fieldText formats it for storage.
    box->addItem(QString(), QString());
    for (const LookupEntry &e : model.lookupEntries(field.lookup))
        box->addItem(e.text, fieldText(field, e.value));
    return box;
}

void chooseLookupValue(QComboBox *box, const QString &value)
{
    // A stored value missing from the entries is added as its own item, so writing back keeps it.
    // For example, a value "07" that is not listed is appended at count() - 1 and chosen. An empty
    // value that is not found selects the empty first entry.
    int at = box->findData(value);
    if (at < 0 && !value.isEmpty()) {
        box->addItem(value, value);
        at = box->count() - 1;
    }
    box->setCurrentIndex(std::max(at, 0));
}

QWidget *MasterDelegate::createEditor(QWidget *parent,
                                      const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const MasterModel *model = masterModel(index);
    if (!model)
        return QStyledItemDelegate::createEditor(parent, option, index);
    const MasterField &field = model->fieldOfColumn(index.column());
    if (field.lookup != Lookup::None)
        return lookupBox(*model, field, parent);
    auto *edit = new QLineEdit(parent);
    if (field.kind == FieldKind::Text && field.length > 0)
        edit->setMaxLength(field.length);
    return edit;
}

void MasterDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString value = index.data(Qt::EditRole).toString();
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        chooseLookupValue(box, value);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(value);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void MasterDelegate::setModelData(QWidget *editor,
                                  QAbstractItemModel *model,
                                  const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // The item's data is written, not its caption.
        model->setData(index, box->currentData().toString(), Qt::EditRole);
        return;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

} // namespace vela::masters
