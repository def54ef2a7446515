/*
 * Builds and compares a manifest that lets a restored database be checked against the one backed
 * up. readManifest reads, inside one read-only snapshot transaction, each user table's row count
 * and an order-independent checksum, one checksum over the layout catalogue rows, and each
 * generator's current value. toJson and fromJson carry the manifest inside the backup.
 * manifestDifferences lists in the user's words where a restored database's manifest departs from
 * the stored one.
 */
#include "backupmanifest.h"

#include "db/transaction.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <variant>

namespace vela::app {

namespace {

// fromJson rejects any document whose kind or version differs from these two.
const QString manifestKind = QStringLiteral("vela-backup-manifest");
constexpr int manifestVersion = 1;

// Quotes an identifier with inner quotes doubled, so MY"T becomes "MY""T" and names are queried
// exactly as stored, whatever their case.
QString quotedName(const QString &name)
{
    QString doubled = name;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

// One value in a form that says its kind and cannot run into the next one.
void appendValue(QByteArray &out, const db::Value &value)
{
    // Fixed-length forms end with ';' and strings carry their byte length, so adjacent values
    // cannot blur: "ab","c" gives S2:abS1:c but "a","bc" gives S1:aS2:bc.
    std::visit(
            [&out](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    out += 'N';
                } else if constexpr (std::is_same_v<T, qint64>) {
                    out += 'I' + QByteArray::number(v) + ';';
                } else if constexpr (std::is_same_v<T, db::Numeric>) {
                    out += 'D' + QByteArray::number(v.units) + 'e' + QByteArray::number(v.scale)
                           + ';';
                } else if constexpr (std::is_same_v<T, double>) {
                    // 17 significant digits are enough to tell any two distinct doubles apart.
                    out += 'F' + QByteArray::number(v, 'g', 17) + ';';
                } else if constexpr (std::is_same_v<T, QString>) {
                    const QByteArray utf8 = v.toUtf8();
                    out += 'S' + QByteArray::number(utf8.size()) + ':' + utf8;
                } else if constexpr (std::is_same_v<T, QDate>) {
                    out += 'd' + v.toString(Qt::ISODate).toLatin1() + ';';
                } else if constexpr (std::is_same_v<T, QDateTime>) {
                    out += 't' + v.toString(Qt::ISODateWithMs).toLatin1() + ';';
                } else if constexpr (std::is_same_v<T, bool>) {
                    out += v ? "B1" : "B0";
                }
            },
            value.variant());
}

// A table's checksum is the sum of its rows' hashes, so that it does not depend on the order
// in which the rows come back; a row twice counts twice.
quint64 rowHash(const db::Row &row)
{
    QByteArray bytes;
    for (int i = 0; i < row.size(); ++i)
        appendValue(bytes, row.at(i));
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    // The first 8 bytes of the SHA-256 digest, read little-endian, serve as the row's hash; the
    // sums they feed wrap modulo 2^64.
    return qFromLittleEndian<quint64>(digest.constData());
}

// What a restore must give back of the tables' layout, each flag as 0 when unset, so that a
// restore that writes it differently does not count.
const char *const schemaQueries[] = {
        "select RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, RF.RDB$FIELD_POSITION, "
        "coalesce(RF.RDB$NULL_FLAG, 0), F.RDB$FIELD_TYPE, coalesce(F.RDB$FIELD_SUB_TYPE, 0), "
        "F.RDB$FIELD_LENGTH, coalesce(F.RDB$FIELD_SCALE, 0), coalesce(F.RDB$FIELD_PRECISION, 0), "
        "coalesce(F.RDB$CHARACTER_LENGTH, 0), coalesce(F.RDB$CHARACTER_SET_ID, 0), "
        "coalesce(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID, 0) "
        "from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "join RDB$RELATIONS R on R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0",
        "select I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, coalesce(I.RDB$UNIQUE_FLAG, 0), "
        "coalesce(I.RDB$INDEX_INACTIVE, 0), coalesce(I.RDB$INDEX_TYPE, 0), S.RDB$FIELD_NAME, "
        "S.RDB$FIELD_POSITION from RDB$INDICES I "
        "left join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
        "where coalesce(I.RDB$SYSTEM_FLAG, 0) = 0",
        "select C.RDB$CONSTRAINT_NAME, C.RDB$CONSTRAINT_TYPE, C.RDB$RELATION_NAME, "
        "C.RDB$INDEX_NAME from RDB$RELATION_CONSTRAINTS C "
        "join RDB$RELATIONS R on R.RDB$RELATION_NAME = C.RDB$RELATION_NAME "
        "where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0",
        "select RDB$TRIGGER_NAME, RDB$RELATION_NAME, RDB$TRIGGER_TYPE, "
        "coalesce(RDB$TRIGGER_SEQUENCE, 0), coalesce(RDB$TRIGGER_INACTIVE, 0) from RDB$TRIGGERS "
        "where coalesce(RDB$SYSTEM_FLAG, 0) = 0",
};

} // namespace

// The archive entry name under which the manifest is stored.
QString manifestEntryName()
{
    return QStringLiteral("manifest.json");
}

QByteArray BackupManifest::toJson() const
{
    QJsonArray tableList;
    for (const auto &[name, table] : tables)
        tableList.append(QJsonObject{{QStringLiteral("name"), name},
                                     {QStringLiteral("rows"), table.rows},
                                     {QStringLiteral("checksum"), table.checksum}});
    QJsonArray generatorList;
    for (const auto &[name, value] : generators)
        generatorList.append(
                QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
    const QJsonObject root{{QStringLiteral("kind"), manifestKind},
                           {QStringLiteral("version"), manifestVersion},
                           {QStringLiteral("taken"), taken.toString(Qt::ISODate)},
                           {QStringLiteral("schema"), schema},
                           {QStringLiteral("databaseBytes"), databaseBytes},
                           {QStringLiteral("tables"), tableList},
                           {QStringLiteral("generators"), generatorList}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Any malformed table or generator rejects the whole manifest, so a caller never gets a partial
// one.
std::optional<BackupManifest> BackupManifest::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A missing version reads as 0 and so fails the check.
    if (root.value(QStringLiteral("kind")).toString() != manifestKind
        || root.value(QStringLiteral("version")).toInteger() != manifestVersion)
        return std::nullopt;
    BackupManifest m;
    // taken and databaseBytes are not validated; a bad date gives an invalid QDateTime, and a
    // missing size gives 0.
    m.taken = QDateTime::fromString(root.value(QStringLiteral("taken")).toString(), Qt::ISODate);
    m.databaseBytes = root.value(QStringLiteral("databaseBytes")).toInteger();
    m.schema = root.value(QStringLiteral("schema")).toString();
    if (m.schema.isEmpty())
        return std::nullopt;
    for (const QJsonValue &t : root.value(QStringLiteral("tables")).toArray()) {
        const QJsonObject table = t.toObject();
        const QString name = table.value(QStringLiteral("name")).toString();
        const QJsonValue rows = table.value(QStringLiteral("rows"));
        const QString checksum = table.value(QStringLiteral("checksum")).toString();
        // Each table needs a name, a numeric row count and a non-empty checksum.
        if (name.isEmpty() || !rows.isDouble() || checksum.isEmpty())
            return std::nullopt;
        m.tables[name] = Table{rows.toInteger(), checksum};
    }
    for (const QJsonValue &g : root.value(QStringLiteral("generators")).toArray()) {
        const QJsonObject generator = g.toObject();
        const QString name = generator.value(QStringLiteral("name")).toString();
        const QJsonValue value = generator.value(QStringLiteral("value"));
        if (name.isEmpty() || !value.isDouble())
            return std::nullopt;
        m.generators[name] = value.toInteger();
    }
    // A manifest without tables is refused, while one without generators is accepted.
    if (m.tables.empty())
        return std::nullopt;
    return m;
}

BackupManifest readManifest(db::Connection &connection,
                            const std::function<void(const QString &table)> &tableDone)
{
    BackupManifest m;
    // The snapshot makes the counts, checksums, layout and generator values all describe the same
    // moment, even while others write.
    db::Transaction tx(connection, db::Transaction::Isolation::ReadOnlySnapshot);
    QStringList tables;
    // Catalogue names are fixed-width and padded, hence trim; rows with a view definition are left
    // out.
    for (const db::Row &row :
         tx.query(QStringLiteral("select trim(RDB$RELATION_NAME) as NAME from RDB$RELATIONS "
                                 "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null "
                                 "and coalesce(RDB$RELATION_TYPE, 0) in (0, 3) order by 1")))
        tables << row.textOrEmpty(QStringLiteral("NAME"));
    for (const QString &table : std::as_const(tables)) {
        BackupManifest::Table counted;
        quint64 sum = 0;
        // Rows are streamed one by one, so even a large table is never held whole in memory.
        tx.forEachRow(
                QStringLiteral("select * from ") + quotedName(table), {}, [&](const db::Row &row) {
                    ++counted.rows;
                    sum += rowHash(row);
                });
        // 16 hex digits with zero padding: a sum of 255 becomes "00000000000000ff".
        counted.checksum = QStringLiteral("%1").arg(sum, 16, 16, QLatin1Char('0'));
        m.tables[table] = counted;
        // Called after each table, for example to show progress.
        if (tableDone)
            tableDone(table);
    }
    // All four catalogue queries feed one sum, so neither the order of rows nor the order of
    // queries changes the result.
    quint64 layout = 0;
    for (const char *sql : schemaQueries)
        tx.forEachRow(QString::fromLatin1(sql), {}, [&layout](const db::Row &row) {
            layout += rowHash(row);
        });
    m.schema = QStringLiteral("%1").arg(layout, 16, 16, QLatin1Char('0'));
    for (const db::Row &row :
         tx.query(QStringLiteral("select trim(RDB$GENERATOR_NAME) as NAME from RDB$GENERATORS "
                                 "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"))) {
        const QString name = row.textOrEmpty(QStringLiteral("NAME"));
        // gen_id with increment 0 reads the current value without advancing it; a null result
        // counts as 0.
        m.generators[name] = tx.queryOne(QStringLiteral("select gen_id(%1, 0) as V from "
                                                        "RDB$DATABASE")
                                                 .arg(quotedName(name)))
                                     .int64(QStringLiteral("V"))
                                     .value_or(0);
    }
    // Ends the read-only transaction before the manifest is returned.
    tx.commit();
    return m;
}

// An empty list means the restore matches. For each table only the first difference is reported:
// missing, then row count, then content.
QStringList manifestDifferences(const BackupManifest &expected, const BackupManifest &found)
{
    QStringList differences;
    // The layout compares as one checksum, so a mismatch cannot name which column, index,
    // constraint or trigger changed.
    if (found.schema != expected.schema)
        differences << QStringLiteral("表の定義（列、索引、制約、トリガー）がバックアップ時と"
                                      "違います。");
    for (const auto &[name, table] : expected.tables) {
        const auto it = found.tables.find(name);
        if (it == found.tables.end())
            differences << QStringLiteral("表 %1 がありません。").arg(name);
        else if (it->second.rows != table.rows)
            differences << QStringLiteral("表 %1 の件数が %2 件です（バックアップ時 %3 件）。")
                                   .arg(name)
                                   .arg(it->second.rows)
                                   .arg(table.rows);
        else if (it->second.checksum != table.checksum)
            differences << QStringLiteral("表 %1 の内容がバックアップ時と違います（件数 %2 件は"
                                          "同じ）。")
                                   .arg(name)
                                   .arg(table.rows);
    }
    // Extra tables are reported too, but generators present only in `found` are not.
    for (const auto &[name, table] : found.tables) {
        if (!expected.tables.contains(name))
            differences << QStringLiteral("表 %1 はバックアップ時にはありませんでした。").arg(name);
    }
    for (const auto &[name, value] : expected.generators) {
        const auto it = found.generators.find(name);
        if (it == found.generators.end())
            differences << QStringLiteral("ジェネレーター %1 がありません。").arg(name);
        else if (it->second != value)
            differences << QStringLiteral("ジェネレーター %1 の値が %2 です（バックアップ時 %3）。")
                                   .arg(name)
                                   .arg(it->second)
                                   .arg(value);
    }
    return differences;
}

} // namespace vela::app
