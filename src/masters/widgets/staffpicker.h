#pragma once

#include "masters/masters.h"

#include <QDialog>

#include <optional>

class QLineEdit;

namespace vela::masters {

class SearchTable;

// 担当者名検索 (TForm_tantou_sel): the staff still employed, narrowed by reading or code as the
// key is typed. OK, Enter or a double-click take the staff member.
class StaffPicker : public QDialog
{
    Q_OBJECT
public:
    explicit StaffPicker(Masters &masters, QWidget *parent = nullptr);

    // Opens with a key (found anywhere in the reading); an empty list on opening is told.
    std::optional<StaffEntry> pick(const QString &key = {});
    bool load(const QString &key = {});

    QLineEdit *keyField() const { return m_key; }
    SearchTable *list() const { return m_list; }

public slots:
    void accept() override;

private:
    bool search(StaffKeyMatch match);

    Masters &m_masters;
    QLineEdit *m_key;
    SearchTable *m_list;
    std::vector<StaffEntry> m_shown;
    bool m_quiet = false;
    std::optional<StaffEntry> m_picked;
};

} // namespace vela::masters
