#pragma once

#include "exchangefile.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vela::output {

// ファイル取込 (TBZAI_CMV): a material list that another program saved as comma- or
// TAB-separated text, turned into estimate lines. The user says which file column feeds which
// line field (the targets); the correspondence can be saved and recalled.

// The line fields a column can feed, as the work table CMV_02 lists them.
struct MappingTarget
{
    int code = 0;
    QString name;   // 名称, 摘要 …
    QString column; // the line column; empty for № (not imported)
    QString kind;   // as the dialog shows it
};
const std::vector<MappingTarget> &mappingTargets();
// The target whose name a header cell gives (数量 and 数　量 count as 見積数量, 発注先 as
// 発注先名, ＣＤ as 発注先ＣＤ; widths and spaces do not matter); 0 when none.
int targetOfHeader(const QString &header);

// A material list as it was checked: every line that is not empty has as many fields as the
// first. The first line sets the separator (TAB when it has one, else comma). The records are
// read again from the file when they are shown or imported (MappingRecords), so that a list of
// any size takes little memory.
struct MappingFile
{
    QString path;
    QChar separator = u',';
    QStringList header;        // the first record
    qsizetype recordCount = 0; // records of the file, the first included
};
struct MappingParse
{
    MappingFile file;
    std::optional<FileError> error;
};
// The file read and checked (Shift-JIS or UTF-8).
MappingParse readMappingFile(const QString &path);

// The records of a checked list, read again from the start; empty lines are passed over. A file
// changed since it was checked is refused at its line.
class MappingRecords
{
public:
    explicit MappingRecords(const MappingFile &file);

    bool next();
    const QStringList &fields() const { return m_reader.fields(); }
    qsizetype line() const { return qsizetype(m_reader.line()); }
    const std::optional<FileError> &error() const { return m_error; }
    const tools::CsvReader &reader() const { return m_reader; }

private:
    const MappingFile &m_file;
    tools::CsvReader m_reader;
    std::optional<FileError> m_error;
};

} // namespace vela::output
