/*
 * Builds the file-import dialog around a ColumnMapping. The left grid lists each column of the
 * file with an example value, its target code and its target name. The right grid lists the
 * targets a code may name. Each user action calls one ColumnMapping operation and then redraws the
 * left grid from the mapping with showColumns, so the grid only mirrors the mapping and holds no
 * state of its own. startImport disables the other controls, runs importRecords with a callback
 * that pumps events and reports cancellation, and accepts the dialog when the import returns a
 * line count.
 */
#include "columnmappingdialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vela::output {

namespace {
// Column indices of the left grid, in the order of the titles given to table() in the constructor.
enum ColumnField { ColumnName, Example, TargetCode, TargetName };

// Makes an empty grid with one column per title, no row header, the last column stretched and
// single whole-row selection; the parent widget owns it.
QTableWidget *table(QWidget *parent, const QString &name, const QStringList &titles)
{
    auto *t = new QTableWidget(0, int(titles.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(titles);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    return t;
}

// Only the TargetCode cell of the left grid is created without this, so it is the one cell the
// user can type into.
QTableWidgetItem *readOnly(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}
} // namespace

ColumnMappingDialog::ColumnMappingDialog(ColumnMapping &mapping,
                                         const QString &fileName,
                                         QWidget *parent)
    : QDialog(parent)
    , m_mapping(mapping)
    , m_columns(table(this,
                      QStringLiteral("DBGrid1"),
                      {QStringLiteral("列名"),
                       QStringLiteral("例題"),
                       QStringLiteral("CD"),
                       QStringLiteral("対応列名")}))
    , m_targets(table(this,
                      QStringLiteral("DBGrid2"),
                      {QStringLiteral("CD"),
                       QStringLiteral("名称"),
                       QStringLiteral("項目"),
                       QStringLiteral("型")}))
    , m_firstLineIsData(new QCheckBox(QStringLiteral("先頭もデーター"), this))
    , m_record(new QLabel(this))
    , m_progress(new QProgressBar(this))
{
    setObjectName(QStringLiteral("TBZAI_CMV"));
    setWindowTitle(QStringLiteral("ファイル取込"));
    m_firstLineIsData->setObjectName(QStringLiteral("CheckBox1"));
    m_record->setObjectName(QStringLiteral("L_RECORD"));
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar is shown only while startImport runs.
    m_progress->hide();
    // The target grid is only a picker: a double click copies its code into the left grid's
    // current row through takeTarget.
    m_targets->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_targets->setToolTip(QStringLiteral("ダブルクリックで選択中の列に対応CDをセットします。"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
            QStringLiteral("部材マスターのカンマ・ＴＡＢ区切のCSV・TEXTファイルを読み込みます。"),
            this));
    layout->addWidget(new QLabel(
            QStringLiteral("文字列の途中にカンマがあると読み込みにずれが出ることがあります。"),
            this));
    auto *file = new QLabel(fileName, this);
    file->setObjectName(QStringLiteral("L_FILE"));
    layout->addWidget(file);

    auto *browse = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("ﾚｺｰﾄﾞNo"), this);
    auto *previous = new QPushButton(QStringLiteral("←"), this);
    previous->setObjectName(QStringLiteral("SB_PREV"));
    auto *next = new QPushButton(QStringLiteral("→"), this);
    next->setObjectName(QStringLiteral("SB_NEXT"));
    browse->addWidget(caption);
    browse->addWidget(m_record);
    browse->addWidget(previous);
    browse->addWidget(next);
    browse->addSpacing(24);
    browse->addWidget(m_firstLineIsData);
    browse->addStretch();
    layout->addLayout(browse);

    layout->addWidget(new QLabel(QStringLiteral("CDに右表の対応CDをセットします。　↓"), this));
    auto *grids = new QHBoxLayout;
    grids->addWidget(m_columns, 3);
    grids->addWidget(m_targets, 2);
    layout->addLayout(grids, 1);

    auto *buttons = new QHBoxLayout;
    auto *save = new QPushButton(QStringLiteral("対応CD登録"), this);
    save->setObjectName(QStringLiteral("SB_CD_SAVE"));
    auto *recall = new QPushButton(QStringLiteral("対応CD呼出"), this);
    recall->setObjectName(QStringLiteral("SB_CD_LOAD"));
    auto *start = new QPushButton(QStringLiteral("取込開始"), this);
    start->setObjectName(QStringLiteral("SB_START"));
    m_close = new QPushButton(QStringLiteral("閉じる"), this);
    m_close->setObjectName(QStringLiteral("SB_CLOSE"));
    QPushButton *close = m_close;
    buttons->addWidget(save);
    buttons->addWidget(recall);
    buttons->addStretch();
    buttons->addWidget(m_progress);
    buttons->addWidget(start);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Filled once; takeTarget indexes mappingTargets() by the same row, so the rows here must stay
    // in that order.
    m_targets->setRowCount(int(mappingTargets().size()));
    for (int r = 0; r < int(mappingTargets().size()); ++r) {
        const MappingTarget &t = mappingTargets()[size_t(r)];
        m_targets->setItem(r, 0, readOnly(QString::number(t.code)));
        m_targets->setItem(r, 1, readOnly(t.name));
        m_targets->setItem(r, 2, readOnly(t.column));
        m_targets->setItem(r, 3, readOnly(t.kind));
    }
    m_targets->resizeColumnsToContents();
    m_columns->setColumnWidth(ColumnName, 140);
    m_columns->setColumnWidth(Example, 260);
    m_columns->setColumnWidth(TargetCode, 48);

    connect(previous, &QPushButton::clicked, this, [this] { step(-1); });
    connect(next, &QPushButton::clicked, this, [this] { step(1); });
    // The choice goes to the mapping first, then the columns are redrawn from it.
    connect(m_firstLineIsData, &QCheckBox::toggled, this, [this](bool on) {
        m_mapping.setFirstLineIsData(on);
        showColumns();
    });
    // Every cell edit arrives here, but targetEdited passes on only those of the TargetCode column
    // made outside a redraw.
    connect(m_columns, &QTableWidget::cellChanged, this, &ColumnMappingDialog::targetEdited);
    connect(m_targets, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        takeTarget(row);
    });
    connect(save, &QPushButton::clicked, this, [this] { m_mapping.saveCorrespondence(); });
    // The grid is redrawn only when a correspondence was actually recalled.
    connect(recall, &QPushButton::clicked, this, [this] {
        if (m_mapping.recallCorrespondence())
            showColumns();
    });
    connect(start, &QPushButton::clicked, this, &ColumnMappingDialog::startImport);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Everything but the close button, which becomes the cancel button during an import.
    m_busyControls = {m_columns, m_targets, m_firstLineIsData, previous, next, save, recall, start};

