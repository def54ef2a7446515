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

// A material list read whole. The first line sets the separator (TAB when it has one, else
// comma) and the number of fields every line must have; empty lines are passed over.
struct MappingFile
{
    QString path; // for messages
    QChar separator = u',';
    std::vector<QStringList> records;   // the first line included
    std::vector<qsizetype> lineNumbers; // of each record in the file, from 1
};
struct MappingParse
{
    MappingFile file;
    std::optional<FileError> error;
};
MappingParse parseMappingFile(const QStringList &lines);
// The file read (Shift-JIS) and parsed.
MappingParse readMappingFile(const QString &path);

} // namespace vela::output
