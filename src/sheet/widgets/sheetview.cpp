/*
 * Shows one sheet level as a grid over SheetModel and turns keys and mouse actions into calls on
 * WorkingSheets. The delegate gives each cell a frameless line editor whose validator fits the
 * column's field. Enter walks across the visible columns and down the rows, appending a row past
 * the last one. Enter on an empty lookup cell, or a double-click, opens a master picker, the
 * calendar or the calculator. Clicking the № column switches to multi-row marking, and any click
 * elsewhere ends it. Edits change WorkingSheets, whose sheetReloaded signal makes the view clear
 * its marks and put the cursor back on the current row.
 */
#include "sheetview.h"

#include "sheetmodel.h"

#include "masters/widgets/accountlist.h"
#include "masters/widgets/calendarpicker.h"
#include "masters/widgets/materialpicker.h"
#include "masters/widgets/supplierpicker.h"
#include "masters/widgets/unitlist.h"

#include "sheet/line.h"
#include "sheet/lineediting.h"

#include "tools/japanesetext.h"
#include "tools/widgets/calculatorwindow.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>

#include <set>

namespace vela::sheet {

namespace {
// The four numeric fields where Space and a double-click open the calculator.
bool isCalculatorField(const QString &field)
{
    return field == QLatin1String("M_KAZU") || field == QLatin1String("J_KAZU")
           || field == QLatin1String("KIN_01") || field == QLatin1String("KIN_02");
}

// Line texts are single-line and limited in half-width units (a full-width character counts
// two); anything longer is refused as it is typed.
class WidthValidator : public QValidator
{
public:
    WidthValidator(int width, QObject *parent)
        : QValidator(parent)
        , m_width(width)
    {}
    // Line breaks and tabs are stripped first, so pasted multi-line text becomes one line. The
    // width is then checked: a width of 20 takes ten full-width characters. An Invalid result
    // refuses the keystroke.
    State validate(QString &input, int &) const override
    {
        input = tools::removeLineBreaksAndTabs(input);
        return tools::textWidth(input) <= m_width ? Acceptable : Invalid;
    }

private:
    int m_width;
};

// Builds each cell editor, choosing its limit from the column's field and, for NAME01, from the
// row's line.
class SheetDelegate : public QStyledItemDelegate
{
public:
    SheetDelegate(WorkingSheets &sheets, Level level, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_sheets(sheets)
        , m_level(level)
    {}

    QWidget *createEditor(QWidget *parent,
                          const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        const QString field = sheetColumns()[size_t(index.column())].field;
        // The line may be null for a row out of range; NAME01 then gets the normal width.
        const Line *line = m_sheets.line(m_level, index.row());
        if (field == QLatin1String("NAME01")) {
            // A long name continues in the specification when that is blank.
            const bool spill = line && line->name02.value_or(QString()).isEmpty();
            // NAME01 takes 80 half-width units when the row's NAME02 is blank or absent, otherwise
            // only nameWidth.
            editor->setValidator(new WidthValidator(spill ? 80 : tools::nameWidth, editor));
        } else if (field == QLatin1String("NAME02")) {
            editor->setValidator(new WidthValidator(tools::nameWidth, editor));
        } else if (field == QLatin1String("NAME03")) {
            editor->setValidator(new WidthValidator(tools::remarkWidth, editor));
        } else if (field == QLatin1String("TAN")) {
            // The unit gets only a length cap of 12 characters, with no character check.
            editor->setMaxLength(12);
        } else if (field == QLatin1String("M_KAZU") || field == QLatin1String("J_KAZU")) {
            // Quantities take an optional minus sign, up to 9 integer digits and up to 4 decimals.
            // "-123.4567" passes and a tenth integer digit is refused; "" and "-" also pass, so
            // typing can start.
            editor->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("-?[0-9]{0,9}(\\.[0-9]{0,4})?")), editor));
        } else if (field == QLatin1String("KIN_01") || field == QLatin1String("KIN_02")) {
            // A price with decimals is taken and cut to whole yen, as the calculator's is.
            editor->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("-?[0-9]{0,12}(\\.[0-9]{0,4})?")), editor));
        } else {
            // Every other field takes whole numbers of up to 12 digits with an optional minus
            // sign.
            editor->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("-?[0-9]{0,12}")), editor));
        }
        return editor;
    }

