/*
 * A modal dialog for picking work types or materials, shown on three tabs: large work types, the
 * middle work types of the current large one, and the materials of the current middle one. load()
 * reads the lists from Masters and places each cursor on the line's own codes or on the positions
 * saved in m_state; pick() runs it. While m_opening is set, pageChanged() and search() do nothing,
 * so the lists can be filled without firing searches. Materials are read once per work-type code
 * and cached. Typing in the keys filters that cache, and the list is filled in chunks as it asks
 * for more. accept() turns the marked rows into a MaterialPick and saves the cursor positions for
 * the next opening.
 */
#include "materialpicker.h"

#include "searchtable.h"
#include "worktypelist.h"

#include "masters/listing.h"

#include "tools/numberformat.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace vela::masters {

namespace {

// An absent amount shows as an empty cell rather than as 0.
QString yen(const std::optional<qint64> &value)
{
    return value ? tools::formatNumber(double(*value), u"#,###") : QString();
}

// Returns the first entry matching both codes, or -1. Callers looking up a large work type pass bm
// 0, so only entries stored with bm 0 match.
int indexOf(const std::vector<WorkType> &types, qint64 bl, qint64 bm)
{
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].bl == bl && types[i].bm == bm)
            return int(i);
    return -1;
}

// The № column is the 1-based position in the list, not a code: the third entry shows "3".
std::vector<QStringList> workTypeRows(const std::vector<WorkType> &types)
{
    std::vector<QStringList> rows;
    for (size_t i = 0; i < types.size(); ++i)
        rows.push_back({QString::number(i + 1), types[i].name});
    return rows;
}

// The tooltip describes the double-click that the constructor's event filter routes to
// chooseLarge() or chooseMiddle().
QLineEdit *readOnlyName(QWidget *parent, const QString &objectName)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setReadOnly(true);
    field->setMinimumWidth(200);
    field->setToolTip(QStringLiteral("ダブルクリックで工種を選び直します。"));
    return field;
}

// The three pages, in tab order: the tab's caption and object name and its list's.
struct PickerPage
{
    QString caption;
    QString objectName;
    QString listName;
};
// Indexed by the Page enum, so the order must stay large, middle, materials.
const PickerPage pickerPages[] = {
        {QStringLiteral("大項目"), QStringLiteral("TabSheet1"), QStringLiteral("DBGrid1")},
        {QStringLiteral("中項目"), QStringLiteral("TabSheet2"), QStringLiteral("DBGrid2")},
        {QStringLiteral("部材明細"), QStringLiteral("TabSheet3"), QStringLiteral("DBGrid3")},
};

// A column of a list: its title, its width (0 keeps the default, wide for twenty kana) and
// whether it shows figures, right-aligned.
struct ListColumn
{
    QString title;
    int width;
    bool figures;
};
// A sentinel distinct from 0 (keep the default) and from real pixel widths; searchList() replaces
// it with the measured width.
constexpr int twentyKana = -1;
const ListColumn workTypeColumns[] = {
        {QStringLiteral("№"), 0, true},
        {QStringLiteral("名称"), 0, false},
};
const ListColumn materialColumns[] = {
        {QStringLiteral("№"), 56, true},
        {QStringLiteral("名称"), twentyKana, false},
        {QStringLiteral("摘要"), twentyKana, false},
        {QStringLiteral("単位"), 56, false},
        {QStringLiteral("原価"), 90, true},
        {QStringLiteral("単価"), 90, true},
        {QStringLiteral("備考"), 160, false},
        {QStringLiteral("業者名"), 0, false},
};

// Collects the titles and the indices of the figure columns; materialColumns gives figures {0, 4,
// 5}. Columns with width 0 are left untouched.
template<size_t N>
SearchTable *searchList(const ListColumn (&columns)[N], const QString &objectName, QWidget *page)
{
    QStringList titles;
    QList<int> figures;
    for (size_t c = 0; c < N; ++c) {
        titles.append(columns[c].title);
        if (columns[c].figures)
            figures.append(int(c));
    }
    auto *list = new SearchTable(titles, figures, page);
    list->setObjectName(objectName);
    // Twenty hiragana あ in the page's font, plus 12 pixels of padding.
    const int wide = page->fontMetrics().horizontalAdvance(QString(20, QChar(0x3042))) + 12;
    for (size_t c = 0; c < N; ++c)
        if (columns[c].width != 0)
            list->setColumnWidth(int(c), columns[c].width == twentyKana ? wide : columns[c].width);
    return list;
}

