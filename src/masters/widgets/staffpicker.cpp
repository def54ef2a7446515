/*
 * A modal chooser of staff entries that typing narrows: each change of the key field searches
 * Masters with a start-of-key match, while load() sets the key quietly and searches with an
 * anywhere match. search() keeps the entries it lists in m_shown, so a row index from the table
 * maps straight back to its StaffEntry. accept() copies that entry into m_picked, which pick()
 * returns once exec() ends accepted. pick() runs load() before exec(), so m_picked and the list
 * start afresh on each opening.
 */
#include "staffpicker.h"

#include "dialogbuttons.h"
#include "searchtable.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vela::masters {

StaffPicker::StaffPicker(Masters &masters, QWidget *parent)
    : QDialog(parent)
    , m_masters(masters)
    , m_key(new QLineEdit(this))
    , m_list(new SearchTable(
              {QStringLiteral("CD"), QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("氏　名")}, {0}, this))
{
    setObjectName(QStringLiteral("TForm_tantou_sel"));
    setWindowTitle(QStringLiteral("担当者名検索"));
    m_key->setObjectName(QStringLiteral("E_KEY"));
    m_list->setObjectName(QStringLiteral("DBGrid1"));
    m_list->setColumnWidth(0, 56);
    m_list->setColumnWidth(1, 140);
    auto *keys = new QHBoxLayout;
    keys->addWidget(new QLabel(QStringLiteral("検索キー"), this));
    keys->addWidget(m_key);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(keys);
    layout->addWidget(m_list);
    layout->addWidget(okCancelButtons(this));
    connect(m_key, &QLineEdit::textChanged, this, [this] {
        // m_quiet is set only while load() writes the key, so that write does not start a second
        // search with the Start match before load() runs its Anywhere search.
        if (!m_quiet)
            search(StaffKeyMatch::Start);
    });
    m_list->takeEnterFrom(m_key);
    connect(m_list, &SearchTable::entryTaken, this, &StaffPicker::accept);
    resize(420, 480);
}

bool StaffPicker::search(StaffKeyMatch match)
{
    const auto found = m_masters.staff(m_key->text(), match);
    // A failed read leaves the previous rows and m_shown as they were and reports false, which
    // makes pick() return none without opening.
    if (!found)
        return false;
    m_shown = *found;
    std::vector<QStringList> rows;
    for (const StaffEntry &s : m_shown)
        rows.push_back({QString::number(s.code), s.key, s.name});
    m_list->showRows(rows, false);
    return true;
}

bool StaffPicker::load(const QString &key)
{
    m_picked.reset();
    m_quiet = true;
    m_key->setText(key);
    m_quiet = false;
    if (!search(StaffKeyMatch::Anywhere))
        return false;
    // Only an empty key that finds nobody gets the notice; a key that matches nothing just shows
    // the empty list.
    if (m_shown.empty() && key.isEmpty())
        m_masters.messages().notice(noStaffMessage());
    m_key->setFocus();
    return true;
}

std::optional<StaffEntry> StaffPicker::pick(const QString &key)
{
    if (!load(key) || exec() != QDialog::Accepted)
        return std::nullopt;
    return m_picked;
}

void StaffPicker::accept()
{
    const int row = m_list->currentEntry();
    // With no current row (-1) the dialog stays open instead of accepting with nothing picked.
    if (row < 0)
        return;
    m_picked = m_shown[size_t(row)];
    QDialog::accept();
}

} // namespace vela::masters