private:
    WorkingSheets &m_sheets;
    Level m_level;
};
} // namespace

// The status-line hint for a column, sent by currentChanged; fields without a hint get an empty
// string.
QString columnHint(const QString &field)
{
    if (field == QLatin1String("NAME01"))
        return QStringLiteral("空白Enterキー又は、ダブルクリックで工種・部材選択ウィンドウが開きマ"
                              "スターから参照セットできます。");
    if (field == QLatin1String("NAME02"))
        return QStringLiteral("名称・摘要は半角４０文字までの入力が出来ます。摘要が空白の時、名称に"
                              "４０文字以上入力されたら４１文字以降を摘要にセットします。");
    if (field == QLatin1String("NAME03"))
        return QStringLiteral("備考は半角２０文字までの入力が出来ます。");
    if (isCalculatorField(field))
        return QStringLiteral(
                "Spaceキー又は、ダブルクリックで電卓ウィンドウが開き計算結果をセットできます。");
    if (field == QLatin1String("TAN"))
        return QStringLiteral("空白Enterキー又は、ダブルクリックで単位ウィンドウが開きマスターから"
                              "参照セットできます。");
    if (field == QLatin1String("S_CD"))
        return QStringLiteral("空白Enterキー又は、ダブルクリックで仕入先ウィンドウが開きマスターか"
                              "ら参照セットできます。Deleteボタンで解除します。");
    if (field == QLatin1String("KAMOKU_NAME"))
        return QStringLiteral("空白Enterキー又は、ダブルクリックで科目ウィンドウが開きマスターから"
                              "参照セットできます。");
    if (field == QLatin1String("E_DATE02"))
        return QStringLiteral(
                "ダブルクリックで本日日付をセットします。再度ダブルクリックで解除します。");
    if (field == QLatin1String("E_DATE03"))
        return QStringLiteral("ダブルクリックでカレンダーから日付をセットします。再度ダブルクリック"
                              "で解除します。");
    return {};
}

// The editors open on typing or the edit key only; double-clicks are handled by
// mouseDoubleClickEvent, which runs the cell's action. Selection starts as single cells and
// switches to whole rows only while rows are marked.
SheetView::SheetView(WorkingSheets &sheets,
                     Level level,
                     tools::CalculatorWindow &calculator,
                     QWidget *parent)
    : QTableView(parent)
    , m_sheets(sheets)
    , m_level(level)
    , m_calculator(calculator)
    , m_model(new SheetModel(sheets, level, this))
{
    setObjectName(QStringLiteral("DBGrid%1").arg(int(level)));
    setModel(m_model);
    setItemDelegate(new SheetDelegate(sheets, level, this));
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    verticalHeader()->hide();
    QPalette p = palette();
    p.setColor(QPalette::Highlight, QColor(0xC0, 0xDC, 0xC0)); // money green
    p.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(p);
    const auto &columns = sheetColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        setColumnWidth(int(i), columns[i].width);
    // The account column is refitted after any reload. Only this level's reload clears marks and
    // puts the cursor on WorkingSheets' current row, in a column of at least 1 so the № column
    // never holds the cursor. A negative row leaves the cursor as it is.
    connect(&sheets, &WorkingSheets::sheetReloaded, this, [this](Level reloaded) {
        // A sheet read may have brought the account names.
        fitAccountColumn();
        if (reloaded != m_level)
            return;
        // A reloaded sheet keeps no marks: its rows may have moved.
        clearMarks();
        const int row = m_sheets.currentRow(m_level);
        const int column = std::max(currentIndex().column(), 1);
        if (row >= 0)
            selectionModel()->setCurrentIndex(m_model->index(row, column),
                                              QItemSelectionModel::ClearAndSelect);
    });
}

// An empty field when there is no current cell.
QString SheetView::currentField() const
{
    const int column = currentIndex().column();
    return column >= 0 ? sheetColumns()[size_t(column)].field : QString();
}

