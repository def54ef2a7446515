#include "estimatetransfer.h"

#include "gridtext.h"
#include "linetext.h"
#include "transferfile.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "schema/tablelayouts.h"
#include "sheet/cover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vela::output {

namespace {
// The line table of a transfer file: 34 columns in key order.
const QString transferLinesSql = QStringLiteral(
        "select CNT, M_NO, L_KUBUN, M_KUBUN, S_KUBUN, BL_KUBUN, BM_KUBUN, BS_KUBUN,  NAME01, "
        "NAME02, NAME03, B_CD, TAN, J_KAZU, M_KAZU, KIN_01, KIN_02, KIN_03, KIN_04, KIN_05, "
        "KIN_06, G_MODE, KAMOKU, S_CD, KEISAN_1, KEISAN_2, KU_S_KETA, KU_TAX, KU_TAX_K, S_NAME, "
        "E_DATE01, E_DATE02, E_DATE03, S_KETA FROM M_2W order by L_KUBUN, M_KUBUN, S_KUBUN,CNT");

// Scratch copies of earlier transfers, removed before each use.
void removeWorkFiles(const QString &workFolder)
{
    QDir folder(workFolder);
    for (const QString &name : folder.entryList({QStringLiteral("TENSOU.*")}, QDir::Files))
        if (name.compare(QLatin1String("TENSOU.CSV"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("TENSOU.MIT"), Qt::CaseInsensitive) == 0)
            folder.remove(name);
}
} // namespace

QString transferWorkFile(const QString &workFolder)
{
    return QDir(workFolder).filePath(QStringLiteral("TENSOU.MIT"));
}

QString defaultViewCaption()
{
    return viewCaptions().first();
}

bool exportTransfer(db::Connection &work, base::Messages &messages, const TransferExport &request)
{
    const auto kind = transferKindOf(request.path);
    if (!kind || *kind == TransferKind::Summary) {
        messages.notice(QStringLiteral("転送ファイルの名前は .MIZ か .MIT で終わるようにしてくだ"
                                       "さい。"));
        return false;
    }
    removeWorkFiles(request.workFolder);

    QStringList lines;
    GridTable table;
    table.titles = transferTableColumns();
    if (!base::read(work, messages, [&](db::Transaction &tx) {
            lines = transferCoverLines(request.cover ? *request.cover : sheet::readCover(tx),
                                       request.viewCaption,
                                       *kind);
            tx.forEachRow(transferLinesSql, {}, [&](const db::Row &row) {
                QStringList fields;
                fields.reserve(row.size());
                for (int i = 0; i < row.size(); ++i)
                    fields.append(lineValueText(row.at(i)));
                table.rows.push_back(std::move(fields));
            });
        }))
        return false;
    lines += gridTextLines(table, GridTextFormat::transferTable());

    const auto bytes = encodeExchangeFile(lines, messages);
    if (!bytes)
        return false;
    if (const auto error = replaceFile(transferWorkFile(request.workFolder), *bytes)) {
        messages.notice(QStringLiteral("ファイルに書き込めませんでした。\n") + *error);
        return false;
    }
    if (replaceFile(request.path, *bytes)) {
        messages.notice(QStringLiteral("転送ファイルのコピーができませんでした。"));
        return false;
    }
    messages.notice(QStringLiteral("転送が終了しました。"));
    return true;
}

std::optional<QString> importTransfer(db::Connection &work,
                                      base::Messages &messages,
                                      const QString &path,
                                      const QString &workFolder,
                                      const std::optional<sheet::CoverHeader> &current)
{
    const auto kind = transferKindOf(path);
    if (!kind) {
        messages.notice(QStringLiteral("MIZ・MIT・MIS の転送ファイルを選んでください。"));
        return std::nullopt;
    }
    removeWorkFiles(workFolder);
    const ExchangeRead read = readExchangeFile(path);
    if (read.error) {
        messages.notice(readRefusal(path, *read.error));
        return std::nullopt;
    }
    TransferParse parse = parseTransferFile(read.lines, *kind);
    if (!parse.error && !parse.content.cover.status.isEmpty()
        && !sheet::statusCode(parse.content.cover.status))
        parse.error = FileError{26,
                                {},
                                QStringLiteral("「%1」は %2 のどれでもありません。")
                                        .arg(parse.content.cover.status,
                                             sheet::statusCaptions().join(QStringLiteral("・")))};
    if (parse.error) {
        messages.notice(readRefusal(path, *parse.error));
        return std::nullopt;
    }

    const TransferContent &content = parse.content;
    if (!base::write(work, messages, [&](db::Transaction &tx) {
            sheet::CoverHeader header = current ? *current : sheet::readCover(tx);
            applyTransferCover(content.cover, header);
            sheet::storeCover(tx, header);
            tx.exec(QStringLiteral("delete from M_2W"));
            db::Statement insert = tx.prepare(
                    schema::insertStatement(QStringLiteral("M_2W"), transferTableColumns()));
            for (const db::Params &line : content.lines) {
                insert.bind(line);
                insert.execute();
            }
        }))
        return std::nullopt;
    messages.notice(QStringLiteral("取込が終了しました。"));
    return content.cover.viewCaption;
}

} // namespace vela::output
