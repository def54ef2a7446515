/*
 * Opens and closes the program's two database attachments, the shared Estimate database and this
 * workstation's local one, using the settings it was given. open() prepares the data folders,
 * checks free space and starts the private server, recovers an interrupted restore, then connects
 * and upgrades schemas. Every failure there becomes a StartupError carrying a message for the
 * user, and notices for the user collect in m_startNotices. backupOnClose archives both databases
 * when the Estimate database is local, and disconnect releases both attachments.
 */
#include "session.h"

#include "closebackup.h"
#include "localserver.h"
#include "maintenance.h"
#include "restoreswap.h"
#include "sheet/linehistory.h"

#include "db/dberror.h"
#include "db/transaction.h"
#include "schema/estimatedatabase.h"
#include "schema/schemaupgrade.h"
#include "tools/wholefile.h"

#include <QDir>
#include <QFileInfo>

#include <ibase.h>

namespace vela::app {

Session::Session(AppSettings settings)
    : m_settings(std::move(settings))
    , m_estimate(m_settings.estimateParams())
    , m_local(m_settings.localParams())
{}

LocalServer::Options localServerOptions(const AppSettings &settings)
{
    LocalServer::Options server;
    server.root = settings.serverRoot();
    server.port = settings.port;
    server.password = settings.password;
    server.serverBinary = settings.serverBinary;
    return server;
}

// Turns a database error into a user message by its ISC code; any other code gets a generic
// message followed by the server's own text.
QString explainConnectionError(const db::DbError &error, const AppSettings &settings)
{
    switch (error.code()) {
    case isc_login:
        return QStringLiteral("データベースにログインできません。パスワードが違います。\n"
                              "PASS.inf の1行目を確認してください。");
    // An empty server setting is shown as 127.0.0.1.
    case isc_network_error:
        return QStringLiteral("データベースサーバー %1 に接続できません。\n"
                              "サーバーが起動しているか、NET.inf のサーバー名を確認してください。")
                .arg(settings.server.isEmpty() ? QStringLiteral("127.0.0.1") : settings.server);
    case isc_io_error:
        return QStringLiteral("データベース %1 を開けません。\n"
                              "NET.inf のデータベースのパスを確認してください。\n\n%2")
                .arg(settings.databasePath, error.message());
    default:
        return QStringLiteral("データベースのエラーです。\n\n%1").arg(error.message());
    }
}

void Session::open()
{
    QDir root(m_settings.dataRoot);
    // Both folders are made under dataRoot; mkpath also succeeds when they already exist.
    for (const char *folder : {"LOCAL", "BACK_UP"}) {
        if (!root.mkpath(QLatin1String(folder)))
            throw StartupError(QStringLiteral("フォルダー %1 を作成できません。")
                                       .arg(root.filePath(QLatin1String(folder))));
    }
    // A server whose folder is full ends at the next attachment, this workstation's among them.
    if (const auto tooFull
        = tools::checkFreeSpace(m_settings.serverRoot(), LocalServer::minimumRoom))
        throw StartupError(QStringLiteral("データベースサーバーのフォルダーに余裕がないため、"
                                          "起動しません。\n")
                           + *tooFull);
    // A ServerError from starting the server becomes a StartupError with the same message.
    try {
        LocalServer(localServerOptions(m_settings)).ensureRunning();
    } catch (const ServerError &e) {
        throw StartupError(e.message());
    }
    // Cleared so that notices from an earlier open do not carry over.
    m_startNotices.clear();
    // Before anything opens the Estimate database, or creates a new one where a restore left
    // none for a moment.
    if (holdsEstimateDatabase(m_settings)) {
        // Recovery runs only where this workstation holds the Estimate database. Its UserError,
        // such as a restore running elsewhere, stops the start.
        try {
            if (const auto recovered = recoverInterruptedRestore(m_settings))
                m_startNotices << *recovered;
        } catch (const base::UserError &e) {
            throw StartupError(e.message());
        }
    }
    try {
        // connectAll creates an Estimate database wherever the file is missing, which is why
        // recovery of a half-done swap must come first.
        connectAll();
        // Leftover backup mode is ended on the local database, and on the Estimate database only
        // when it is local and remote is 0.
        endLeftoverBackupMode(m_local);
        if (m_settings.estimateDatabaseIsLocal() && m_settings.remote == 0)
            endLeftoverBackupMode(m_estimate);
        schema::prepareLocalDatabase(m_local);
        if (m_settings.remote == 0) {
            // Any renumbered master codes are listed in a start notice, one per line.
            const QStringList renumbered = schema::upgradeSharedDatabase(m_estimate, m_local);
            if (!renumbered.isEmpty())
                m_startNotices << QStringLiteral("マスターのコードの重複を解消しました。"
                                                 "次の行を確かめてください。\n")
                                          + renumbered.join(u'\n');
        }
    } catch (const db::DbError &e) {
        // Both attachments are released before the error is explained.
        disconnect();
        // A lost connection, with no server process for this folder and nothing answering on the
        // port, means the server itself stopped; the free-space text, when there is one, gives the
        // reason.
        if (e.connectionLost() && LocalServer::runningPid(m_settings.serverRoot()) == 0
            && !LocalServer::isAnswering(m_settings.port))
            throw StartupError(
                    QStringLiteral("データベースサーバーが停止しました。\n")
                    + tools::checkFreeSpace(m_settings.serverRoot(), LocalServer::minimumRoom)
                              .value_or(QStringLiteral("もう一度起動してください。")));
        throw StartupError(explainConnectionError(e, m_settings));
    }
}

// A missing local database file is created. A missing Estimate file is created only when it is
// local; otherwise connect meets the missing file.
void Session::connectAll()
{
    m_local.setParams(m_settings.localParams());
    if (!QFileInfo::exists(m_settings.localDatabasePath()))
        m_local.createNew();
    else
        m_local.connect();

    m_estimate.setParams(m_settings.estimateParams());
    if (m_settings.estimateDatabaseIsLocal() && !QFileInfo::exists(m_settings.databasePath))
        schema::createEstimateDatabase(m_settings.estimateParams());
    m_estimate.connect();
}

// Appends a history copy of the working lines in one transaction; with no row in M_1, or a null
// M_NO, the estimate number passed is none.
void Session::appendHistoryCopy(const QDateTime &now)
{
    db::Transaction tx(m_local);
    const auto header = tx.queryOptional(QStringLiteral("select M_NO from M_1"));
    const std::optional<qint64> number
            = header ? header->int64(QStringLiteral("M_NO")) : std::nullopt;
    sheet::appendLineHistory(tx, number, now, std::nullopt);
    tx.commit();
}

QStringList Session::backupOnClose(const QDateTime &now)
{
    // Nothing is archived, and an empty list is returned, when programPath is set or the Estimate
    // database is not on this machine.
    if (!m_settings.programPath.isEmpty() || !m_settings.estimateDatabaseIsLocal())
        return {};
    const QString backups = m_settings.dataRoot + QStringLiteral("/BACK_UP/");
    QStringList failures;
    // Each archive failure is caught on its own, so the second archive is still tried. The failure
    // is kept as a timestamped line with the error's line breaks turned into spaces.
    const auto archive = [&](const db::ConnectionParams &params,
                             const QString &file,
                             const QString &zipName,
                             Manifest manifest) {
        try {
            archiveDatabase(params, file, backups + zipName, QFileInfo(file).fileName(), manifest);
        } catch (const BackupError &e) {
            // a failed backup leaves the previous archive of that day in place
            failures.append(now.toString(QStringLiteral("yyyy/MM/dd hh:mm ")) + zipName
                            + QStringLiteral(": ") + QString(e.message()).replace(u'\n', u' '));
        }
    };
    // The Estimate database goes into the week's archive with a manifest, the local one into the
    // day's archive without.
    archive(m_settings.estimateParams(),
            m_settings.databasePath,
            weeklyArchiveName(now.date()),
            Manifest::With);
    archive(m_settings.localParams(),
            m_settings.localDatabasePath(),
            dailyArchiveName(now.date()),
            Manifest::Without);
    // Failures are written under dataRoot as well as returned to the caller.
    if (!failures.isEmpty())
        recordBackupFailures(m_settings.dataRoot, failures);
    return failures;
}

void Session::disconnect()
{
    // Each connection is released even when the other throws, because DbErrors are swallowed per
    // connection.
    for (db::Connection *c : {&m_local, &m_estimate}) {
        try {
            c->disconnect();
        } catch (const db::DbError &) {
            // the attachment is released either way
        }
    }
}

} // namespace vela::app