// An index out of range does nothing. In marking mode, NoUpdate moves only the cursor and keeps
// the selection.
void SheetView::focusCell(int row, const QString &field)
{
    const QModelIndex index = m_model->index(row, columnOf(field));
    if (!index.isValid())
        return;
    // Moving the cursor leaves marked rows marked.
    if (selectionMode() == QAbstractItemView::MultiSelection)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    else
        setCurrentIndex(index);
    scrollTo(index);
}

// The Estimate view hides the budget columns and the Budget view hides the estimate columns; any
// other view shows both sets.
void SheetView::setColumnView(ColumnView view)
{
    static const QStringList estimate
            = {QStringLiteral("M_KAZU"), QStringLiteral("KIN_02"), QStringLiteral("KIN_MITU")};
    static const QStringList budget = {QStringLiteral("J_KAZU"),
                                       QStringLiteral("KIN_01"),
                                       QStringLiteral("KIN_JIKKO"),
                                       QStringLiteral("KAMOKU_NAME"),
                                       QStringLiteral("KIN_ARARI"),
                                       QStringLiteral("KIN_RIEKIRITU"),
                                       QStringLiteral("S_CD"),
                                       QStringLiteral("TRAD_NAME")};
    for (const QString &f : estimate)
        setColumnHidden(columnOf(f), view == ColumnView::Budget);
    for (const QString &f : budget)
        setColumnHidden(columnOf(f), view == ColumnView::Estimate);
}

// Each width scales by point size over 9, with sizes below 8 treated as 8. A 90-pixel column
// becomes 120 at 12 points and 80 at 6 points. Rows are the font height plus 6.
void SheetView::setSheetFont(int pointSize)
{
    QFont f = font();
    f.setPointSize(pointSize);
    setFont(f);
    // Columns keep their proportions to the font: the layout was made for 9 points.
    const auto &columns = sheetColumns();
    for (size_t i = 0; i < columns.size(); ++i)
        setColumnWidth(int(i), columns[i].width * std::max(pointSize, 8) / 9);
    verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    // Zeroing the remembered width makes fitAccountColumn set the column whatever its previous
    // width.
    m_accountWidth = 0;
    fitAccountColumn();
}

void SheetView::fitAccountColumn()
{
    // 科目 shows an account's name, or the roll-up and composite marks: the column is as wide
    // as the longest of them in either face of the rows.
    QStringList names = m_sheets.accountNames();
    names << QStringLiteral("集計") << QStringLiteral("複合");
    const int column = columnOf(QStringLiteral("KAMOKU_NAME"));
    const SheetColumn &account = sheetColumns()[size_t(column)];
    int widest = horizontalHeader()->fontMetrics().horizontalAdvance(account.title);
    for (const bool subtotal : {false, true}) {
        QFont face = rowFont(subtotal);
        face.setPointSize(font().pointSize());
        const QFontMetrics metrics(face);
        for (const QString &name : std::as_const(names))
            widest = std::max(widest, metrics.horizontalAdvance(name));
    }
    // with the cell's margins on either side
    const int width = std::max(account.width * std::max(font().pointSize(), 8) / 9, widest + 12);
    // Set again only when the names call for another width, so that a column the user has
    // dragged wider stays so.
    if (width == m_accountWidth)
        return;
    m_accountWidth = width;
    setColumnWidth(column, width);
}

// Switches to row marking and marks every row; clearMarks or a click outside the № column ends it.
void SheetView::markAllRows()
{
    setSelectionMode(QAbstractItemView::MultiSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    selectAll();
}

// Empty unless rows are marked, even when a cell is selected. The set removes the duplicates that
// one row's many selected cells give, and returns the rows ascending.
std::vector<int> SheetView::markedRows() const
{
    if (selectionMode() != QAbstractItemView::MultiSelection)
        return {};
    std::set<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return {rows.begin(), rows.end()};
}

// Does nothing outside marking mode; otherwise it returns to selecting single cells.
void SheetView::clearMarks()
{
    if (selectionMode() != QAbstractItemView::MultiSelection)
        return;
    clearSelection();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
}

// Only a row change is reported to WorkingSheets, and only a column change sends a new hint; an
// invalid current index sends neither.
void SheetView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.row() != previous.row() && current.isValid())
        m_sheets.setCurrentRow(m_level, current.row());
    if (current.column() != previous.column() && current.isValid())
        emit hintChanged(columnHint(sheetColumns()[size_t(current.column())].field));
}

