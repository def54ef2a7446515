/*
 * Presents one level of the working sheets as a table for Qt views. A fixed column table gives
 * each column its line field, title, width and whether it can be edited. data reads each cell from
 * the line WorkingSheets holds, works out the money columns through calculatedFields, and picks
 * colour and font from the line's dates, lock and subtotal state. Edits go back through
 * WorkingSheets::editCell. The model follows sheetReloaded for its own level, repainting the table
 * or resetting it when the row count changed.
 */
#include "sheetmodel.h"

#include "sheet/calculation.h"
#include "sheet/figuretext.h"

#include "tools/numberformat.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace vela::sheet {

namespace {
// Edit text of a quantity: the stored integer as a db::Numeric with 4 as its second argument, in
// short form. It is empty when the line has no quantity.
QString plainQuantity(std::optional<qint64> units)
{
    if (!units)
        return {};
    return db::Numeric{*units, 4}.toShortString();
}

// The columns shown right-aligned, together with the row number.
bool isNumberField(const QString &field)
{
    return field == QLatin1String("M_KAZU") || field == QLatin1String("J_KAZU")
           || field == QLatin1String("KIN_01") || field == QLatin1String("KIN_02")
           || field == QLatin1String("KIN_MITU") || field == QLatin1String("KIN_JIKKO")
           || field == QLatin1String("KIN_ARARI") || field == QLatin1String("KIN_RIEKIRITU")
           || field == QLatin1String("S_CD");
}

} // namespace

// Subtotal rows take gothic faces and other rows take mincho faces, each list tried in order.
QFont rowFont(bool subtotal)
{
    QFont font = QGuiApplication::font();
    // The Windows faces first; on Linux fontconfig falls back to the installed Japanese faces.
    font.setFamilies(subtotal ? QStringList{QStringLiteral("ＭＳ ゴシック"),
                                            QStringLiteral("IPAGothic"),
                                            QStringLiteral("Noto Sans CJK JP")}
                              : QStringList{QStringLiteral("ＭＳ 明朝"),
                                            QStringLiteral("IPAMincho"),
                                            QStringLiteral("Noto Serif CJK JP")});
    return font;
}

// Field, title, width and editable flag for each column. A column's position here is the model's
// column index, so anything that finds columns through columnOf follows this order.
const std::vector<SheetColumn> &sheetColumns()
{
    static const std::vector<SheetColumn> columns = {
            {QStringLiteral("№"), QString(), 48, false},
            {QStringLiteral("NAME01"), QStringLiteral("名　称"), 240, true},
            {QStringLiteral("NAME02"), QStringLiteral("摘　要"), 240, true},
            {QStringLiteral("M_KAZU"), QStringLiteral("数 量"), 100, true},
            {QStringLiteral("TAN"), QStringLiteral("単位"), 50, true},
            {QStringLiteral("KIN_02"), QStringLiteral("単　価"), 110, true},
            {QStringLiteral("KIN_MITU"), QStringLiteral("金　額"), 110, false},
            {QStringLiteral("J_KAZU"), QStringLiteral("実行数量"), 100, true},
            {QStringLiteral("KIN_01"), QStringLiteral("原価"), 110, true},
            {QStringLiteral("KIN_JIKKO"), QStringLiteral("実行予算"), 110, false},
            {QStringLiteral("NAME03"), QStringLiteral("備　考"), 121, true},
            {QStringLiteral("KIN_ARARI"), QStringLiteral("粗利"), 110, false},
            {QStringLiteral("KIN_RIEKIRITU"), QStringLiteral("利益率"), 72, false},
            {QStringLiteral("KAMOKU_NAME"), QStringLiteral("科目"), 42, false},
            {QStringLiteral("S_CD"), QStringLiteral("業者CD"), 68, true},
            {QStringLiteral("TRAD_NAME"), QStringLiteral("仕入業者名"), 209, false},
            {QStringLiteral("E_DATE02"), QStringLiteral("確認日"), 75, false},
            {QStringLiteral("E_DATE03"), QStringLiteral("変更日"), 70, false},
            {QStringLiteral("KU_TAX"), QStringLiteral("税区分"), 71, true},
    };
    return columns;
}

