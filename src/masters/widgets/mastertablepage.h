#pragma once

#include "masters/mastereditor.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vela::masters {

class MasterFiles;
class MasterModel;

// One master in the master program: the grid of its rows, edited in place, two search keys
// (both must be found, as in the material picker), the 休止/退職 filter, and the buttons 追加,
// コピー, 詳細 (the detail form), 休止 or 退職, 復活, 削除, ↑ and ↓. The materials choose their
// work type above the grid (区分ＡＬＬ: all of them).
class MasterTablePage : public QWidget
{
    Q_OBJECT
public:
    MasterTablePage(MasterEditor &editor, const MasterTable &table, QWidget *parent = nullptr);

    MasterModel *model() const { return m_model; }
    QTableView *view() const { return m_view; }
    QLineEdit *key1() const { return m_key1; }
    QLineEdit *key2() const { return m_key2; }
    QCheckBox *retiredBox() const { return m_retired; }
    QComboBox *largeBox() const { return m_large; }
    QComboBox *middleBox() const { return m_middle; }
    QCheckBox *allWorkTypesBox() const { return m_all; }
    QPushButton *button(const QString &name) const;
    // CSV出力 and CSV取込 show once the program gives the page its files.
    void setFiles(MasterFiles *files);

    // Reads the rows again, keeping the cursor's row where it can; the first call loads the
    // work types of the materials' chooser.
    bool reload();
    bool loaded() const { return m_loaded; }
    // The parent a page of middle work types shows the rows of (the large work type).
    void setParentValues(const std::vector<db::Value> &parent);
    // The row under the cursor; -1 when there is none.
    int currentRow() const;
    void setCurrentRow(int row);

public slots:
    void addRow();
    void copyRow();
    void openDetail();
    void retireRow();
    void restoreRow();
    void deleteRow();
    void moveUp();
    void moveDown();
    void exportRows();
    void importRows();

signals:
    void currentRowChanged(int row);

private:
    // 大項目, 中項目 and 区分ＡＬＬ above the materials.
    QHBoxLayout *workTypeChooser();
    void setUpGrid();
    MasterFilter filter() const;
    void loadLargeWorkTypes();
    void loadMiddleWorkTypes();
    void search();
    void updateButtons();
    void showCount();
    std::optional<MasterRecord> editInForm(const MasterRecord &record, const QString &caption);

    MasterEditor &m_editor;
    const MasterTable &m_table;
    MasterModel *m_model;
    QTableView *m_view;
    QLineEdit *m_key1;
    QLineEdit *m_key2;
    QCheckBox *m_retired = nullptr;
    QComboBox *m_large = nullptr;
    QComboBox *m_middle = nullptr;
    QCheckBox *m_all = nullptr;
    QLabel *m_count;
    MasterFiles *m_files = nullptr;
    std::vector<db::Value> m_parent;
    bool m_loaded = false;
    bool m_choosing = false;
};

} // namespace vela::masters
