/*
 * Reads and edits the rows of master tables that a MasterTable describes, and parses and checks
 * typed field values before they are stored. A MasterRecord holds one value per field in the
 * table's field order, plus a retired flag. Each free function runs inside a caller's
 * db::Transaction. MasterEditor wraps each one in base::read or base::write on the estimate
 * connection, and asks the user its questions before the write transaction opens. Changes are
 * guarded by re-reading the row by its key and comparing it with the row as the user saw it, so
 * that a change made meanwhile on another workstation is told rather than overwritten.
 */
#include "mastereditor.h"

#include "generators.h"

#include "base/operation.h"
#include "base/usererror.h"
#include "db/dberror.h"
#include "db/uniquekey.h"
#include "tools/clock.h"
#include "tools/columntext.h"
#include "tools/japanesetext.h"

#include <QLocale>

#include <cmath>

namespace vela::masters {

// Values are kept in the same order as table.fields. A column that is not a field gives a negative
// index, which becomes a huge size_t, so at() throws std::out_of_range.
const db::Value &MasterRecord::value(const MasterTable &table, const QString &column) const
{
    return values.at(size_t(table.fieldIndex(column)));
}

// Same lookup as value(): the column must be one of the table's fields or at() throws.
void MasterRecord::setValue(const MasterTable &table, const QString &column, const db::Value &v)
{
    values.at(size_t(table.fieldIndex(column))) = v;
}

// Display text for a stored value, chosen by the variant it holds. Yen amounts are held as doubles
// and shown rounded to a whole number, so 1234.6 shows as "1235". A Rate keeps two decimals, so
// 1.5 shows as "1.50". A timestamp shows its date only.
QString fieldText(const MasterField &field, const db::Value &value)
{
    const auto &v = value.variant();
    if (value.isNull())
        return {};
    if (const auto *text = std::get_if<QString>(&v))
        return *text;
    if (const auto *n = std::get_if<qint64>(&v))
        return QString::number(*n);
    if (const auto *d = std::get_if<double>(&v)) {
        if (field.kind == FieldKind::Rate)
            return QString::number(*d, 'f', 2);
        return QString::number(qint64(std::llround(*d)));
    }
    if (const auto *n = std::get_if<db::Numeric>(&v))
        return n->toShortString();
    if (const auto *date = std::get_if<QDate>(&v))
        return date->toString(QStringLiteral("yyyy/MM/dd"));
    if (const auto *time = std::get_if<QDateTime>(&v))
        return time->date().toString(QStringLiteral("yyyy/MM/dd"));
    return value.toDebugString();
}

namespace {

// What is wrong with a value for its field; empty when nothing is.
QString problemOf(const MasterField &field, const db::Value &value)
{
    // An empty value is a problem only for a required field.
    if (value.isNull())
        return field.required ? QStringLiteral("%1を入力して下さい。").arg(field.caption)
                              : QString();
    const auto &v = value.variant();
    // The length counts QString characters. A field length of 0 or less sets no limit.
    if (const auto *text = std::get_if<QString>(&v);
        text && field.length > 0 && text->size() > field.length)
        return QStringLiteral("%1は%2文字までです。").arg(field.caption).arg(field.length);
    // Only integers and Yen doubles are range-checked. Any other kind leaves number at 0.
    qint64 number = 0;
    if (const auto *n = std::get_if<qint64>(&v))
        number = *n;
    else if (const auto *d = std::get_if<double>(&v); d && field.kind == FieldKind::Yen)
        number = qint64(std::llround(*d));
    // The bound is symmetric: a maximum of 999 accepts -999 to 999 and rejects 1000.
    if (number > field.maximum || number < -field.maximum)
        return QStringLiteral("%1は%2までの数で入力して下さい。")
                .arg(field.caption)
                .arg(field.maximum);
    return {};
}

// The digits of a typed number: full-width forms, grouping commas and the yen sign go.
QString numberText(const QString &typed)
{
    // Half-width conversion comes first, so that full-width commas and yen signs become the plain
    // forms removed below. For example, "¥1,200" gives "1200".
    QString t = tools::toHalfWidth(typed).trimmed();
    t.remove(u',');
    t.remove(u'¥');
    t.remove(u'\\');
    return t;
}

} // namespace

// Turns typed text into a field value plus an error message. Text that is empty after line breaks
// and tabs are removed gives a null value, which is an error only if the field is required. Text
// that does not parse for the field's kind gives a null value and a message quoting an excerpt of
// it. Text that parses is then checked for length and range by problemOf.
ParsedValue parseField(const MasterField &field, const QString &typed)
{
    const QString text = tools::removeLineBreaksAndTabs(typed).trimmed();
    ParsedValue parsed;
    if (text.isEmpty()) {
        parsed.error = problemOf(field, db::Value());
        return parsed;
    }
    // Built before the switch because every failing kind reports the same message about the
    // cleaned text.
    const QString wrong = QStringLiteral("%1に「%2」は入力できません。")
                                  .arg(field.caption, tools::excerpt(text));
    bool ok = true;
    switch (field.kind) {
    case FieldKind::Text:
        parsed.value = text;
        break;
    case FieldKind::Integer: {
        // toLongLong accepts digits only, so "1.5" or "12a" sets ok to false.
        const qint64 n = numberText(text).toLongLong(&ok);
        parsed.value = n;
        break;
    }
    case FieldKind::Yen: {
        const qint64 n = numberText(text).toLongLong(&ok);
        // Yen amounts are typed as whole numbers but stored as doubles; a decimal is refused as it
        // is for Integer.
        parsed.value = double(n);
        break;
    }
    case FieldKind::Rate: {
        const double d = numberText(text).toDouble(&ok);
        // A string that converts to infinity or NaN is refused too.
        ok = ok && std::isfinite(d);
        parsed.value = d;
        break;
    }
    case FieldKind::Date: {
        const QString t = numberText(text);
        // Accepts year/month/day with slashes or dashes, with one- or two-digit month and day.
        // numberText has already made full-width digits half-width.
        QDate d = QDate::fromString(t, QStringLiteral("yyyy/M/d"));
        if (!d.isValid())
            d = QDate::fromString(t, QStringLiteral("yyyy-M-d"));
        ok = d.isValid();
        parsed.value = d;
        break;
    }
    }
    // A failed parse never returns a partial value, so callers can rely on a null value whenever
    // the error is "cannot be entered".
    if (!ok) {
        parsed.value = db::Value();
        parsed.error = wrong;
        return parsed;
    }
    parsed.error = problemOf(field, parsed.value);
    return parsed;
}

namespace {

// Field columns in field order, then E_DATE04 last for retirable tables. recordOf reads the row by
// these positions, so the two must stay in step.
QString columnList(const MasterTable &table)
{
    QStringList columns;
    for (const MasterField &f : table.fields)
        columns.append(f.column);
    if (table.retirable())
        columns.append(QStringLiteral("E_DATE04"));
    return columns.join(u',');
}

// Row values are taken by position: the first fields.size() columns are the fields, and the extra
// column, if present, is non-null exactly when the row is retired.
MasterRecord recordOf(const MasterTable &table, const db::Row &row)
{
    MasterRecord record;
    record.values.reserve(table.fields.size());
    for (int i = 0; i < int(table.fields.size()); ++i)
        record.values.push_back(row.at(i));
    if (table.retirable())
        record.retired = !row.at(int(table.fields.size())).isNull();
    return record;
}

// "and K=:KEY_K …" over the key columns, and their values from the record.
QString keyCondition(const MasterTable &table, const MasterRecord &record, db::Params &params)
{
    // Each key adds one clause and one parameter. For keys A and B it gives "and A=:KEY_A and
    // B=:KEY_B ". Callers put it after "where 1=1" so that every clause can begin with "and".
    QString condition;
    for (const QString &key : table.keys) {
        condition += QStringLiteral("and %1=:KEY_%1 ").arg(key);
        params.emplace_back(QStringLiteral("KEY_") + key, record.value(table, key));
    }
    return condition;
}

QString
parentCondition(const MasterTable &table, const std::vector<db::Value> &parent, db::Params &params)
{
    QString condition;
    // Covers only the first parentColumns keys, and no more than the parent values given. An empty
    // parent therefore adds nothing and the query spans the whole table, which is how highest() is
    // asked for the table-wide maximum.
    for (int i = 0; i < table.parentColumns && i < int(parent.size()); ++i) {
        const QString &column = table.keys[i];
        condition += QStringLiteral("and %1=:PARENT_%1 ").arg(column);
        params.emplace_back(QStringLiteral("PARENT_") + column, parent[size_t(i)]);
    }
    return condition;
}

// The record's values for the leading parentColumns keys, in key order.
std::vector<db::Value> parentOf(const MasterTable &table, const MasterRecord &record)
{
    std::vector<db::Value> parent;
    for (int i = 0; i < table.parentColumns; ++i)
        parent.push_back(record.value(table, table.keys[i]));
    return parent;
}

// Re-reads the row that keyOf's key names, with nullopt when there is none. If several rows share
// the key, the first returned is used.
std::optional<MasterRecord>
storedRecord(db::Transaction &tx, const MasterTable &table, const MasterRecord &keyOf)
{
    db::Params params;
    const QString sql = QStringLiteral("select %1 from %2 where 1=1 %3")
                                .arg(columnList(table), table.table)
                                .arg(keyCondition(table, keyOf, params));
    const std::vector<db::Row> rows = tx.query(sql, params);
    if (rows.empty())
        return std::nullopt;
    return recordOf(table, rows.front());
}

QString rowDeletedMessage()
{
    return QStringLiteral("この行は他の端末で削除されています。\n変更は登録していません。");
}

// True when some row already has the record's key values.
bool keyTaken(db::Transaction &tx, const MasterTable &table, const MasterRecord &record)
{
    db::Params params;
    const QString sql = QStringLiteral("select first 1 1 as X from %1 where 1=1 %2")
                                .arg(table.table, keyCondition(table, record, params));
    return tx.queryOptional(sql, params).has_value();
}

// Names the last key column, which is taken as the row's code, with its caption and displayed
// value. The parent keys do not appear in the message.
QString keyTakenMessage(const MasterTable &table, const MasterRecord &record)
{
    const QString &column = table.keys.constLast();
    const MasterField &f = table.field(column);
    return QStringLiteral("%1 %2 は既に登録されています。")
            .arg(f.caption, fieldText(f, record.value(table, column)));
}

// Writes every field of the record over the stored row `keyOf` names; the stamps say who and
// when.
qint64 updateRecord(db::Transaction &tx,
                    const MasterTable &table,
                    const MasterRecord &keyOf,
                    const MasterRecord &record,
                    const MasterStamp &stamp)
{
    // Every field is written, keys included, so the key can change. The where clause uses keyOf's
    // key, the row's old key.
    QStringList sets;
    db::Params params;
    for (size_t i = 0; i < table.fields.size(); ++i) {
        sets.append(QStringLiteral("%1=:%1").arg(table.fields[i].column));
        params.emplace_back(table.fields[i].column, record.values[i]);
    }
    // The workstation name and change date are written only when the table names columns for them;
    // the change column gets the date alone.
    if (!table.pcNameColumn.isEmpty()) {
        sets.append(QStringLiteral("%1=:%1").arg(table.pcNameColumn));
        params.emplace_back(table.pcNameColumn, stamp.pcName);
    }
    if (!table.changedColumn.isEmpty()) {
        sets.append(QStringLiteral("%1=:%1").arg(table.changedColumn));
        params.emplace_back(table.changedColumn, stamp.now.date());
    }
    // Built after the field parameters so that the KEY_ parameters follow them in params. The
    // returned count feeds touchedOne.
    const QString where = keyCondition(table, keyOf, params);
    return tx.exec(QStringLiteral("UPDATE %1 set %2 where 1=1 %3")
                           .arg(table.table, sets.join(u','), where),
                   params);
}

// An update or delete by a row's key must touch that row alone: none means another
// workstation deleted it meanwhile, more a master whose codes are not unique yet (the
// workstation that serves the database makes them unique when it starts). Either is told and
// the operation refused.
bool touchedOne(qint64 rows, base::Messages &messages)
{
    if (rows == 1)
        return true;
    // Zero rows gives the deleted-row notice; two or more give the duplicate-code notice.
    messages.notice(rows == 0 ? rowDeletedMessage()
                              : QStringLiteral("同じコードの行が他にもあるため、変更できません。\n"
                                               "データベースのある端末でプログラムを起動して、"
                                               "コードの重複を解消してください。"));
    return false;
}

// Where the row's key is used, one reason a place; empty when nowhere.
QStringList
referenceReasons(db::Transaction &tx, const MasterTable &table, const MasterRecord &record)
{
    // Each reference query is run with only those key parameters whose ":name" marker appears in
    // its SQL. Any row returned counts as a use, and that reference's reason is added.
    QStringList reasons;
    for (const MasterReference &reference : table.references) {
        db::Params params;
        for (const QString &key : table.keys)
            if (reference.sql.contains(u':' + key))
                params.emplace_back(key, record.value(table, key));
        if (tx.queryOptional(reference.sql, params))
            reasons.append(reference.reason);
    }
    return reasons;
}

// Compares every key column with db::Value's ==; non-key fields are ignored.
bool sameKey(const MasterTable &table, const MasterRecord &a, const MasterRecord &b)
{
    for (const QString &key : table.keys)
        if (!(a.value(table, key) == b.value(table, key)))
            return false;
    return true;
}

qint64 highest(db::Transaction &tx,
               const MasterTable &table,
               const QString &column,
               const std::vector<db::Value> &parent)
{
    db::Params params;
    const QString sql = QStringLiteral("select max(%1) as N from %2 where 1=1 %3")
                                .arg(column, table.table)
                                .arg(parentCondition(table, parent, params));
    // max() over no rows gives null, so an empty table or parent gives 0 and the first code
    // becomes 1. With codes 3 and 7 it gives 7, and MaxPlusOne gives 8.
    return tx.queryOne(sql, params).int64(QStringLiteral("N")).value_or(0);
}

// The next free code under the record's parent.
qint64 newCode(db::Transaction &tx, const MasterTable &table, MasterRecord &record)
{
    // MaxPlusOne numbers each parent on its own; the generator below numbers the whole table.
    if (table.codes == CodeSource::MaxPlusOne)
        return highest(tx, table, table.codeColumn, parentOf(table, record)) + 1;
    // The generator numbers the whole table, after every code stored: one typed by hand or
    // stored by an older program may stand beyond it, and is then passed.
    advanceGenerator(tx, table.generator, highest(tx, table, table.codeColumn, {}));
    for (;;) {
        // The candidate is written into the record so that keyTaken checks the record's full key
        // with it.
        const qint64 code = stepGenerator(tx, table.generator, 1);
        record.setValue(table, table.codeColumn, code);
        if (!keyTaken(tx, table, record))
            return code;
        // typed by hand on another workstation meanwhile
        advanceGenerator(tx, table.generator, highest(tx, table, table.codeColumn, {}));
    }
}

// An empty reading is filled from the name, in half-width katakana as readings are kept.
void fillReading(const MasterTable &table, MasterRecord &record)
{
    // Nothing is filled when the table has no reading column or the user typed a reading.
    if (table.readingColumn.isEmpty() || !record.value(table, table.readingColumn).isNull())
        return;
    const db::Value &source = record.value(table, table.readingSource);
    if (source.isNull())
        return;
    // The reading source column has to hold text here; std::get throws otherwise.
    const QString name = std::get<QString>(source.variant());
    const MasterField &f = table.field(table.readingColumn);
    // Only half-width spaces are removed after the conversion, and the result is cut to the
    // reading field's length.
    const QString reading = tools::toHalfWidth(tools::toKatakana(name)).remove(u' ');
    record.setValue(table, table.readingColumn, reading.left(f.length));
}

// Every field's problem told, the first one only; true when there is none.
bool acceptable(const MasterTable &table, const MasterRecord &record, base::Messages &messages)
{
    // Fields are checked in table order, so the message concerns the earliest field with a
    // problem.
    for (size_t i = 0; i < table.fields.size(); ++i) {
        const QString problem = problemOf(table.fields[i], record.values.at(i));
        if (!problem.isEmpty()) {
            messages.notice(problem);
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

QString pageSelect(const MasterTable &table, const MasterFilter &filter, db::Params &params)
{
    // The field columns are selected first, so recordOf can read the result.
    QString sql
            = QStringLiteral("select %1 from %2 where 1=1 ").arg(columnList(table), table.table);
    // The table's extra condition is inserted as it stands, right after "where 1=1 " and before
    // the parent clauses.
    sql += table.extraCondition;
    sql += parentCondition(table, filter.parent, params);
    // Retired rows are left out unless the filter asks for them; tables that cannot retire have no
    // such column.
    if (table.retirable() && !filter.withRetired)
        sql += QStringLiteral("and E_DATE04 is null ");
    // orderBy is appended as it stands, so it carries its own "order by".
    return sql + table.orderBy;
}

} // namespace

// Every row the filter selects, in the table's order.
std::vector<MasterRecord>
readRecords(db::Transaction &tx, const MasterTable &table, const MasterFilter &filter)
{
    db::Params params;
    const QString sql = pageSelect(table, filter, params);
    std::vector<MasterRecord> records;
    tx.forEachRow(
            sql, params, [&](const db::Row &row) { records.push_back(recordOf(table, row)); });
    return records;
}

// The same query as above, with fetchListing handling limit and skip and recordOf converting each
// row.
Listing<MasterRecord> readRecords(db::Transaction &tx,
                                  const MasterTable &table,
                                  const MasterFilter &filter,
                                  int limit,
                                  int skip)
{
    db::Params params;
    const QString sql = pageSelect(table, filter, params);
    return fetchListing<MasterRecord>(tx, sql, params, limit, skip, [&table](const db::Row &row) {
        return recordOf(table, row);
    });
}

// Returns the indexes into records of the rows matching both search keys. Blank keys are dropped,
// so with no keys every index is returned.
std::vector<int> findRecords(const MasterTable &table,
                             const std::vector<MasterRecord> &records,
                             const QString &key1,
                             const QString &key2)
{
    std::vector<int> columns;
    for (const QString &c : table.searchColumns)
        columns.push_back(table.fieldIndex(c));
    // Where the table keeps readings, each key is also tried as half-width katakana, so a name
    // typed in hiragana can match a stored reading.
    const bool readings = !table.readingColumn.isEmpty();
    struct Key
    {
        QString typed, reading;
    };
    std::vector<Key> keys;
    for (const QString &k : {key1.trimmed(), key2.trimmed()})
        if (!k.isEmpty())
            keys.push_back({k, readings ? tools::toHalfWidth(tools::toKatakana(k)) : k});
    // A key holds for a record when any search column's text contains it, typed or as a reading;
    // non-text values never match.
    const auto holds = [&](const MasterRecord &r, const Key &key) {
        for (const int c : columns) {
            const db::Value &v = r.values[size_t(c)];
            const auto *text = std::get_if<QString>(&v.variant());
            if (text && (text->contains(key.typed) || text->contains(key.reading)))
                return true;
        }
        return false;
    };
    std::vector<int> found;
    for (int i = 0; i < int(records.size()); ++i) {
        bool all = true;
        for (const Key &k : keys)
            all = all && holds(records[size_t(i)], k);
        if (all)
            found.push_back(i);
    }
    return found;
}

// A blank record with every field null, except the parent keys, which are taken from the filter so
// that the new row lands under the listed parent.
MasterRecord newRecord(const MasterTable &table, const MasterFilter &filter)
{
    MasterRecord record;
    record.values.resize(table.fields.size());
    for (int i = 0; i < table.parentColumns && i < int(filter.parent.size()); ++i)
        record.setValue(table, table.keys[i], filter.parent[size_t(i)]);
    return record;
}

// The copy is not retired, and its code is cleared so that addRecord gives it a new one. Tables
// whose code is not a field keep every value.
MasterRecord copyOf(const MasterTable &table, const MasterRecord &record)
{
    MasterRecord copy = record;
    copy.retired = false;
    if (table.fieldIndex(table.codeColumn) >= 0)
        copy.setValue(table, table.codeColumn, db::Value());
    return copy;
}

// Adds one row. The reading is filled, the other fields are checked, the code is given or the
// generator moved past a typed one, and the key is checked before the insert. On success it
// returns the row as stored; on any refusal it returns nullopt after a notice.
std::optional<MasterRecord> addRecord(db::Transaction &tx,
                                      const MasterTable &table,
                                      MasterRecord record,
                                      const MasterStamp &stamp,
                                      base::Messages &messages)
{
    fillReading(table, record);
    const bool codeIsField = table.fieldIndex(table.codeColumn) >= 0;
    // The code is given below; the other fields must be complete first.
    {
        MasterRecord check = record;
        if (codeIsField && check.value(table, table.codeColumn).isNull())
            check.setValue(table, table.codeColumn, qint64(1));
        if (!acceptable(table, check, messages))
            return std::nullopt;
    }
    const std::vector<db::Value> parent = parentOf(table, record);
    // Only an empty code that is a field is numbered here; a typed code is kept.
    const bool numbered = codeIsField && record.value(table, table.codeColumn).isNull();
    if (numbered) {
        record.setValue(table, table.codeColumn, newCode(tx, table, record));
        if (!acceptable(table, record, messages))
            return std::nullopt;
    } else if (codeIsField && table.codes == CodeSource::Generator) {
        // the generator moves past a typed number, so that it never hands it out again
        advanceGenerator(tx,
                         table.generator,
                         std::get<qint64>(record.value(table, table.codeColumn).variant()));
    }
    if (keyTaken(tx, table, record)) {
        messages.notice(keyTakenMessage(table, record));
        return std::nullopt;
    }
    // Kept in a lambda so the insert can be run again with a new code. The order and list-code
    // values are recomputed on each run.
    const auto insert = [&] {
        QStringList columns;
        db::Params params;
        if (!codeIsField) {
            // a code that is only the list's order (the units')
            columns.append(table.codeColumn);
            // MAX+1 under the same parent, so a unit appended to a list of three gets 4.
            params.emplace_back(table.codeColumn, highest(tx, table, table.codeColumn, parent) + 1);
        }
        // The order column gets its own MAX+1 unless it is the code column, which already has a
        // value.
        if (!table.orderColumn.isEmpty() && table.orderColumn != table.codeColumn) {
            columns.append(table.orderColumn);
            params.emplace_back(table.orderColumn,
                                highest(tx, table, table.orderColumn, parent) + 1);
        }
        for (size_t i = 0; i < table.fields.size(); ++i) {
            columns.append(table.fields[i].column);
            params.emplace_back(table.fields[i].column, record.values[i]);
        }
        if (!table.pcNameColumn.isEmpty()) {
            columns.append(table.pcNameColumn);
            params.emplace_back(table.pcNameColumn, stamp.pcName);
        }
        if (!table.registeredColumn.isEmpty()) {
            columns.append(table.registeredColumn);
            params.emplace_back(table.registeredColumn, stamp.now.date());
        }
        QStringList markers;
        // Each column binds a parameter of the same name.
        for (const QString &c : columns)
            markers.append(u':' + c);
        tx.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(table.table, columns.join(u','), markers.join(u',')),
                params);
    };
    try {
        insert();
    } catch (const db::DbError &e) {
        if (!db::isUniqueKeyViolation(e))
            throw;
        // Another workstation stored the same key since it was checked (its transaction was
        // still open then). A typed code is the user's to change; a given one is given again,
        // once: a second conflict is told as the database's error.
        if (!numbered) {
            messages.notice(keyTakenMessage(table, record));
            return std::nullopt;
        }
        // A second violation thrown from this insert leaves the catch and reaches the caller.
        record.setValue(table, table.codeColumn, newCode(tx, table, record));
        if (!acceptable(table, record, messages))
            return std::nullopt;
        insert();
    }
    // Re-read so that the caller sees the row as the database holds it.
    return storedRecord(tx, table, record);
}

// Saves an edited row. result.stored is the row as it stands whenever it could be read, so the
// caller can show it after a refusal. saved is set only after exactly one row was updated.
SaveResult saveRecord(db::Transaction &tx,
                      const MasterTable &table,
                      const MasterRecord &asSeen,
                      MasterRecord edited,
                      const MasterStamp &stamp,
                      base::Messages &messages)
{
    SaveResult result;
    // Without this re-read, a change made on another workstation after asSeen was read would be
    // overwritten unseen.
    result.stored = storedRecord(tx, table, asSeen);
    if (!result.stored) {
        messages.notice(rowDeletedMessage());
        return result;
    }
    // Any difference, retired flag included if MasterRecord's == compares it, refuses the save.
    if (!(*result.stored == asSeen)) {
        messages.notice(QStringLiteral("この行はたった今、他の端末で変更されました。\n"
                                       "変更は登録していません。もう一度確かめてください。"));
        return result;
    }
    fillReading(table, edited);
    if (!acceptable(table, edited, messages))
        return result;
    // A key change is checked for uses of the old key and for a clash with the new key; an
    // unchanged key needs neither.
    if (!sameKey(table, asSeen, edited)) {
        // Estimates and other masters name the row by its code: a code in use stays.
        const QStringList reasons = referenceReasons(tx, table, asSeen);
        if (!reasons.isEmpty()) {
            messages.notice(QStringLiteral("%1を変更できません。\n")
                                    .arg(table.field(table.keys.constLast()).caption)
                            + reasons.join(u'\n'));
            return result;
        }
        if (keyTaken(tx, table, edited)) {
            messages.notice(keyTakenMessage(table, edited));
            return result;
        }
    }
    try {
        // Updates by asSeen's key, the old one, writing edited's values.
        if (!touchedOne(updateRecord(tx, table, asSeen, edited, stamp), messages))
            return result;
    } catch (const db::DbError &e) {
        // another workstation took the new code meanwhile
        if (!db::isUniqueKeyViolation(e))
            throw;
        messages.notice(keyTakenMessage(table, edited));
        return result;
    }
    result.saved = true;
    // Read by edited's key, since the key may just have changed.
    result.stored = storedRecord(tx, table, edited);
    return result;
}

// Sets or clears the E_DATE04 timestamp by the record's key. Unlike saving, no as-seen comparison
// is made; only a missing or repeated row refuses.
std::optional<MasterRecord> setRetired(db::Transaction &tx,
                                       const MasterTable &table,
                                       const MasterRecord &record,
                                       bool retired,
                                       const MasterStamp &stamp,
                                       base::Messages &messages)
{
    // The parameter goes first so that keyCondition appends the key parameters after it.
    db::Params params{{QStringLiteral("E_DATE04"), retired ? db::Value(stamp.now) : db::Value()}};
    const QString where = keyCondition(table, record, params);
    if (!touchedOne(tx.exec(QStringLiteral("UPDATE %1 set E_DATE04=:E_DATE04 where 1=1 %2")
                                    .arg(table.table, where),
                            params),
                    messages))
        return std::nullopt;
    return storedRecord(tx, table, record);
}

namespace {

// Lists the uses, and for a retirable table adds a hint naming the table's retire text.
QString deleteRefusal(const MasterTable &table, const QStringList &reasons)
{
    QString text = QStringLiteral("削除できません。\n") + reasons.join(u'\n');
    if (table.retirable())
        text += QStringLiteral("\n使わなくなった行は「%1」にして下さい。").arg(table.retireText);
    return text;
}

} // namespace

// Deletes only a row that still matches asSeen and that nothing references. Both checks are
// repeated inside this transaction.
bool deleteRecord(db::Transaction &tx,
                  const MasterTable &table,
                  const MasterRecord &asSeen,
                  base::Messages &messages)
{
    const std::optional<MasterRecord> stored = storedRecord(tx, table, asSeen);
    if (!stored || !(*stored == asSeen)) {
        messages.notice(stored ? QStringLiteral("この行はたった今、他の端末で変更されました。\n"
                                                "削除していません。もう一度確かめてください。")
                               : rowDeletedMessage());
        return false;
    }
    const QStringList reasons = referenceReasons(tx, table, asSeen);
    if (!reasons.isEmpty()) {
        messages.notice(deleteRefusal(table, reasons));
        return false;
    }
    db::Params params;
    const QString where = keyCondition(table, asSeen, params);
    return touchedOne(
            tx.exec(QStringLiteral("DELETE FROM %1 where 1=1 %2").arg(table.table, where), params),
            messages);
}

// Stores the rows' list order as 1, 2, 3 … in vector order, one prepared update per row. It stops
// at the first row not found once, leaving the earlier updates in the caller's transaction.
bool storeOrder(db::Transaction &tx,
                const MasterTable &table,
                const std::vector<MasterRecord> &inOrder,
                base::Messages &messages)
{
    if (table.orderColumn.isEmpty() || inOrder.empty())
        return true;
    // The first record is used only to build the SQL text with its KEY_ markers; those parameters
    // are thrown away.
    QString where;
    {
        db::Params unused;
        where = keyCondition(table, inOrder.front(), unused);
    }
    db::Statement update = tx.prepare(QStringLiteral("UPDATE %1 set %2=:ORDER_NO where 1=1 %3")
                                              .arg(table.table, table.orderColumn, where));
    qint64 n = 0;
    for (const MasterRecord &record : inOrder) {
        db::Params params{{QStringLiteral("ORDER_NO"), ++n}};
        // Appends this record's key parameters after ORDER_NO, for binding to the prepared
        // statement.
        keyCondition(table, record, params);
        update.bind(params);
        if (!touchedOne(update.execute(), messages))
            return false;
    }
    return true;
}

// Shows at most 20 faults. With 25, the first 20 are listed, followed by a count of the other 5.
QString importRefusal(const QStringList &faults)
{
    constexpr int shown = 20;
    QString text
            = QStringLiteral("取り込めません。次の行を直してから、もう一度取り込んで下さい。\n")
              + faults.mid(0, shown).join(u'\n');
    if (faults.size() > shown)
        text += QStringLiteral("\nほか %1 件").arg(faults.size() - shown);
    return text + QStringLiteral("\nマスターは変わっていません。");
}

// Imports rows in two passes. Every row is checked first, and nothing is written when any row
// fails. Then each row updates the row it replaces or is added as new. The result is the number of
// rows written, or nullopt after a notice.
std::optional<int> importRecords(db::Transaction &tx,
                                 const MasterTable &table,
                                 const std::vector<int> &columns,
                                 const std::vector<ImportRow> &rows,
                                 const MasterStamp &stamp,
                                 base::Messages &messages)
{
    // Each row is checked against the master as stored and the rows before it; nothing is
    // written until every row passed.
    struct Planned
    {
        MasterRecord record;
        std::optional<MasterRecord> stored; // the row it replaces
    };
    std::vector<Planned> plan;
    QStringList faults;
    const auto fault = [&faults](qsizetype line, const QString &reason) {
        faults.append(QStringLiteral("%1 行目: %2").arg(line).arg(reason));
    };
    // Negative when the code is not a field.
    const int code = table.fieldIndex(table.codeColumn);
    for (const ImportRow &row : rows) {
        MasterRecord record = row.record;
        bool keyed = true;
        // Only a row with every key filled can replace a stored row; the others are always added.
        for (const QString &key : table.keys)
            keyed = keyed && !record.value(table, key).isNull();
        std::optional<MasterRecord> stored = keyed ? storedRecord(tx, table, record) : std::nullopt;
        if (stored) {
            // An existing row keeps its stored values except in the imported columns, which are
            // field indexes; a file can therefore change some columns and leave the rest alone.
            MasterRecord merged = *stored;
            for (const int c : columns)
                merged.values[size_t(c)] = record.values[size_t(c)];
            record = merged;
        }
        fillReading(table, record);
        MasterRecord check = record;
        if (code >= 0 && check.values[size_t(code)].isNull())
            check.values[size_t(code)] = qint64(1);
        QString problem;
        for (size_t i = 0; i < table.fields.size() && problem.isEmpty(); ++i)
            problem = problemOf(table.fields[i], check.values[i]);
        // Only rows already planned are compared, so a duplicate of a row that itself failed is
        // not reported again.
        if (problem.isEmpty() && keyed)
            for (const Planned &earlier : plan)
                if (sameKey(table, earlier.record, record))
                    problem = keyTakenMessage(table, record)
                                      .replace(QStringLiteral("既に登録されています"),
                                               QStringLiteral("ファイルに二度あります"));
        if (!problem.isEmpty())
            fault(row.line, problem);
        else
            plan.push_back({record, stored});
    }
    if (!faults.isEmpty()) {
        messages.notice(importRefusal(faults));
        return std::nullopt;
    }
    // Rows are written in file order. An update uses the stored row's key, so an imported key
    // change is written over the old key.
    for (const Planned &p : plan) {
        if (p.stored) {
            if (!touchedOne(updateRecord(tx, table, *p.stored, p.record, stamp), messages))
                return std::nullopt;
        } else if (!addRecord(tx, table, p.record, stamp, messages)) {
            // checked above: only a row another workstation added meanwhile gets here
            throw base::UserError(QStringLiteral("取込中に他の端末が同じコードを登録しました。"
                                                 "もう一度取り込んで下さい。"));
        }
    }
    // Equal to the number of rows given, since any fault returned earlier.
    return int(plan.size());
}

// Code-and-name pairs for a drop-down list. Each query yields CD and NAME. Units use the name as
// their code and show it alone. Every other list shows its integer code before the name.
std::vector<LookupEntry> lookupEntries(db::Transaction &tx, Lookup list)
{
    QString sql;
    switch (list) {
    case Lookup::None:
        return {};
    case Lookup::Units:
        sql = QStringLiteral("select NAME as CD,NAME from LOOK_TANI where NAME is not null "
                             "order by CD");
        break;
    case Lookup::Accounts:
        sql = QStringLiteral("select CD,NAME from LOOK_KAMOKU order by CD");
        break;
    case Lookup::Staff:
        sql = QStringLiteral("select CD,NAME from MAS_SYAIN order by CD");
        break;
    case Lookup::Branches:
        sql = QStringLiteral("select CD,NAME from LOOK_SITEN order by CD");
        break;
    case Lookup::WorkTypes:
        // The code combines two columns: BL_KUBUN 3 and BM_KUBUN 12 give 312. Rows with BM_KUBUN 0
        // are left out.
        sql = QStringLiteral("select BL_KUBUN*100+BM_KUBUN as CD,NAME01 as NAME "
                             "from MAS_KOUSYU_02 where BM_KUBUN>0 order by BL_KUBUN,BM_KUBUN");
        break;
    case Lookup::Suppliers:
        sql = QStringLiteral("select T_CD as CD,coalesce(T_NAME03,T_NAME01) as NAME "
                             "from MAS_SIIRE where T_CD<>0 order by T_CD");
        break;
    }
    std::vector<LookupEntry> entries;
    tx.forEachRow(sql, {}, [&](const db::Row &row) {
        const db::Value &code = row.value(QStringLiteral("CD"));
        const QString name = row.textOrEmpty(QStringLiteral("NAME"));
        if (list == Lookup::Units)
            entries.push_back({code, name});
        else
            entries.push_back(
                    {code,
                     QStringLiteral("%1 %2").arg(*row.int64(QStringLiteral("CD"))).arg(name)});
    });
    return entries;
}

// Keeps references to the connection, messages and clock, which must outlive the editor.
MasterEditor::MasterEditor(db::Connection &estimate,
                           base::Messages &messages,
                           const tools::Clock &clock,
                           QString pcName)
    : m_estimate(estimate)
    , m_messages(messages)
    , m_clock(clock)
    , m_pcName(std::move(pcName))
{}

// Taken fresh on each call, so every write carries the time at which it ran.
MasterStamp MasterEditor::stamp() const
{
    return {m_pcName, m_clock.now()};
}

std::optional<std::vector<MasterRecord>> MasterEditor::read(const MasterTable &table,
                                                            const MasterFilter &filter)
{
    // The outer optional is what base::read gives; the vector is every row the filter selects.
    return base::read(m_estimate, m_messages, [&](db::Transaction &tx) {
        return readRecords(tx, table, filter);
    });
}

std::optional<Listing<MasterRecord>>
MasterEditor::read(const MasterTable &table, const MasterFilter &filter, int limit, int skip)
{
    return base::read(m_estimate, m_messages, [&](db::Transaction &tx) {
        return readRecords(tx, table, filter, limit, skip);
    });
}

// The record is copied into addRecord, so the caller's record keeps its empty code.
std::optional<MasterRecord> MasterEditor::add(const MasterTable &table, const MasterRecord &record)
{
    // A refusal changes nothing: the generator alone may have moved on.
    return base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        return addRecord(tx, table, record, stamp(), m_messages);
    });
}

// Returns saved false with the row as read when the first read fails, with no row when it is gone,
// and with the current row when the user declines to overwrite a change.
SaveResult
MasterEditor::save(const MasterTable &table, const MasterRecord &asRead, const MasterRecord &edited)
{
    // The question comes before the transaction, so that no row stays locked while the user
    // thinks; the save then checks that the row is still the one asked about.
    const auto stored = base::read(m_estimate, m_messages, [&](db::Transaction &tx) {
        return storedRecord(tx, table, asRead);
    });
    if (!stored)
        return {false, asRead};
    if (!*stored) {
        m_messages.notice(rowDeletedMessage());
        return {false, std::nullopt};
    }
    // From here on asSeen, not asRead, is what the transaction compares against, so an overwrite
    // the user accepted is not refused again as a change.
    const MasterRecord &asSeen = **stored;
    if (!(asSeen == asRead)
        && !m_messages.ask(QStringLiteral("この行は読み込んだ後に他の端末で変更されています。\n"
                                          "こちらの変更で上書きしますか？")))
        return {false, asSeen};
    // A refused save is rolled back and still tells what is stored; a failed one stored nothing.
    std::optional<SaveResult> result;
    const bool saved = base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        result = saveRecord(tx, table, asSeen, edited, stamp(), m_messages);
        return result->saved;
    });
    // No result means the write never ran the lambda. A saved result with a false write means the
    // commit failed. Either way nothing is known to be stored.
    if (!result || (result->saved && !saved))
        return {false, asRead};
    return *result;
}

