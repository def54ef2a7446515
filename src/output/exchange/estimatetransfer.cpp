/*
 * Saves the working set (the cover header and the M_2W lines) as a transfer file and reads one
 * back into it. Export streams the cover lines, a title line and every M_2W row as grid text into
 * the work copy TENSOU.MIT within a read transaction, lets finishExchangeFile ask about unwritable
 * characters and commit, then copies the work copy to the chosen path. Import checks the file's
 * kind and cover status before touching the database, then in one write transaction stores the
 * cover, empties M_2W and inserts the lines as read. A refusal or cancel thrown inside that
 * transaction is caught by refusableImport, so nothing is committed.
 */
#include "estimatetransfer.h"

#include "gridtext.h"
#include "linekeys.h"
#include "linetext.h"
#include "transferfile.h"

#include "base/operation.h"
#include "db/transaction.h"
#include "schema/tablelayouts.h"
#include "sheet/cover.h"
#include "tools/columntext.h"
#include "tools/textfilewriter.h"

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
    // The pattern only gathers candidates; just TENSOU.CSV and TENSOU.MIT, in any letter case, are
    // removed, and any other TENSOU.* file stays.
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
    // The first entry of viewCaptions is the caption used when a request names none.
    return viewCaptions().first();
}

bool exportTransfer(db::Connection &work, base::Messages &messages, const TransferExport &request)
{
    const auto kind = transferKindOf(request.path);
    // An unknown extension and the Summary kind are both refused here, before any file is removed
    // or written.
    if (!kind || *kind == TransferKind::Summary) {
        messages.notice(QStringLiteral("転送ファイルの名前は .MIZ か .MIT で終わるようにしてくだ"
                                       "さい。"));
        return false;
    }
    // The stale copies go before the writer opens, so an earlier TENSOU.MIT cannot survive a
    // failed run.
    removeWorkFiles(request.workFolder);

    // The work copy is written as the lines are read, then the chosen file copied from it.
    tools::TextFileWriter writer(transferWorkFile(request.workFolder), tools::Encoding::Cp932);
    // `written` holds the first write failure; once it is false, the && short-circuits skip every
    // later writeLine.
    bool written = writer.open();
    // When the read itself fails, false is returned at once; the writer is never committed, so no
    // work copy replaces an old one.
    if (written && !base::read(work, messages, [&](db::Transaction &tx) {
            // The money block as the cover page shows it: worked out from the lines.
            const sheet::CoverHeader header = sheet::coverWithFigures(
                    tx, request.cover ? *request.cover : sheet::readCover(tx));
            for (const QString &line : transferCoverLines(header, request.viewCaption, *kind))
                written = written && writer.writeLine(line);
            written = written && writer.writeLine(transferTitleLine(header));
            QStringList fields;
            // Rows come in L_KUBUN, M_KUBUN, S_KUBUN, CNT order, each with the 34 columns of
            // transferLinesSql.
            tx.forEachRow(transferLinesSql, {}, [&](const db::Row &row) {
                // After a failed write the remaining rows are only skipped, not written.
                if (!written)
                    return;
                // One list is reused for every row and cleared first, so no values carry over from
                // the row before.
                fields.clear();
                for (int i = 0; i < row.size(); ++i)
                    fields.append(lineValueText(row.at(i)));
                written = writer.writeLine(gridTextLine(fields, GridTextFormat::transferTable()));
            });
        }))
        return false;
    if (!written) {
        messages.notice(writer.errorText());
        return false;
    }
    // Cancelled and Failed end here without a further notice; finishExchangeFile has already asked
    // or told.
    if (finishExchangeFile(writer, messages) != WriteOutcome::Written)
        return false;
    // copyWholeFile gives a failure text or nothing; on failure the committed work copy stays in
    // the work folder.
    if (const auto failure
        = tools::copyWholeFile(transferWorkFile(request.workFolder), request.path)) {
        messages.notice(QStringLiteral("転送ファイルのコピーができませんでした。\n") + *failure);
        return false;
    }
    messages.notice(QStringLiteral("転送が終了しました。"));
    return true;
}

std::optional<QString> importTransfer(db::Connection &work,
                                      base::Messages &messages,
                                      const QString &path,
                                      const QString &workFolder,
                                      const std::optional<sheet::CoverHeader> &current,
                                      const tools::Progress &progress)
{
    // Unlike export, all three kinds are accepted here, Summary included.
    const auto kind = transferKindOf(path);
    if (!kind) {
        messages.notice(QStringLiteral("MIZ・MIT・MIS の転送ファイルを選んでください。"));
        return std::nullopt;
    }
    removeWorkFiles(workFolder);
    TransferReader reader(path, *kind);
    const TransferCover &cover = reader.cover();
    // The status is checked only when the file opened and gives one; an empty status passes. The
    // refusal lists every accepted caption joined with ・.
    if (reader.open() && !cover.status.isEmpty() && !sheet::statusCode(cover.status)) {
        messages.notice(readRefusal(
                path,
                FileError{26,
                          {},
                          QStringLiteral("「%1」は %2 のどれでもありません。")
                                  .arg(tools::excerpt(cover.status),
                                       sheet::statusCaptions().join(QStringLiteral("・")))}));
        return std::nullopt;
    }
    // An open failure or another reader fault is told here, still before any transaction is
    // started.
    if (reader.error()) {
        messages.notice(readRefusal(path, *reader.error()));
        return std::nullopt;
    }

    // The lines go in as they are read; a fault further on, a line that breaks the tree or a
    // cancel rolls the whole import back.
    if (!refusableImport(messages, path, [&] {
            return base::write(work, messages, [&](db::Transaction &tx) {
                // The file's cover fields are laid over the window's cover, or over M_1 when none
                // is given, and stored before the lines are replaced.
                sheet::CoverHeader header = current ? *current : sheet::readCover(tx);
                applyTransferCover(cover, header);
                sheet::storeCover(tx, header);
                // The delete is in the same transaction as the inserts, so a thrown refusal or
                // cancel brings the old lines back.
                tx.exec(QStringLiteral("delete from M_2W"));
                insertLinesAsRead<TransferReader>(
                        tx, reader, transferTableColumns(), progress, [&] {
                            // The factory hands insertLinesAsRead a fresh reader, already opened,
                            // on the same path and kind whenever it asks for one.
                            auto again = std::make_unique<TransferReader>(path, *kind);
                            again->open();
                            return again;
                        });
            });
        }))
        return std::nullopt;
    messages.notice(QStringLiteral("取込が終了しました。"));
    // The caption may be empty when the file names none.
    return cover.viewCaption;
}

} // namespace vela::output
