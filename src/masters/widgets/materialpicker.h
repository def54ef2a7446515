#pragma once

#include "masters/lookups.h"
#include "masters/masters.h"

#include <QDialog>
#include <QHash>

#include <optional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace vela::masters {

class SearchTable;
class WorkTypeList;

// What the material picker keeps between openings (BUZAI_PICK): the mode of the last pick, the
// work type in force, and the cursor rows of the two work-type lists (1-based, 0 for none).
struct MaterialPickState
{
    std::optional<PickMode> mode;
    qint64 bl = 0;
    qint64 bm = 0;
    int posL = 0;
    int posM = 0;
};

// 部材検索 (TBUZAI_SEL_FORM): work types and materials for the sheet line being edited, on
// three pages — 大項目 (large work types), 中項目 (the middle work types of the large one) and
// 部材明細 (the materials of the middle one, narrowed by two keys as they are typed, or of every
// work type with 区分ＡＬＬ). OK takes the marked rows of the page shown, or its current row;
// 全選択取込 takes every row; Enter or a double-click on a list is OK. The rows taken go back to
// the caller, which places them on the sheet.
class MaterialPicker : public QDialog
{
    Q_OBJECT
public:
    MaterialPicker(Masters &masters, Lookups &lookups, QWidget *parent = nullptr);

    // Opens for a line filed under (bl, bm) (0 where it has none) and returns what was taken;
    // none when nothing was.
    std::optional<MaterialPick> pick(qint64 bl, qint64 bm);
    const MaterialPickState &state() const { return m_state; }
    // What the last OK took.
    const std::optional<MaterialPick> &picked() const { return m_picked; }

    // What pick() does before the window shows: the lists read and the page chosen for the
    // line's work type.
    bool load(qint64 bl, qint64 bm);

    QTabWidget *pages() const { return m_pages; }
    SearchTable *largeList() const { return m_large; }
    SearchTable *middleList() const { return m_middle; }
    SearchTable *materialList() const { return m_materials; }
    QLineEdit *key1() const { return m_key1; }
    QLineEdit *key2() const { return m_key2; }
    QCheckBox *allWorkTypes() const { return m_all; }
    QLineEdit *largeName() const { return m_largeName; }
    QLineEdit *middleName() const { return m_middleName; }
    QPushButton *takeAllButton() const { return m_takeAll; }

public slots:
    // OK: takes the marked rows of the page shown, or its current row; nothing happens on an
    // empty list.
    void accept() override;
    // 全選択取込: every row of the list shown (all of it, beyond the rows shown) marked, then OK.
    void takeAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum Page { LargePage = 0, MiddlePage = 1, MaterialPage = 2 };

    void showLarge(int current);
    void showMiddle(int current);
    // The middle work types of the current large one, the cursor on code bm or place pos.
    void loadMiddle(qint64 bm, int pos);
    void showPage(int page);
    void pageChanged(int page);
    // The search as the keys or 区分ＡＬＬ change; not while the window is being set up.
    void search();
    void runSearch();
    void showMore();
    // Shows `count` more of the materials found.
    void showFound(int count);
    QStringList materialTexts(const Material &m, int number) const;
    void chooseLarge();
    void chooseMiddle();
    SearchTable *listOf(int page) const;
    qint64 currentLarge() const;
    qint64 currentMiddle() const;

    Masters &m_masters;
    Lookups &m_lookups;
    MaterialPickState m_state;
    std::optional<MaterialPick> m_picked;
    std::vector<WorkType> m_largeTypes;
    std::vector<WorkType> m_middleTypes;
    // The materials read for the work type, or for all of them, and the places of those the
    // keys find; the list shows the first m_shownCount of them.
    std::vector<Material> m_catalog;
    std::optional<std::optional<WorkTypeCode>> m_catalogOf;
    std::vector<int> m_found;
    int m_shownCount = 0;
    QHash<qint64, QString> m_suppliers;
    QTabWidget *m_pages;
    SearchTable *m_large;
    SearchTable *m_middle;
    SearchTable *m_materials;
    QLineEdit *m_largeOfMiddle;
    QLineEdit *m_key1;
    QLineEdit *m_key2;
    QCheckBox *m_all;
    QLineEdit *m_largeName;
    QLineEdit *m_middleName;
    QPushButton *m_takeAll;
    WorkTypeList *m_chooser;
    bool m_opening = false;
};

} // namespace vela::masters