std::optional<MasterRecord>
MasterEditor::setRetired(const MasterTable &table, const MasterRecord &record, bool retired)
{
    // Runs the free setRetired in its own write transaction.
    return base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        return masters::setRetired(tx, table, record, retired, stamp(), m_messages);
    });
}

// Returns true only when the row was deleted. A failed read, any use of the row, or a declined
// question stop before any write.
bool MasterEditor::remove(const MasterTable &table, const MasterRecord &record)
{
    // Where the row is used is told, and the question asked, before the transaction; the delete
    // checks both again, for another workstation may have changed them meanwhile.
    const auto reasons = base::read(m_estimate, m_messages, [&](db::Transaction &tx) {
        return referenceReasons(tx, table, record);
    });
    if (!reasons)
        return false;
    if (!reasons->isEmpty()) {
        m_messages.notice(deleteRefusal(table, *reasons));
        return false;
    }
    if (!m_messages.ask(QStringLiteral("削除しますか？")))
        return false;
    return base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        return deleteRecord(tx, table, record, m_messages);
    });
}

// Orders are stored in one transaction, so a refusal leaves the earlier rows as base::write treats
// a false result.
bool MasterEditor::storeOrder(const MasterTable &table, const std::vector<MasterRecord> &inOrder)
{
    return base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        return masters::storeOrder(tx, table, inOrder, m_messages);
    });
}

