#include "mitimport.h"

#include "mitfile.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "schema/tablelayouts.h"

namespace vela::output {

std::optional<int>
importMitFile(db::Connection &work, base::Messages &messages, const QString &path)
{
    const ExchangeRead read = readExchangeFile(path);
    MitParse parse;
    if (!read.error)
        parse = parseMitFile(read.lines);
    const std::optional<FileError> &error = read.error ? read.error : parse.error;
    if (error) {
        messages.notice(readRefusal(path, *error));
        return std::nullopt;
    }
    if (!base::write(work, messages, [&](db::Transaction &tx) {
            tx.exec(QStringLiteral("Delete from M_2W"));
            db::Statement insert = tx.prepare(
                    schema::insertStatement(QStringLiteral("M_2W"), schema::lineColumnNames()));
            for (const db::Params &line : parse.lines) {
                insert.clearBindings();
                insert.bind(line);
                insert.execute();
            }
        }))
        return std::nullopt;
    return int(parse.lines.size());
}

} // namespace vela::output