// Widgets side by side, optionally with a caption label before each.
QHBoxLayout *
captioned(QWidget *page, std::initializer_list<std::pair<QString, QWidget *>> parts, bool stretch)
{
    auto *row = new QHBoxLayout;
    for (const auto &[caption, widget] : parts) {
        // An empty caption adds no label, as for the 区分ＡＬＬ check box.
        if (!caption.isEmpty())
            row->addWidget(new QLabel(caption, page));
        row->addWidget(widget);
    }
    if (stretch)
        row->addStretch();
    return row;
}

// The buttons under the pages, left to right after a stretch.
struct PickerButton
{
    QString objectName;
    QString caption;
    void (MaterialPicker::*action)();
};
const PickerButton pickerButtons[] = {
        {QStringLiteral("BitBtn1"), QStringLiteral("OK"), &MaterialPicker::accept},
        {QStringLiteral("BitBtn3"), QStringLiteral("全選択取込"), &MaterialPicker::takeAll},
        {QStringLiteral("BitBtn2"), QStringLiteral("キャンセル"), &MaterialPicker::reject},
};

} // namespace

MaterialPicker::MaterialPicker(Masters &masters, Lookups &lookups, QWidget *parent)
    : QDialog(parent)
    , m_masters(masters)
    , m_lookups(lookups)
    , m_pages(new QTabWidget(this))
    , m_chooser(new WorkTypeList(WorkTypeList::Columns::NameOnly, this))
{
    setObjectName(QStringLiteral("TBUZAI_SEL_FORM"));
    setWindowTitle(QStringLiteral("部材検索"));
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    std::array<QWidget *, 3> pages;
    std::array<QVBoxLayout *, 3> pageLayouts;
    // The pages are added in enum order, so a tab's index equals its Page value, which listOf(),
    // showPage() and accept() rely on.
    for (int p : {LargePage, MiddlePage, MaterialPage}) {
        pages[p] = new QWidget(m_pages);
        pages[p]->setObjectName(pickerPages[p].objectName);
        pageLayouts[p] = new QVBoxLayout(pages[p]);
        m_pages->addTab(pages[p], pickerPages[p].caption);
    }
    // Widgets are made in the order the Tab key visits them.
    m_large = searchList(workTypeColumns, pickerPages[LargePage].listName, pages[LargePage]);
    pageLayouts[LargePage]->addWidget(m_large);

    // Shows the name of the large work type above the middle list; loadMiddle() fills it.
    m_largeOfMiddle = new QLineEdit(pages[MiddlePage]);
    m_largeOfMiddle->setObjectName(QStringLiteral("Edit_L"));
    m_largeOfMiddle->setReadOnly(true);
    m_middle = searchList(workTypeColumns, pickerPages[MiddlePage].listName, pages[MiddlePage]);
    pageLayouts[MiddlePage]->addWidget(m_largeOfMiddle);
    pageLayouts[MiddlePage]->addWidget(m_middle);

    QWidget *materialPage = pages[MaterialPage];
    m_key1 = new QLineEdit(materialPage);
    m_key1->setObjectName(QStringLiteral("Edit_KEY1"));
    m_key2 = new QLineEdit(materialPage);
    m_key2->setObjectName(QStringLiteral("Edit_KEY2"));
    m_all = new QCheckBox(QStringLiteral("区分ＡＬＬ"), materialPage);
    m_all->setObjectName(QStringLiteral("CheckBox1"));
    m_largeName = readOnlyName(materialPage, QStringLiteral("Edit_L_NAME"));
    m_middleName = readOnlyName(materialPage, QStringLiteral("Edit_M_NAME"));
    m_materials = searchList(materialColumns, pickerPages[MaterialPage].listName, materialPage);
    QVBoxLayout *materialLayout = pageLayouts[MaterialPage];
    materialLayout->addLayout(captioned(materialPage,
                                        {{QStringLiteral("検索キー"), m_key1},
                                         {QStringLiteral("＆"), m_key2},
                                         {QString(), m_all}},
                                        false));
    materialLayout->addWidget(
            new QLabel(QStringLiteral("検索キー 名称・摘要の文字列の一部を検索で絞り込みます。"),
                       materialPage));
    materialLayout->addLayout(captioned(
            materialPage,
            {{QStringLiteral("大項目"), m_largeName}, {QStringLiteral("中項目"), m_middleName}},
            true));
    materialLayout->addWidget(m_materials);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    for (const PickerButton &b : pickerButtons) {
        auto *button = new QPushButton(b.caption, this);
        button->setObjectName(b.objectName);
        // No button becomes the default by taking focus, so Enter does not press whichever button
        // is focused.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.action);
        buttonRow->addWidget(button);
    }
    // Found by object name, so BitBtn3 must stay unique among the dialog's children.
    m_takeAll = findChild<QPushButton *>(QStringLiteral("BitBtn3"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pages);
    layout->addLayout(buttonRow);

    for (SearchTable *list : {m_large, m_middle, m_materials}) {
        // Extended selection lets several rows be marked, and accept() takes all the marked rows.
        // Taking an entry from any list acts as OK.
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        connect(list, &SearchTable::entryTaken, this, &MaterialPicker::accept);
    }
    connect(m_materials, &SearchTable::moreRequested, this, &MaterialPicker::showMore);
    connect(m_pages, &QTabWidget::currentChanged, this, &MaterialPicker::pageChanged);
    // Each keystroke in either key searches again, and Enter in a key field is handed to the
    // materials list.
    for (QLineEdit *key : {m_key1, m_key2}) {
        connect(key, &QLineEdit::textChanged, this, &MaterialPicker::search);
        m_materials->takeEnterFrom(key);
    }
    connect(m_all, &QCheckBox::toggled, this, &MaterialPicker::search);
    m_largeName->installEventFilter(this);
    m_middleName->installEventFilter(this);
    // At least 1100 pixels wide; load() later fits the height to the screen.
    resize(std::max(sizeHint().width(), 1100), 640);
}

bool MaterialPicker::load(qint64 bl, qint64 bm)
{
    // Held for the whole load so that the page switches and check-box changes below do not trigger
    // pageChanged() or search().
    m_opening = true;
    // Fits the height to the primary screen: an available height of 1080 gives 1020, and the
    // height never goes below 400.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(width(), std::max(400, screen->availableGeometry().height() - 60));
    m_picked.reset();
    const auto large = m_masters.largeWorkTypes();
    // On a failed read pick() returns nothing without showing the window.
    if (!large) {
        m_opening = false;
        return false;
    }
    m_largeTypes = *large;
    // Supplier names keyed by code, for the 業者名 column.
    m_suppliers = m_lookups.supplierNames();
    // With a single large work type there is nothing to choose on the first page.
    const bool single = m_largeTypes.size() == 1;
    m_pages->setTabVisible(LargePage, !single);
    if (single)
        bl = m_largeTypes.front().bl;
    m_state.bl = bl;
    m_state.bm = bm;
    m_key1->clear();
    m_key2->clear();
    m_all->setChecked(false);
    // Every opening reads the materials afresh.
    m_catalogOf.reset();

    // The line's own work type comes first; a line without one finds the lists where the last
    // pick left them.
    const int row = bl >= 1 ? indexOf(m_largeTypes, bl, 0) : -1;
    showLarge(row >= 0 ? row : m_state.posL - 1);
    // search() is suppressed while opening, so the material page's search is run directly here.
    if (bl < 1) {
        showPage(LargePage);
    } else {
        loadMiddle(bm, m_state.posM);
        showPage(bm < 1 ? MiddlePage : MaterialPage);
        if (bm >= 1)
            runSearch();
    }
    m_opening = false;
    return true;
}

std::optional<MaterialPick> MaterialPicker::pick(qint64 bl, qint64 bm)
{
    // load() has already cleared m_picked, so only an OK in this opening yields a result.
    if (!load(bl, bm) || exec() != QDialog::Accepted)
        return std::nullopt;
    return m_picked;
}

void MaterialPicker::showLarge(int current)
{
    // The whole list is shown at once, with no further rows to request; a cursor of -1 becomes the
    // first row.
    m_large->showRows(workTypeRows(m_largeTypes), false);
    m_large->setCurrentEntry(std::max(current, 0));
}

void MaterialPicker::showMiddle(int current)
{
    m_middle->showRows(workTypeRows(m_middleTypes), false);
    m_middle->setCurrentEntry(std::max(current, 0));
}

void MaterialPicker::loadMiddle(qint64 bm, int pos)
{
    // Reads the middle work types of whichever large row has the cursor. A failed read leaves an
    // empty list.
    const qint64 bl = currentLarge();
    const int large = m_large->currentEntry();
    m_largeOfMiddle->setText(large >= 0 ? m_largeTypes[size_t(large)].name : QString());
    m_largeName->setText(m_largeOfMiddle->text());
    m_middleTypes = m_masters.middleWorkTypes(bl).value_or(std::vector<WorkType>());
    const int middle = bm >= 1 ? indexOf(m_middleTypes, bl, bm) : -1;
    // The cursor goes to bm's entry when it is found, otherwise to the 1-based pos: pos 1 gives
    // row 0.
    showMiddle(middle >= 0 ? middle : pos - 1);
    const int current = m_middle->currentEntry();
    m_middleName->setText(current >= 0 ? m_middleTypes[size_t(current)].name : QString());
}

SearchTable *MaterialPicker::listOf(int page) const
{
    // Any page other than the first two maps to the materials list.
    return page == LargePage ? m_large : page == MiddlePage ? m_middle : m_materials;
}

qint64 MaterialPicker::currentLarge() const
{
    const int row = m_large->currentEntry();
    // With no cursor row, the large code of the state in force is used.
    return row >= 0 ? m_largeTypes[size_t(row)].bl : m_state.bl;
}

qint64 MaterialPicker::currentMiddle() const
{
    const int row = m_middle->currentEntry();
    // 0 stands for no middle work type.
    return row >= 0 ? m_middleTypes[size_t(row)].bm : 0;
}

void MaterialPicker::showPage(int page)
{
    // setCurrentIndex() emits currentChanged; raising m_opening keeps pageChanged() from reacting.
    // The previous value is restored because load() also holds the flag.
    const bool wasOpening = m_opening;
    m_opening = true;
    m_pages->setCurrentIndex(page);
    m_opening = wasOpening;
    SearchTable *list = listOf(page);
    list->setFocus();
}

void MaterialPicker::pageChanged(int page)
{
    if (m_opening)
        return;
    // A lower page follows the cursor of the page above it.
    if (page == MiddlePage || page == MaterialPage) {
        // The middle list belongs to the current large work type when its first entry carries that
        // code. An empty list always counts as stale and is reloaded with the cursor on the first
        // row.
        const bool sameLarge = !m_middleTypes.empty() && m_middleTypes.front().bl == currentLarge();
        if (!sameLarge)
            loadMiddle(0, 1);
        else if (m_middle->currentEntry() >= 0)
            m_middleName->setText(m_middleTypes[size_t(m_middle->currentEntry())].name);
    }
    if (page == MaterialPage)
        runSearch();
}

QStringList MaterialPicker::materialTexts(const Material &m, int number) const
{
    // number is the 1-based place among the materials found. A material with no supplier code, or
    // an unknown one, gets an empty 業者名 cell.
    return {QString::number(number),
            m.name01,
            m.name02,
            m.tani,
            yen(m.kin01),
            yen(m.kin02),
            m.name03,
            m.sCd ? m_suppliers.value(*m.sCd) : QString()};
}

void MaterialPicker::search()
{
    if (!m_opening)
        runSearch();
}

void MaterialPicker::runSearch()
{
    // With 区分ＡＬＬ checked, of stays empty, which asks for the materials of every work type.
    std::optional<WorkTypeCode> of;
    if (!m_all->isChecked())
        of = WorkTypeCode{currentLarge(), currentMiddle()};
    // The outer optional says whether anything is cached, and the inner one says for which code.
    // Cached {3, 2} with current {3, 2} is reused, while toggling 区分ＡＬＬ or moving a cursor forces
    // a new read.
    const bool loaded = m_catalogOf && m_catalogOf->has_value() == of.has_value()
                        && (!of || ((*m_catalogOf)->bl == of->bl && (*m_catalogOf)->bm == of->bm));
    if (!loaded) {
        auto read = m_masters.materials(of);
        m_catalog = read ? std::move(*read) : std::vector<Material>();
        if (read)
            m_catalogOf = of;
        else
            m_catalogOf.reset();
    }
    // m_found holds indices into m_catalog of the materials in which both keys are found.
    m_found = findMaterials(m_catalog, m_key1->text(), m_key2->text());
    m_shownCount = 0;
    showFound(listChunk);
}

void MaterialPicker::showFound(int count)
{
    // With 250 found, 200 shown and count 100, end is 250: rows 201–250 are appended and more
    // becomes false.
    const int end = std::min(int(m_found.size()), m_shownCount + count);
    std::vector<QStringList> rows;
    rows.reserve(size_t(end - m_shownCount));
    for (int i = m_shownCount; i < end; ++i)
        rows.push_back(materialTexts(m_catalog[size_t(m_found[size_t(i)])], i + 1));
    const bool first = m_shownCount == 0;
    m_shownCount = end;
    const bool more = m_shownCount < int(m_found.size());
    // The first chunk replaces the list, later chunks append to it. more tells the list whether to
    // offer further rows, which come back through moreRequested and showMore().
    if (first)
        m_materials->showRows(rows, more);
    else
        m_materials->appendRows(rows, more);
}

void MaterialPicker::showMore()
{
    showFound(listChunk);
}

void MaterialPicker::takeAll()
{
    const int page = m_pages->currentIndex();
    SearchTable *list = listOf(page);
    // Every found material is shown first, so that selectAll() marks all of them and not just the
    // chunk on screen.
    if (page == MaterialPage)
        showFound(int(m_found.size()));
    list->selectAll();
    accept();
}

void MaterialPicker::accept()
{
    const int page = m_pages->currentIndex();
    SearchTable *list = listOf(page);
    const int current = list->currentEntry();
    // On an empty list the dialog stays open and nothing changes.
    if (current < 0)
        return;
    std::vector<int> marked = list->markedEntries();
    // Position numbers are passed for work types only when several rows are marked; materials
    // always get their 1-based place among those found.
    const bool several = !marked.empty();
    if (!several)
        marked = {current};
    std::vector<PickedRow> rows;
    // The saved positions are 1-based and change only here, so Cancel keeps the previous opening's
    // cursors. The large page resets bm to 0.
    MaterialPickState next = m_state;
    switch (page) {
    case LargePage:
        next.mode = PickMode::LargeWorkTypes;
        next.posL = current + 1;
        next.bl = m_largeTypes[size_t(current)].bl;
        next.bm = 0;
        for (const int r : marked) {
            const WorkType &t = m_largeTypes[size_t(r)];
            rows.push_back(
                    pickedWorkType(t.bl, 0, t.name, several ? std::optional(r + 1) : std::nullopt));
        }
        break;
    case MiddlePage:
        next.mode = PickMode::MiddleWorkTypes;
        next.posM = current + 1;
        next.bl = m_middleTypes[size_t(current)].bl;
        next.bm = m_middleTypes[size_t(current)].bm;
        for (const int r : marked) {
            const WorkType &t = m_middleTypes[size_t(r)];
            rows.push_back(pickedWorkType(
                    t.bl, t.bm, t.name, several ? std::optional(r + 1) : std::nullopt));
        }
        break;
    default:
        next.mode = PickMode::Materials;
        next.bl = currentLarge();
        next.bm = currentMiddle();
        next.posL = m_large->currentEntry() + 1;
        next.posM = m_middle->currentEntry() + 1;
        for (const int r : marked)
            rows.push_back(pickedMaterial(m_catalog[size_t(m_found[size_t(r)])], r + 1));
        break;
    }
    m_state = next;
    // Every branch sets next.mode, so dereferencing it here is valid.
    m_picked = MaterialPick{*next.mode, std::move(rows)};
    QDialog::accept();
}

void MaterialPicker::chooseLarge()
{
    const auto entries = m_masters.kousyuList(KousyuList::Large);
    if (!entries)
        return;
    // The chooser opens on the current code. A chosen large type that is missing from the loaded
    // list changes nothing.
    const auto chosen = m_chooser->pick(*entries, kousyuCode(currentLarge(), 0));
    if (!chosen)
        return;
    const int row = indexOf(m_largeTypes, chosen->lKubun, 0);
    if (row < 0)
        return;
    m_large->setCurrentEntry(row);
    // The middle list is reloaded for the new large type with its cursor on the first row, then
    // the materials are searched again.
    loadMiddle(0, 1);
    runSearch();
}

void MaterialPicker::chooseMiddle()
{
    const qint64 bl = currentLarge();
    const auto entries = m_masters.kousyuList(KousyuList::MiddleOfLarge, bl);
    if (!entries)
        return;
    const auto chosen = m_chooser->pick(*entries, kousyuCode(bl, currentMiddle()));
    if (!chosen)
        return;
    // Only the middle cursor moves, so the middle name is set here directly instead of through
    // loadMiddle().
    const int row = indexOf(m_middleTypes, chosen->lKubun, chosen->mKubun);
    if (row < 0)
        return;
    m_middle->setCurrentEntry(row);
    m_middleName->setText(m_middleTypes[size_t(row)].name);
    runSearch();
}

bool MaterialPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_largeName) {
            chooseLarge();
            // The double-click is consumed so the read-only field does not also handle it. All
            // other events pass on to QDialog.
            return true;
        }
        if (watched == m_middleName) {
            chooseMiddle();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vela::masters
