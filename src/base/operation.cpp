/*
 * Turns database errors into the text the user reads and runs the single transaction behind the
 * write() and read() templates. userMessage picks one of three texts: the fixed lost-connection
 * text, the server's own message, or a lock-conflict text that names the table in the office's
 * words. That table name comes from tableOf on the failed statement, mapped through
 * whatTableHolds. detail::run commits only when the body returns true, and it reports a DbError
 * through Messages before returning false.
 */
#include "operation.h"

#include "db/dberror.h"

#include <QHash>
#include <QRegularExpression>

namespace vela::base {

namespace {

// What a table holds, in the words of the office; the table's own name otherwise.
QString whatTableHolds(const QString &table)
{
    // The map is built once, on the first call. Keys are upper case, matching what tableOf
    // returns. For example, MAS_TOKUI gives 顧客マスター, while an unlisted table such as XYZ comes back
    // as XYZ.
    static const QHash<QString, QString> names = {
            {QStringLiteral("DAT_MITUMORI_H"), QStringLiteral("登録済みの見積")},
            {QStringLiteral("DAT_MITUMORI_M"), QStringLiteral("登録済みの見積の明細")},
            {QStringLiteral("MAS_SYAIN"), QStringLiteral("社員マスター")},
            {QStringLiteral("MAS_BUZAI"), QStringLiteral("部材マスター")},
            {QStringLiteral("MAS_KOUSYU_01"), QStringLiteral("工種マスター")},
            {QStringLiteral("MAS_KOUSYU_02"), QStringLiteral("工種マスター")},
            {QStringLiteral("MAS_TOKUI"), QStringLiteral("顧客マスター")},
            {QStringLiteral("MAS_SIIRE"), QStringLiteral("仕入先マスター")},
            {QStringLiteral("MAS_SITEN"), QStringLiteral("支店マスター")},
            {QStringLiteral("MAS_SIAGE01"), QStringLiteral("複合単価マスター")},
            {QStringLiteral("MAS_SIAGE02"), QStringLiteral("複合単価マスター")},
            {QStringLiteral("LOOK_TANI"), QStringLiteral("単位")},
            {QStringLiteral("LOOK_KAMOKU"), QStringLiteral("科目")},
            {QStringLiteral("LOOK_TAX_RATE"), QStringLiteral("税率表")},
            {QStringLiteral("LOOK_MEMO"), QStringLiteral("メモ")},
            {QStringLiteral("M_1"), QStringLiteral("作業中の表紙")},
            {QStringLiteral("M_2W"), QStringLiteral("作業中の明細")},
    };
    return names.value(table, table);
}

// The table a statement changes or reads first.
QString tableOf(const QString &sql)
{
    // The pattern is compiled once and matched without regard to case. The leftmost keyword wins:
    // "insert into m_1 ..." gives M_1, and "SELECT 1 FROM MAS_SYAIN" gives MAS_SYAIN.
    static const QRegularExpression table(
            QStringLiteral(R"(\b(?:update|into|from)\s+([A-Za-z_][A-Za-z0-9_$]*))"),
            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = table.match(sql);
    // An empty result makes userMessage fall back to the wording 同じデータ instead of a table name.
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

} // namespace

QString lostConnectionMessage()
{
    return QStringLiteral("データベースサーバーとの接続が切れました。今の操作は行っていません。\n"
                          "サーバーが動いていることを確かめてから、もう一度実行してください。");
}

QString userMessage(const db::DbError &error)
{
    if (error.connectionLost())
        return lostConnectionMessage();
    if (!error.lockConflict())
        return error.message();
    // For example, a lock timeout on "UPDATE MAS_SYAIN SET ..." tells the user 「社員マスター」 is in use.
    // An error of any other kind has already returned the server's own message above.
    const QString table = tableOf(error.sql());
    return QStringLiteral("他の端末が%1を使用中のため、処理できませんでした。\n"
                          "何も変更していません。しばらくしてから、もう一度実行してください。")
            .arg(table.isEmpty() ? QStringLiteral("同じデータ")
                                 : QStringLiteral("「%1」").arg(whatTableHolds(table)));
}

namespace detail {

bool run(db::Connection &connection,
         Messages &messages,
         db::Transaction::Isolation isolation,
         Step step,
         const std::function<bool(db::Transaction &)> &body)
{
    try {
        // The transaction is created inside the try, so a failure to start it is caught and told
        // like any other DbError.
        db::Transaction tx(connection, isolation);
        if (!body(tx))
            return false; // the transaction rolls back as it ends
        // A failing commit throws DbError too, so it lands in the catch and the result is false.
        // Exceptions that are not DbError pass out of run untouched.
        tx.commit();
        return true;
    } catch (const db::DbError &e) {
        // The server rolls back what the transaction did when the connection drops; the next
        // transaction attaches again.
        if (!e.connectionLost() || step == Step::First)
            messages.notice(userMessage(e));
        return false;
    }
}

} // namespace detail

} // namespace vela::base
