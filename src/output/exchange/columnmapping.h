#pragma once

#include "mappingfile.h"

#include "base/messages.h"
#include "db/connection.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vela::output {

// One column of the file as the dialog shows it.
struct MappingColumn
{
    int number = 0;     // from 1
    QString name;       // the header cell, or the number when the first line is data
    QString example;    // the value in the record shown
    int target = 0;     // the target's code, 0 for none
    QString targetName; // 対応列名
};

// ファイル読込's preparation: the table of the saved correspondence CMV_M created when missing
// (in a transaction of its own, as a new table must be committed before it is used). False when
// it could not be (told).
bool prepareFileImport(db::Connection &work, base::Messages &messages);

// The dialog's state: the file's columns with their examples and targets, kept here while the
// dialog is open. Only the saved correspondence (CMV_M) and the import touch the database, one
// transaction each. The correspondence saved with 対応CD登録 is applied by column name on
// opening only while the marker file exists.
class ColumnMapping
{
public:
    ColumnMapping(db::Connection &work,
                  base::Messages &messages,
                  MappingFile file,
                  QString markerPath);

    const MappingFile &file() const { return m_file; }
    bool firstLineIsData() const { return m_firstLineIsData; }
    // Records to import: every line when the first line is data, else all but the first.
    int recordCount() const;
    // The record shown, from 1.
    int record() const { return m_record; }

    // Opening: the file's columns, the first record as examples, targets taken from known
    // headers, then the saved correspondence by name when the marker file exists. False when
    // the saved correspondence could not be read (told).
    bool open();
    // 先頭もデーター: the column names become numbers and the first line record 1; targets stay.
    void setFirstLineIsData(bool on);
    // ← / →: the examples of another record (1 … recordCount()); false beyond them.
    bool showRecord(int record);
    // The target of a column (from 1) as the user sets it; an unknown code counts as none.
    void setTarget(int column, int target);
    // 対応CD登録: the targets saved, and the marker file written so that they apply next time.
    bool saveCorrespondence();
    // 対応CD呼出: the saved targets applied by column number.
    bool recallCorrespondence();
    // 取込開始: every record into M_2X2 (emptied first), numbered in file order, the mapped
    // fields converted, in one transaction as the file is read. A value that is no number in a
    // number field, or a text longer than its field holds, refuses the whole import with its
    // line and column, and so does a file without records; M_2X2 then stays as it was.
    // progress receives (record, records) and returns false to cancel, which changes nothing
    // either. Returns the lines written.
    std::optional<int> importRecords(const std::function<bool(int, int)> &progress = {});

    // The columns, by number.
    const std::vector<MappingColumn> &columns() const { return m_columns; }

private:
    QString columnName(int column) const;
    // The names and the examples of record `record` into the columns.
    void showExamples(int record);
    static void target(MappingColumn &column, int code);
    // A row of the saved correspondence.
    struct SavedTarget
    {
        int number = 0;
        QString name;
        int target = 0;
    };
    // The saved correspondence read and applied to the columns it matches; false when it could
    // not be read (told).
    bool applySaved(const std::function<bool(const MappingColumn &, const SavedTarget &)> &matches);
    // The fields of a record, read again from the file (the one shown is kept).
    QStringList recordFields(int record);

    db::Connection &m_work;
    base::Messages &m_messages;
    MappingFile m_file;
    QString m_markerPath;
    bool m_firstLineIsData = false;
    int m_record = 1;
    std::vector<MappingColumn> m_columns;
    std::optional<std::pair<qsizetype, QStringList>> m_shown; // index in the file, fields
};

} // namespace vela::output
