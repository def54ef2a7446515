#pragma once

#include "masters/composites.h"

#include <QDialog>
#include <QHash>

#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;

namespace vela::masters {

class Masters;
class PartField;
class PartPicker;

// 複合単価マスター登録 (TF_HKG_TRK): a composite line of the sheet filed with its child lines as
// a composite of a part. 登録 OK stores it (see registerComposite()); without a part the part
// picker 複合単価 opens first. Enter moves to the next field.
class CompositeRegistrationDialog : public QDialog
{
    Q_OBJECT
public:
    CompositeRegistrationDialog(Masters &masters, QWidget *parent = nullptr);

    // Shows the form prefilled; returns the composite's number when it was stored.
    std::optional<qint64> edit(const CompositeForm &prefill,
                               const std::vector<CompositeComponent> &components);
    void prefill(const CompositeForm &form, const std::vector<CompositeComponent> &components);

    QLineEdit *field(const QString &objectName) const { return m_fields.value(objectName); }
    PartField *part() const { return m_part; }
    PartPicker *partPicker() const { return m_partPicker; }
    QPushButton *registerButton() const { return m_register; }
    CompositeForm form() const;
    std::optional<qint64> registered() const { return m_registered; }

public slots:
    // 登録 OK
    void registerComposite();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *addField(const QString &objectName, int maxLength);

    Masters &m_masters;
    PartField *m_part;
    PartPicker *m_partPicker;
    QHash<QString, QLineEdit *> m_fields;
    QPushButton *m_register;
    std::vector<CompositeComponent> m_components;
    std::optional<qint64> m_registered;
};

} // namespace vela::masters