// The UserError that importRecords throws when a row was added meanwhile is shown as a notice
// here, and nullopt returned.
std::optional<int> MasterEditor::import(const MasterTable &table,
                                        const std::vector<int> &columns,
                                        const std::vector<ImportRow> &rows)
{
    try {
        return base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
            return importRecords(tx, table, columns, rows, stamp(), m_messages);
        });
    } catch (const base::UserError &e) {
        m_messages.notice(e.message());
        return std::nullopt;
    }
}

// The list value is captured by copy; nothing else is needed in the transaction.
std::optional<std::vector<LookupEntry>> MasterEditor::lookup(Lookup list)
{
    return base::read(m_estimate, m_messages, [list](db::Transaction &tx) {
        return lookupEntries(tx, list);
    });
}

// The outer optional is what base::read gives; its vector comes from selectHeads for bui.
std::optional<std::vector<CompositeHead>> MasterEditor::heads(qint64 bui)
{
    return base::read(
            m_estimate, m_messages, [&](db::Transaction &tx) { return selectHeads(tx, bui); });
}

// The outer optional tells whether the read succeeded, the inner one whether the composite exists.
std::optional<std::optional<Composite>> MasterEditor::composite(qint64 bui, qint64 bangou)
{
    return base::read(m_estimate, m_messages, [&](db::Transaction &tx) {
        return selectComposite(tx, bui, bangou);
    });
}

