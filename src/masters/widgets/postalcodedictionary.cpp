/*
 * Looks up postal codes by code or address and returns the taken entry as a ZipPick. Each search
 * asks Masters::postalCodes for the first rows and keeps them in m_shown, in the same order as the
 * SearchTable rows, so a list entry index is also an index into m_shown. Taking the "more" row
 * fetches the next rows from m_shown.size() on and appends them to both. accept stores the pick in
 * m_picked before closing, and pick returns it after exec.
 */
#include "postalcodedictionary.h"

#include "searchtable.h"

#include "tools/widgets/progresswindow.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vela::masters {

PostalCodeDictionary::PostalCodeDictionary(Masters &masters, QWidget *parent)
    : QDialog(parent)
    , m_masters(masters)
    , m_zip(new QLineEdit(this))
    , m_address(new QLineEdit(this))
    , m_list(new SearchTable({QStringLiteral("〒"),
                              QStringLiteral("県名"),
                              QStringLiteral("市町村名"),
                              QStringLiteral("町域名")},
                             {},
                             this))
    , m_import(new QPushButton(QStringLiteral("郵便番号データー取込"), this))
{
    setObjectName(QStringLiteral("TForm_ZIP"));
    setWindowTitle(QStringLiteral("郵便番号辞書"));
    m_zip->setObjectName(QStringLiteral("E_ZIP"));
    m_zip->setMaxLength(8);
    m_address->setObjectName(QStringLiteral("E_ADD"));
    m_list->setObjectName(QStringLiteral("DBGrid1"));
    m_list->setColumnWidth(0, 90);
    m_list->setColumnWidth(1, 90);
    m_list->setColumnWidth(2, 200);
    // This is the default chooser; setFileChooser can replace it, and an empty path returned by it
    // cancels the import.
    m_chooseFile = [this] {
        return QFileDialog::getOpenFileName(this,
                                            QStringLiteral("郵便番号データー"),
                                            QString(),
                                            QStringLiteral("郵便番号データー (*.csv *.CSV)"));
    };

    auto *find = new QPushButton(QStringLiteral("検索絞込"), this);
    auto *resetButton = new QPushButton(QStringLiteral("リセット &R"), this);
    auto *help = new QPushButton(QStringLiteral("取込方法"), this);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    for (QPushButton *b : {find, resetButton, m_import, help, ok, cancel})
        b->setAutoDefault(false);
    auto *keys = new QGridLayout;
    keys->addWidget(new QLabel(QStringLiteral("郵便番号"), this), 0, 0);
    keys->addWidget(m_zip, 0, 1);
    keys->addWidget(new QLabel(QStringLiteral("住所"), this), 0, 2);
    keys->addWidget(m_address, 0, 3);
    keys->addWidget(find, 0, 4);
    keys->addWidget(resetButton, 0, 5);
    keys->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_import);
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(keys);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    connect(find, &QPushButton::clicked, this, &PostalCodeDictionary::search);
    // Enter in a key field searches and goes to the first result.
    for (QLineEdit *key : {m_zip, m_address})
        connect(key, &QLineEdit::returnPressed, this, [this] {
            search();
            // Focus moves to the list only when the search found something, so after an empty
            // result the user keeps typing in the key field.
            if (m_list->entryCount() > 0)
                m_list->setFocus();
        });
    connect(resetButton, &QPushButton::clicked, this, &PostalCodeDictionary::reset);
    connect(m_import, &QPushButton::clicked, this, &PostalCodeDictionary::importFile);
    connect(help, &QPushButton::clicked, this, [this] {
        m_masters.messages().notice(postalImportHelp());
    });
    connect(ok, &QPushButton::clicked, this, &PostalCodeDictionary::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &SearchTable::entryTaken, this, &PostalCodeDictionary::accept);
    connect(m_list, &SearchTable::moreRequested, this, &PostalCodeDictionary::showMore);
    resize(760, 560);
}

bool PostalCodeDictionary::load()
{
    // Clears the last pick so that a cancelled run cannot return the one before.
    m_picked.reset();
    reset();
    m_zip->setFocus();
    // Returns true in every case, so pick always goes on to exec.
    return true;
}

std::optional<ZipPick> PostalCodeDictionary::pick()
{
    if (!load() || exec() != QDialog::Accepted)
        return std::nullopt;
    return m_picked;
}

QStringList PostalCodeDictionary::texts(const PostalCode &c) const
{
    // The zip column shows the code as zipPick formats it, not the raw field.
    const ZipPick shown = zipPick(c);
    return {shown.zip, c.prefecture, c.city, c.town};
}

void PostalCodeDictionary::search()
{
    auto found = m_masters.postalCodes({m_zip->text(), m_address->text()});
    // A failed query leaves the list and m_shown as they were.
    if (!found)
        return;
    m_shown = std::move(found->rows);
    std::vector<QStringList> rows;
    for (const PostalCode &c : m_shown)
        rows.push_back(texts(c));
    m_list->showRows(rows, found->more);
}

void PostalCodeDictionary::showMore()
{
    const auto found = m_masters.postalCodes(
            {m_zip->text(), m_address->text()}, listChunk, int(m_shown.size()));
    if (!found)
        return;
    std::vector<QStringList> rows;
    for (const PostalCode &c : found->rows) {
        m_shown.push_back(c);
        rows.push_back(texts(c));
    }
    m_list->appendRows(rows, found->more);
}

void PostalCodeDictionary::reset()
{
    m_zip->clear();
    m_address->clear();
    search();
}

void PostalCodeDictionary::importFile()
{
    const QString path = m_chooseFile();
    if (path.isEmpty())
        return;
    // The window lives only in this block, so it closes before the count notice appears.
    std::optional<int> imported;
    {
        tools::ProgressWindow window(this, QStringLiteral("郵便番号データーを取り込んでいます…"));
        imported = m_masters.importPostalFile(path, window.progress());
    }
    // Without a count nothing is announced; the list is reset either way so that it shows the
    // dictionary as it now stands.
    if (imported)
        m_masters.messages().notice(
                QStringLiteral("郵便番号を%1件取り込みました。").arg(*imported));
    reset();
}

void PostalCodeDictionary::accept()
{
    const int row = m_list->currentEntry();
    // A value of -1 covers both no cursor and the "more" row; in either case the dialog stays
    // open.
    if (row < 0)
        return;
    m_picked = zipPick(m_shown[size_t(row)]);
    QDialog::accept();
}

} // namespace vela::masters