// Only editing started by typing is checked here, and refusedUnderParent may show a notice. The
// edit key goes straight through.
bool SheetView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger == AnyKeyPressed && refusedUnderParent())
        return false;
    return QTableView::edit(index, trigger, event);
}

// The flag is set by keyPressEvent. Only a submitting close walks on; a close that reverts, such
// as Escape, just clears the flag.
void SheetView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Enter in a cell editor posts the cell, then walks on one cell as Enter does outside one.
    if (m_walkAfterEdit) {
        m_walkAfterEdit = false;
        if (hint == QAbstractItemDelegate::SubmitModelCache)
            moveToNextColumn();
    }
}

// Stores the typed text and closes the editor through the base class, so the override's walk after
// Enter does not run. Called before a row is appended, so the text is kept before the sheet
// changes.
void SheetView::postOpenEditor()
{
    if (state() != EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Focus is checked before the base reset, which removes the editor that may hold it.
void SheetView::reset()
{
    // A sheet read again drops the open editor; the focus stays in the grid instead of passing
    // to the next widget of the window.
    const QWidget *focus = QApplication::focusWidget();
    const bool focusInside = focus && (focus == this || isAncestorOf(focus));
    QTableView::reset();
    if (focusInside && !hasFocus())
        setFocus();
}

// Cases that break fall through to the base key handling; the ones that return take the key whole.
void SheetView::keyPressEvent(QKeyEvent *event)
{
    const int row = currentIndex().row();
    const QString field = currentField();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (state() == EditingState) {
            // The editor passes its Enter on after it asked to be posted and closed: the walk
            // follows the close, with the typed text in place.
            m_walkAfterEdit = true;
            return;
        }
        enterKey();
        return;
    case Qt::Key_Space:
        if (isCalculatorField(field)) {
            openCalculator(row, field);
            return;
        }
        break;
    case Qt::Key_Delete:
        // Ctrl+Delete deletes the row (edit menu); the plain key clears the cell.
        if (!(event->modifiers() & Qt::ControlModifier)
            && (field == QLatin1String("KU_TAX") || field == QLatin1String("E_DATE02")
                || field == QLatin1String("E_DATE03") || field == QLatin1String("S_CD"))) {
            m_sheets.clearCell(m_level, row, field);
            return;
        }
        break;
    case Qt::Key_Down:
        // Down on the last row appends a row unless Shift is held, storing any open editor first.
        // A negative result means no row was added. The cursor keeps its column, or uses NAME01
        // when there is none.
        if (row == m_model->rowCount() - 1 && !(event->modifiers() & Qt::ShiftModifier)) {
            postOpenEditor();
            const int added = m_sheets.appendRow(m_level);
            if (added >= 0)
                focusCell(added, field.isEmpty() ? QStringLiteral("NAME01") : field);
            return;
        }
        break;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

// No line under the cursor leaves the key unused. A locked row only steps to the next row's
// NAME01, and does nothing on the last row.
void SheetView::enterKey()
{
    const int row = currentIndex().row();
    const QString field = currentField();
    const Line *line = m_sheets.line(m_level, row);
    if (!line)
        return;
    if (line->isLocked()) {
        if (row + 1 < m_model->rowCount())
            focusCell(row + 1, QStringLiteral("NAME01"));
        return;
    }
    // An empty lookup cell opens its picker instead of walking. The name and supplier pickers
    // apply only when they were set through setPickers.
    if (field == QLatin1String("TAN") && line->tan.value_or(QString()).isEmpty()) {
        pickUnit(row);
        return;
    }
    // An account code of zero, below zero or absent counts as empty.
    if (field == QLatin1String("KAMOKU_NAME") && line->kamoku.value_or(0) <= 0) {
        if (!refusedUnderParent())
            pickAccount(row);
        return;
    }
    if (field == QLatin1String("NAME01") && line->name01.value_or(QString()).isEmpty()
        && m_materials) {
        if (!refusedUnderParent())
            pickMaterial(row);
        return;
    }
    if (field == QLatin1String("S_CD") && !line->sCd && m_suppliers) {
        if (!refusedUnderParent())
            pickSupplier(row);
        return;
    }
    moveToNextColumn();
}

// Before NAME03 the walk steps right past hidden columns to the next visible one. From NAME03
// onward it goes to the next row's NAME01, and on the last row it stores the editor and appends a
// row.
void SheetView::moveToNextColumn()
{
    const int row = currentIndex().row();
    int column = currentIndex().column();
    if (column < columnOf(QStringLiteral("NAME03"))) {
        do {
            ++column;
        } while (column < m_model->columnCount() && isColumnHidden(column));
        if (column < columnOf(QStringLiteral("NAME03")) || !isColumnHidden(column)) {
            setCurrentIndex(m_model->index(row, column));
            return;
        }
    }
    if (row + 1 < m_model->rowCount()) {
        focusCell(row + 1, QStringLiteral("NAME01"));
        return;
    }
    postOpenEditor();
    const int added = m_sheets.appendRow(m_level);
    if (added >= 0)
        focusCell(added, QStringLiteral("NAME01"));
}

// Read-only sheets, subtotal lines, lines whose NAME02 holds the subtotal caption and cells the
// model refuses open no calculator. A cancelled or zero result changes nothing. A stored value
// moves the cursor one column right, wrapping to column 1 at the end.
void SheetView::openCalculator(int row, const QString &field)
{
    const Line *line = m_sheets.line(m_level, row);
    if (!line || m_sheets.sheetReadOnly(m_level) || line->isSubtotal()
        || line->name02.value_or(QString()).contains(subtotalCaption())
        || !m_model->cellEditable(row, field))
        return;
    const tools::CalculatorOutcome outcome = m_calculator.ask(calculatorStartText(*line, field));
    if (!outcome.accepted || outcome.value == 0)
        return;
    if (m_sheets.applyCalculator(m_level, row, field, outcome.value, outcome.formula)) {
        const int next = currentIndex().column() + 1;
        setCurrentIndex(m_model->index(row, next < m_model->columnCount() ? next : 1));
    }
}

// The global point below the current cell's bottom-left corner, where the unit and account lists
// open.
QPoint SheetView::underCurrentCell() const
{
    return viewport()->mapToGlobal(visualRect(currentIndex()).bottomLeft());
}

void SheetView::pickUnit(int row)
{
    masters::Lookups *lookups = m_sheets.lookups();
    if (!lookups)
        return;
    masters::UnitList list(*lookups, this);
    if (const auto unit = list.pick(underCurrentCell()))
        m_sheets.setUnit(m_level, row, unit->name);
}

// Either picker may be null; enterKey and the pick methods then skip that lookup.
void SheetView::setPickers(masters::MaterialPicker *materials, masters::SupplierPicker *suppliers)
{
    m_materials = materials;
    m_suppliers = suppliers;
}

void SheetView::pickMaterial(int row)
{
    const Line *line = m_sheets.line(m_level, row);
    if (!m_materials || !line || line->isSubtotal() || line->isLocked())
        return;
    // A line not taken from the masters yet opens on the work type of the row above its sheet.
    qint64 bl = line->blKubun.value_or(0);
    qint64 bm = line->bmKubun.value_or(0);
    const std::optional<Line> &parent
            = m_level == Level::Detail ? m_sheets.breakdownParent() : m_sheets.summaryParent();
    // Only the breakdown and detail sheets borrow the parent's work type. For example, a detail
    // line with no work type, under a breakdown line with 3 and 12, opens the chooser on 3 and 12.
    if (bl <= 0 && m_level != Level::Summary && parent) {
        bl = parent->blKubun.value_or(0);
        bm = parent->bmKubun.value_or(0);
    }
    const auto pick = m_materials->pick(bl, bm);
    if (pick && m_sheets.placePicks(m_level, row, *pick))
        focusCell(row, QStringLiteral("NAME01"));
}

void SheetView::pickSupplier(int row)
{
    const Line *line = m_sheets.line(m_level, row);
    if (!m_suppliers || !line || line->isSubtotal() || line->isLocked())
        return;
    // The line's work type lists its suppliers first.
    const qint64 bl = line->blKubun.value_or(0);
    const qint64 bm = line->bmKubun.value_or(0);
    // A work type of 3 and 12 asks for key 312; when either part is missing the key is 0.
    if (const auto code = m_suppliers->pick(bl > 0 && bm > 0 ? bl * 100 + bm : 0))
        m_sheets.setSupplier(m_level, row, *code);
}

void SheetView::pickAccount(int row)
{
    masters::Lookups *lookups = m_sheets.lookups();
    const Line *line = m_sheets.line(m_level, row);
    if (!lookups || !line || !accountEditable(m_level, *line))
        return;
    masters::AccountList list(*lookups, this);
    if (const auto account = list.pick(underCurrentCell()))
        m_sheets.setAccount(m_level, row, account->code);
}

// A writable sheet refuses nothing. A read-only one always refuses, and shows the notice only when
// its parent row is a subtotal; a read-only summary sheet refuses silently.
bool SheetView::refusedUnderParent()
{
    if (!m_sheets.sheetReadOnly(m_level))
        return false;
    const bool subtotalParent = (m_level == Level::Breakdown && m_sheets.summaryParent()
                                 && m_sheets.summaryParent()->isSubtotal())
                                || (m_level == Level::Detail && m_sheets.breakdownParent()
                                    && m_sheets.breakdownParent()->isSubtotal());
    if (subtotalParent)
        m_sheets.messages().notice(noEditUnderSubtotalMessage());
    return true;
}

// A toggle: a set change date is cleared, otherwise the calendar opens on today and a chosen date
// is stored.
void SheetView::pickChangeDate(int row)
{
    const Line *line = m_sheets.line(m_level, row);
    if (!line)
        return;
    if (line->eDate03) {
        m_sheets.setChangeDate(m_level, row, std::nullopt);
        return;
    }
    masters::CalendarPicker picker(this);
    if (const auto date = picker.pick(m_sheets.clock().today()))
        m_sheets.setChangeDate(m_level, row, *date);
}

// Fields not listed here have no double-click action.
void SheetView::cellAction(int row, const QString &field)
{
    if (isCalculatorField(field))
        openCalculator(row, field);
    else if (field == QLatin1String("E_DATE02"))
        m_sheets.toggleConfirmDate(m_level, row);
    else if (field == QLatin1String("E_DATE03"))
        pickChangeDate(row);
    else if (field == QLatin1String("TAN"))
        pickUnit(row);
    else if (field == QLatin1String("KAMOKU_NAME"))
        pickAccount(row);
    else if (field == QLatin1String("NAME01") || field == QLatin1String("NAME02"))
        pickMaterial(row);
    else if (field == QLatin1String("S_CD"))
        pickSupplier(row);
}

// Clicks outside the cells and on summary subtotal rows do nothing. The base handler is never
// called, so a double-click opens no editor.
void SheetView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const Line *line = m_sheets.line(m_level, index.row());
    if (m_level == Level::Summary && line && line->kuSKeta.value_or(0) == subtotalRowKind)
        return;
    if (refusedUnderParent())
        return;
    cellAction(index.row(), sheetColumns()[size_t(index.column())].field);
}

// A click in the № column starts row marking; the first such click clears the single-cell
// selection, so that cell does not count as a mark. Any other click ends marking.
void SheetView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.column() == 0) {
        // The № cell marks whole rows for multi-row operations; the selected cell is no mark.
        if (selectionMode() != QAbstractItemView::MultiSelection)
            clearSelection();
        setSelectionMode(QAbstractItemView::MultiSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
    } else {
        clearMarks();
    }
    QTableView::mousePressEvent(event);
}

// Each 120 of wheel angle is one step, so 240 sends 2. Smaller deltas send nothing but are still
// taken, so Ctrl+wheel never scrolls the grid.
void SheetView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            emit fontSizeWheeled(steps);
        event->accept();
        return;
    }
    QTableView::wheelEvent(event);
}

} // namespace vela::sheet
