#pragma once

#include "masters/masters.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace vela::masters {

class SearchTable;

// 郵便番号辞書 (TForm_ZIP): postal codes found by code or address (検索絞込, Enter), the whole
// dictionary again (リセット), the public postal-code data taken in (郵便番号データー取込) and
// how to get it (取込方法). OK, Enter or a double-click on the list take the entry.
class PostalCodeDictionary : public QDialog
{
    Q_OBJECT
public:
    explicit PostalCodeDictionary(Masters &masters, QWidget *parent = nullptr);

    std::optional<ZipPick> pick();
    bool load();

    // How the import asks for its file; a file dialog unless replaced (tests).
    void setFileChooser(std::function<QString()> chooser) { m_chooseFile = std::move(chooser); }

    QLineEdit *zipField() const { return m_zip; }
    QLineEdit *addressField() const { return m_address; }
    SearchTable *list() const { return m_list; }
    QPushButton *importButton() const { return m_import; }

public slots:
    void accept() override;
    void search();
    void reset();
    // 郵便番号データー取込: the chosen file replaces the dictionary in one transaction.
    void importFile();

private:
    void showMore();
    QStringList texts(const PostalCode &c) const;

    Masters &m_masters;
    QLineEdit *m_zip;
    QLineEdit *m_address;
    SearchTable *m_list;
    QPushButton *m_import;
    std::function<QString()> m_chooseFile;
    std::vector<PostalCode> m_shown;
    std::optional<ZipPick> m_picked;
};

} // namespace vela::masters
