/*
 * Builds a modal form with one input per field of the model's table, fills it from a record and,
 * on OK, parses every input back into a typed record. The constructor fills m_inputs in field
 * order, so input i belongs to fields[i] and to record.values[i]; fill(), accept() and input() all
 * depend on that. edit() runs fill(), shows the dialog and returns m_record. accept() replaces
 * m_record only once every field has parsed. The first field that fails shows a notice and takes
 * the focus, and the dialog stays open.
 */
#include "masterform.h"

#include "dialogbuttons.h"
#include "masterdelegate.h"
#include "mastermodel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vela::masters {

MasterForm::MasterForm(const MasterModel &model, base::Messages &messages, QWidget *parent)
    : QDialog(parent)
    , m_table(model.table())
    , m_messages(messages)
{
    setObjectName(QStringLiteral("MasterForm"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    const int count = int(m_table.fields.size());
    // More than 12 fields are split over two label/input column pairs. For example, 25 fields give
    // perColumn 13: fields 0–12 go in grid columns 0/1 and fields 13–24 in columns 2/3. With 12
    // fields or fewer, all of them sit in one pair.
    const int perColumn = count > 12 ? (count + 1) / 2 : count;
    for (int i = 0; i < count; ++i) {
        const MasterField &field = m_table.fields[size_t(i)];
        QWidget *input = nullptr;
        if (field.lookup != Lookup::None) {
            input = lookupBox(model, field, this);
        } else {
            auto *edit = new QLineEdit(this);
            if (field.kind == FieldKind::Text && field.length > 0)
                edit->setMaxLength(field.length);
            if (field.kind != FieldKind::Text)
                edit->setAlignment(Qt::AlignRight);
            // The field's width is clamped to 80..320 pixels, so a width of 40 gives 80 and a
            // width of 500 gives 320.
            edit->setMinimumWidth(std::min(std::max(field.width, 80), 320));
            input = edit;
        }
        input->setObjectName(field.column);
        auto *label = new QLabel(
                field.required ? field.caption + QStringLiteral(" *") : field.caption, this);
        label->setBuddy(input);
        // For example, with perColumn 13, field 14 goes to row 1, with its label in grid column 2
        // and its input in grid column 3.
        const int row = i % perColumn;
        const int column = i / perColumn * 2;
        grid->addWidget(label, row, column);
        grid->addWidget(input, row, column + 1);
        m_inputs.push_back(input);
    }
    // The numbering hint only appears when the table's code column is one of its fields;
    // fieldIndex is negative otherwise.
    if (m_table.fieldIndex(m_table.codeColumn) >= 0)
        layout->addWidget(new QLabel(QStringLiteral("%1を空けると自動で番号を付けます。")
                                             .arg(m_table.field(m_table.codeColumn).caption),
                                     this));
    layout->addWidget(okCancelButtons(this));
}

QWidget *MasterForm::input(const QString &column) const
{
    const int i = m_table.fieldIndex(column);
    return i < 0 ? nullptr : m_inputs[size_t(i)];
}

void MasterForm::fill(const MasterRecord &record)
{
    m_record = record;
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        // A lookup box is chosen by the value's text, which matches the item data set by
        // lookupBox; a value missing from the list is added by chooseLookupValue.
        const QString text = fieldText(m_table.fields[i], record.values[i]);
        if (auto *box = qobject_cast<QComboBox *>(m_inputs[i]))
            chooseLookupValue(box, text);
        else if (auto *edit = qobject_cast<QLineEdit *>(m_inputs[i])) {
            edit->setText(text);
        }
    }
}

void MasterForm::accept()
{
    // Starting from the filled record keeps its members other than values, such as retired.
    MasterRecord typed = m_record;
    for (size_t i = 0; i < m_inputs.size(); ++i) {
        QString text;
        if (auto *box = qobject_cast<QComboBox *>(m_inputs[i]))
            text = box->currentData().toString();
        else if (auto *edit = qobject_cast<QLineEdit *>(m_inputs[i]))
            text = edit->text();
        // The field is copied so that clearing required for the code column does not change the
        // table's description.
        MasterField field = m_table.fields[i];
        // an empty code is numbered when the row is stored
        if (field.column == m_table.codeColumn)
            field.required = false;
        const ParsedValue parsed = parseField(field, text);
        // typed is local, so a failure leaves m_record as it was filled.
        if (!parsed.error.isEmpty()) {
            m_messages.notice(parsed.error);
            m_inputs[i]->setFocus();
            return;
        }
        typed.values[i] = parsed.value;
    }
    m_record = typed;
    QDialog::accept();
}

std::optional<MasterRecord> MasterForm::edit(const MasterRecord &record, const QString &caption)
{
    setWindowTitle(caption);
    fill(record);
    if (!m_inputs.empty())
        m_inputs.front()->setFocus();
    // Cancel or closing the window gives no record; after OK, m_record holds what accept() parsed.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_record;
}

} // namespace vela::masters
