/*
 * Test helpers for text that users and files bring in. They load the JSON corpus of such strings,
 * build log-safe row names from them, accept a stored value that equals the typed one or is a cut
 * of it, and fill a master record with one typed text. typedRecord gives non-text fields a parsed
 * "1" where the condition asks for it, so the editor can accept the row.
 */
#include "hostiletext.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace vela::test {

QStringList hostileTexts()
{
    // VELA_TEST_DATA is a build-time definition; a missing corpus stops the run rather than
    // letting tests pass with no data.
    QFile file(QStringLiteral(VELA_TEST_DATA "/hostile-text.json"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("the hostile text corpus is missing");
    QStringList texts;
    // Input that is not a JSON array gives an empty array, and so an empty list; entries that are
    // not strings become empty texts.
    for (const QJsonValue &v : QJsonDocument::fromJson(file.readAll()).array())
        texts.append(v.toString());
    return texts;
}

QString printable(const QString &text)
{
    QString shown;
    for (const QChar c : text.left(24))
        shown += c.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'))
                                    : QString(c);
    // A 10 kB text is shown as its first 24 characters, then "…(10240)".
    return text.size() > 24 ? shown + QStringLiteral("…(%1)").arg(text.size()) : shown;
}

bool keptOrCut(const QString &stored, const QString &typed)
{
    // An empty stored text counts only when the typed one is empty too; otherwise any text would
    // be a cut of it.
    return stored == typed || (!stored.isEmpty() && typed.startsWith(stored));
}

masters::MasterRecord typedRecord(const masters::MasterTable &table, const QString &typed)
{
    masters::MasterRecord r = masters::newRecord(table, {});
    for (size_t i = 0; i < table.fields.size(); ++i) {
        const masters::MasterField &f = table.fields[i];
        if (f.kind == masters::FieldKind::Text)
            r.values[i] = masters::parseField(f, typed).value;
        else if ((f.required || table.keys.indexOf(f.column) < table.parentColumns)
                 && f.column != table.codeColumn)
            r.values[i] = masters::parseField(f, QStringLiteral("1")).value;
    }
    return r;
}

} // namespace vela::test