// An empty asRead means a new composite, which has nothing stored to compare against, so asking is
// skipped.
std::optional<CompositeSave> MasterEditor::saveComposite(const std::optional<Composite> &asRead,
                                                         const Composite &edited)
{
    // As save(): asked before the transaction, checked again in it.
    std::optional<Composite> asSeen = asRead;
    if (asRead) {
        const auto stored = base::read(m_estimate, m_messages, [&](db::Transaction &tx) {
            return selectComposite(tx, asRead->head.bui, asRead->head.bangou);
        });
        if (!stored)
            return std::nullopt;
        if (!*stored) {
            m_messages.notice(compositeDeletedMessage());
            return CompositeSave{false, std::nullopt};
        }
        if (!(**stored == *asRead)
            && !m_messages.ask(
                    QStringLiteral("この複合部材は読み込んだ後に他の端末で変更されています。\n"
                                   "こちらの変更で上書きしますか？")))
            return CompositeSave{false, *stored};
        asSeen = *stored;
    }
    // A refusal is rolled back and tells what is stored; a failure gives none.
    std::optional<CompositeSave> result;
    const bool saved = base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        result = masters::saveComposite(tx, asSeen, edited, m_messages);
        return result->saved;
    });
    // A result saved in a write that then failed is reported as nullopt, since nothing is known to
    // be stored.
    if (result && result->saved && !saved)
        return std::nullopt;
    return result;
}

// Mirrors remove(): the uses are checked and the question asked before the write; deleteComposite
// runs in its own transaction.
bool MasterEditor::removeComposite(const CompositeHead &head)
{
    const auto uses = base::read(
            m_estimate, m_messages, [&](db::Transaction &tx) { return compositeUses(tx, head); });
    if (!uses)
        return false;
    if (!uses->isEmpty()) {
        m_messages.notice(QStringLiteral("削除できません。\n") + uses->join(u'\n'));
        return false;
    }
    if (!m_messages.ask(QStringLiteral("削除しますか？")))
        return false;
    return base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
        return deleteComposite(tx, head, m_messages);
    });
}

} // namespace vela::masters