    // If the mapping cannot open its file, the left grid stays empty while the targets are still
    // listed.
    if (m_mapping.open())
        showColumns();
    resize(1000, 560);
}

void ColumnMappingDialog::showColumns()
{
    // Replacing items raises cellChanged; with the flag set, targetEdited ignores those signals,
    // so a redraw never writes back into the mapping.
    m_filling = true;
    const std::vector<MappingColumn> columns = m_mapping.columns();
    m_columns->setRowCount(int(columns.size()));
    for (int r = 0; r < int(columns.size()); ++r) {
        const MappingColumn &c = columns[size_t(r)];
        m_columns->setItem(r, ColumnName, readOnly(c.name));
        m_columns->setItem(r, Example, readOnly(c.example));
        // A code of 0 or less shows as an empty cell, so an unmapped column appears blank rather
        // than as 0.
        m_columns->setItem(
                r,
                TargetCode,
                new QTableWidgetItem(c.target > 0 ? QString::number(c.target) : QString()));
        m_columns->setItem(r, TargetName, readOnly(c.targetName));
    }
    m_filling = false;
    showRecordNumber(m_mapping.record(), m_mapping.recordCount());
}

void ColumnMappingDialog::showRecordNumber(int record, int records)
{
    m_record->setText(QStringLiteral("レコード№=%1/%2").arg(record).arg(records));
}

void ColumnMappingDialog::step(int by)
{
    // Only when the mapping accepts the new record number is the grid redrawn; when it refuses,
    // the shown record stays as it was.
    if (m_mapping.showRecord(m_mapping.record() + by))
        showColumns();
}

void ColumnMappingDialog::targetEdited(int row, int column)
{
    if (m_filling || column != TargetCode)
        return;
    // Text that is not a number becomes 0 through toInt, e.g. "abc" → 0. setTarget takes row + 1,
    // so grid row 0 is column 1 of the mapping.
    const int target = m_columns->item(row, column)->text().trimmed().toInt();
    m_mapping.setTarget(row + 1, target);
    // The code and name are redrawn as the mapping now holds them, not as they were typed.
    showColumns();
}

void ColumnMappingDialog::takeTarget(int targetRow)
{
    // With no current row in the left grid, a double click does nothing.
    const int row = m_columns->currentRow();
    if (row < 0 || targetRow < 0 || targetRow >= int(mappingTargets().size()))
        return;
    m_mapping.setTarget(row + 1, mappingTargets()[size_t(targetRow)].code);
    showColumns();
    // Puts the cursor back on the code cell of the row just changed after the redraw.
    m_columns->setCurrentCell(row, TargetCode);
}

void ColumnMappingDialog::reject()
{
    // While the import runs, closing the dialog cancels it; the import then rolls back.
    if (m_importing)
        m_cancelled = true;
    else
        QDialog::reject();
}

void ColumnMappingDialog::startImport()
{
    // At least 1, so an empty file still gives a valid range: 0 records gives 0..1.
    m_progress->setRange(0, std::max(m_mapping.recordCount(), 1));
    m_progress->show();
    // One transaction is open meanwhile: only 中止 takes input.
    for (QWidget *control : m_busyControls)
        control->setEnabled(false);
    m_close->setText(QStringLiteral("中止"));
    m_importing = true;
    m_cancelled = false;
    QElapsedTimer shown;
    shown.start();
    // The bar and label are refreshed at most every 50 ms and always on the last record.
    // processEvents lets a click on 中止 reach reject, and returning false asks the mapping to stop.
    const auto imported = m_mapping.importRecords([&](int record, int records) {
        if (shown.elapsed() >= 50 || record == records) {
            m_progress->setValue(record);
            showRecordNumber(record, records);
            QCoreApplication::processEvents();
            shown.restart();
        }
        return !m_cancelled;
    });
    m_importing = false;
    m_close->setText(QStringLiteral("閉じる"));
    for (QWidget *control : m_busyControls)
        control->setEnabled(true);
    m_progress->hide();
    // A failed or cancelled import leaves the dialog open with its controls usable again.
    if (!imported)
        return;
    // Kept for importedLines before the dialog closes with OK.
    m_imported = *imported;
    accept();
}

} // namespace vela::output