// Linear search by field name. It gives -1 for a field not in the table, and cellEditable treats
// that as not editable.
int columnOf(const QString &field)
{
    const auto &columns = sheetColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].field == field)
            return int(i);
    }
    return -1;
}

SheetModel::SheetModel(WorkingSheets &sheets, Level level, QObject *parent)
    : QAbstractTableModel(parent)
    , m_sheets(sheets)
    , m_level(level)
    , m_rows(int(sheets.sheet(level).lines.size()))
{
    connect(&sheets, &WorkingSheets::sheetReloaded, this, &SheetModel::refresh);
}

// sheetReloaded comes for every level, and other levels are ignored. With the same number of rows
// the whole table is reported changed, which keeps the view's current index and selection; a new
// count resets the model. An empty sheet whose size did not change emits nothing.
void SheetModel::refresh(Level level)
{
    if (level != m_level)
        return;
    const int rows = int(m_sheets.sheet(level).lines.size());
    if (rows == m_rows) {
        if (rows > 0)
            emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int SheetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int SheetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(sheetColumns().size());
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < columnCount())
        return sheetColumns()[size_t(section)].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant SheetModel::display(const Line &line, const QString &field) const
{
    // Worked out on each call from the line and the level's groups, so the amount, budget, profit
    // and rate columns follow the stored quantities and prices.
    const CalculatedFields calc = calculatedFields(line, m_sheets.sheet(m_level).groups);
    if (field == QLatin1String("NAME01"))
        return line.name01.value_or(QString());
    if (field == QLatin1String("NAME02"))
        return line.name02.value_or(QString());
    if (field == QLatin1String("NAME03"))
        return line.name03.value_or(QString());
    if (field == QLatin1String("TAN"))
        return line.tan.value_or(QString());
    if (field == QLatin1String("M_KAZU"))
        return quantityText(line.mKazu);
    if (field == QLatin1String("J_KAZU"))
        return quantityText(line.jKazu);
    if (field == QLatin1String("KIN_02"))
        return amountText(line.kin02);
    if (field == QLatin1String("KIN_01"))
        return amountText(line.kin01);
    if (field == QLatin1String("KIN_MITU"))
        return amountText(calc.estimate);
    if (field == QLatin1String("KIN_JIKKO"))
        return amountText(calc.budget);
    // Profit keeps up to two decimals. The profit rate shows exactly two, and nothing when there
    // is no rate.
    if (field == QLatin1String("KIN_ARARI"))
        return tools::formatNumber(double(calc.profit), u"#,###.##");
    if (field == QLatin1String("KIN_RIEKIRITU"))
        return calc.profitRate ? tools::formatNumber(*calc.profitRate, u"0.00") : QString();
    if (field == QLatin1String("KAMOKU_NAME")) {
        // An account of the account list shows its name, the roll-up and composite marks their
        // captions.
        const bool plainCode = line.kamoku && calc.accountName == QString::number(*line.kamoku);
        // plainCode holds when the calculated name is just the account's digits, e.g. kamoku 512
        // with accountName "512". Then the account list's name is shown, or "512" again if the
        // list has no name for it.
        const QString name = plainCode ? m_sheets.accountName(*line.kamoku) : QString();
        return name.isEmpty() ? calc.accountName : name;
    }
    if (field == QLatin1String("S_CD"))
        return line.sCd ? QString::number(*line.sCd) : QString();
    if (field == QLatin1String("TRAD_NAME"))
        return line.sCd ? m_sheets.supplierName(*line.sCd) : QString();
    if (field == QLatin1String("E_DATE02"))
        return line.eDate02 ? line.eDate02->toString(QStringLiteral("MM/dd")) : QString();
    if (field == QLatin1String("E_DATE03"))
        return line.eDate03 ? line.eDate03->toString(QStringLiteral("MM/dd")) : QString();
    // Any positive tax class shows 非課税; zero or none leaves the cell empty.
    if (field == QLatin1String("KU_TAX"))
        return line.kuTax.value_or(0) > 0 ? QStringLiteral("非課税") : QString();
    return {};
}

// Editors get raw values: prices and the tax class as plain integers without grouping, and
// quantities in short form. The other fields edit the text they display.
QString SheetModel::editText(const Line &line, const QString &field) const
{
    if (field == QLatin1String("M_KAZU"))
        return plainQuantity(line.mKazu);
    if (field == QLatin1String("J_KAZU"))
        return plainQuantity(line.jKazu);
    if (field == QLatin1String("KIN_02"))
        return line.kin02 ? QString::number(*line.kin02) : QString();
    if (field == QLatin1String("KIN_01"))
        return line.kin01 ? QString::number(*line.kin01) : QString();
    if (field == QLatin1String("KU_TAX"))
        return line.kuTax ? QString::number(*line.kuTax) : QString();
    return display(line, field).toString();
}

QVariant SheetModel::data(const QModelIndex &index, int role) const
{
    const Line *line = m_sheets.line(m_level, index.row());
    if (!line || index.column() < 0 || index.column() >= columnCount())
        return {};
    const SheetColumn &column = sheetColumns()[size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        // Column 0 shows the row's position counted from 1, not a stored value.
        if (index.column() == 0)
            return index.row() + 1;
        return display(*line, column.field);
    case Qt::EditRole:
        return editText(*line, column.field);
    case Qt::TextAlignmentRole:
        if (index.column() == 0 || isNumberField(column.field))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        // The first match wins: a confirmation date (yellow) over a change date (blue) over a
        // subtotal (button colour) over a non-editable column (grey).
        if (line->eDate02)
            return QBrush(Qt::yellow);
        if (line->eDate03)
            return QBrush(QColor(0xA6, 0xCA, 0xF0));
        if (line->isSubtotal())
            return QGuiApplication::palette().brush(QPalette::Button);
        if (!column.editable)
            return QBrush(QColor(0xE8, 0xE8, 0xE8));
        return {};
    case Qt::ForegroundRole: {
        // Locked lines stay black. Other lines turn red when their profit is negative.
        if (line->isLocked())
            return QBrush(Qt::black);
        const CalculatedFields calc = calculatedFields(*line, m_sheets.sheet(m_level).groups);
        return calc.profit < 0 ? QBrush(Qt::red) : QBrush(Qt::black);
    }
    case Qt::FontRole:
        return rowFont(line->isSubtotal());
    default:
        return {};
    }
}

bool SheetModel::cellEditable(int row, const QString &field) const
{
    const Line *line = m_sheets.line(m_level, row);
    const int column = columnOf(field);
    // Unknown fields, columns marked read-only in the table, and a read-only sheet refuse every
    // edit.
    if (!line || column < 0 || !sheetColumns()[size_t(column)].editable
        || m_sheets.sheetReadOnly(m_level))
        return false;
    const bool quantity = field == QLatin1String("M_KAZU") || field == QLatin1String("J_KAZU");
    const bool price = field == QLatin1String("KIN_01") || field == QLatin1String("KIN_02");
    // Quantities, prices and the supplier code stay fixed on locked and subtotal lines. Their
    // texts can still be edited there.
    if ((quantity || price || field == QLatin1String("S_CD"))
        && (line->isLocked() || line->isSubtotal()))
        return false;
    // Prices are also refused by account code: from 778 up on the summary level and from 701 up on
    // the breakdown level. A line with no account counts as 0 and stays editable.
    if (price) {
        const qint64 account = line->kamoku.value_or(0);
        if (m_level == Level::Summary && account >= 778)
            return false;
        if (m_level == Level::Breakdown && account >= 701)
            return false;
    }
    return true;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The row-number column is never editable.
    if (index.column() > 0
        && cellEditable(index.row(), sheetColumns()[size_t(index.column())].field))
        f |= Qt::ItemIsEditable;
    return f;
}

bool SheetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() == 0)
        return false;
    const QString field = sheetColumns()[size_t(index.column())].field;
    const Line *line = m_sheets.line(m_level, index.row());
    // Text equal to the current edit text is not sent on, e.g. typing 1500 over a price of 1500,
    // so no edit is made for it.
    if (!line || value.toString() == editText(*line, field))
        return false;
    // The model emits nothing here itself and leaves repainting to refresh.
    return m_sheets.editCell(m_level, index.row(), field, value.toString());
}

} // namespace vela::sheet
