#include "columnmapping.h"

#include "linetext.h"

#include "base/operation.h"
#include "db/dberror.h"
#include "db/transaction.h"
#include "schema/catalog.h"
#include "sheet/calculation.h"
#include "sheet/line.h"
#include "tools/columntext.h"
#include "tools/japanesetext.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <utility>

namespace vela::output {

namespace {
// The texts of the work tables hold 60 characters.
constexpr int workTextLength = 60;

const QString createColumnsSql = QStringLiteral(
        "CREATE TABLE CMV_01(CD\tSMALLINT,NAME01\tVARCHAR(60),NAME02\tVARCHAR(60),NAME03\t"
        "VARCHAR(60),CD2\tSMALLINT)");
const QString createTargetsSql = QStringLiteral(
        "CREATE TABLE CMV_02(CD\tSMALLINT,NAME01\tVARCHAR(60),NAME02\tVARCHAR(60),NAME03\t"
        "VARCHAR(60),CD2\tSMALLINT)");
// The saved correspondence keeps the column's name beside its number, so that a file with its
// columns in another order still finds its targets by name.
const QString createSavedSql
        = QStringLiteral("CREATE TABLE CMV_M(CD\tSMALLINT,CD2\tSMALLINT,NAME01\tVARCHAR(60))");

const QString insertColumnSql = QStringLiteral("insert into CMV_01 (CD,NAME01,NAME02,NAME03,CD2) "
                                               "values (:CD,:NAME01,:NAME02,:NAME03,:CD2)");
const QString insertTargetSql = QStringLiteral(
        "insert into CMV_02 (CD,NAME01,NAME02,NAME03) values (:CD,:NAME01,:NAME02,:NAME03)");
const QString insertImportedSql = QStringLiteral(
        "insert into M_2X2 (CNT,NAME01,NAME02,NAME03,B_CD,TAN,J_KAZU,M_KAZU,KIN_01,KIN_02,KIN_03,"
        "KIN_04,KAMOKU,S_CD,S_NAME) values (:CNT,:NAME01,:NAME02,:NAME03,:B_CD,:TAN,:J_KAZU,"
        ":M_KAZU,:KIN_01,:KIN_02,:KIN_03,:KIN_04,:KAMOKU,:S_CD,:S_NAME)");

// The unit (単位) holds 12 half-width units; the material code and supplier name 20 characters.
constexpr int unitWidth = 12;
constexpr int codeLength = 20;

QString workText(const QString &text)
{
    return text.left(workTextLength);
}

void createTable(db::Connection &work, const QString &table, const QString &ddl)
{
    if (!work.tableExists(table))
        schema::runDdl(work, ddl);
}
} // namespace

bool prepareFileImport(db::Connection &work, base::Messages &messages)
{
    try {
        createTable(work, QStringLiteral("CMV_01"), createColumnsSql);
        createTable(work, QStringLiteral("CMV_02"), createTargetsSql);
        createTable(work, QStringLiteral("CMV_M"), createSavedSql);
        if (!schema::columnInfo(work, QStringLiteral("CMV_M"), QStringLiteral("NAME01")))
            schema::runDdl(work, QStringLiteral("ALTER TABLE CMV_M ADD NAME01 VARCHAR(60)"));
    } catch (const db::DbError &e) {
        messages.notice(base::userMessage(e));
        return false;
    }
    return base::write(work, messages, [](db::Transaction &tx) {
        tx.exec(QStringLiteral("Delete from M_2X"));
        tx.exec(QStringLiteral("DELETE FROM CMV_01"));
        tx.exec(QStringLiteral("DELETE FROM CMV_02"));
    });
}

ColumnMapping::ColumnMapping(db::Connection &work,
                             base::Messages &messages,
                             MappingFile file,
                             QString markerPath)
    : m_work(work)
    , m_messages(messages)
    , m_file(std::move(file))
    , m_markerPath(std::move(markerPath))
{}

int ColumnMapping::recordCount() const
{
    return int(m_file.recordCount) - (m_firstLineIsData ? 0 : 1);
}

QStringList ColumnMapping::recordFields(int record)
{
    const qsizetype index = record - (m_firstLineIsData ? 1 : 0);
    if (index == 0)
        return m_file.header;
    if (m_shown && m_shown->first == index)
        return m_shown->second;
    MappingRecords records(m_file);
    for (qsizetype i = 0; i <= index && records.next(); ++i)
        if (i == index)
            m_shown = std::make_pair(index, records.fields());
    return m_shown && m_shown->first == index ? m_shown->second : QStringList();
}

QString ColumnMapping::columnName(int column) const
{
    return m_firstLineIsData ? QString::number(column) : workText(m_file.header.value(column - 1));
}

bool ColumnMapping::open()
{
    m_record = 1;
    const bool applySaved = QFile::exists(m_markerPath);
    return base::write(m_work, m_messages, [&](db::Transaction &tx) {
        tx.exec(QStringLiteral("delete from CMV_02"));
        db::Statement target = tx.prepare(insertTargetSql);
        for (const MappingTarget &t : mappingTargets()) {
            target.bind({{QStringLiteral("CD"), t.code},
                         {QStringLiteral("NAME01"), t.name},
                         {QStringLiteral("NAME02"), db::textOrNull(t.column)},
                         {QStringLiteral("NAME03"), t.kind}});
            target.execute();
        }
        tx.exec(QStringLiteral("delete from CMV_01"));
        db::Statement column = tx.prepare(insertColumnSql);
        const qsizetype count = m_file.header.size();
        const QStringList example = recordCount() >= 1 ? recordFields(1) : QStringList();
        for (int c = 1; c <= count; ++c) {
            const QString name = columnName(c);
            column.bind({{QStringLiteral("CD"), c},
                         {QStringLiteral("NAME01"), name},
                         {QStringLiteral("NAME02"), db::textOrNull(workText(example.value(c - 1)))},
                         {QStringLiteral("NAME03"), db::Value()},
                         {QStringLiteral("CD2"), m_firstLineIsData ? 0 : targetOfHeader(name)}});
            column.execute();
        }
        if (applySaved)
            tx.exec(QStringLiteral("UPDATE CMV_01 a set CD2=(select first 1 m.CD2 from CMV_M m "
                                   "where m.NAME01=a.NAME01) where exists (select 1 from CMV_M m "
                                   "where m.NAME01=a.NAME01)"));
    });
}

bool ColumnMapping::setFirstLineIsData(bool on)
{
    if (on == m_firstLineIsData)
        return true;
    m_firstLineIsData = on;
    m_record = 1;
    return base::write(m_work, m_messages, [&](db::Transaction &tx) {
        db::Statement update = tx.prepare(
                QStringLiteral("UPDATE CMV_01 set NAME01=:NAME01,NAME02=:NAME02 where CD=:CD"));
        const qsizetype count = m_file.header.size();
        const QStringList example = recordCount() >= 1 ? recordFields(1) : QStringList();
        for (int c = 1; c <= count; ++c) {
            update.bind(
                    {{QStringLiteral("CD"), c},
                     {QStringLiteral("NAME01"), columnName(c)},
                     {QStringLiteral("NAME02"), db::textOrNull(workText(example.value(c - 1)))}});
            update.execute();
        }
    });
}

bool ColumnMapping::showRecord(int record)
{
    if (record < 1 || record > recordCount())
        return false;
    m_record = record;
    return base::write(m_work, m_messages, [&](db::Transaction &tx) {
        db::Statement update
                = tx.prepare(QStringLiteral("UPDATE CMV_01 set NAME02=:NAME02 where CD=:CD"));
        const QStringList fields = recordFields(record);
        for (int c = 1; c <= fields.size(); ++c) {
            update.bind({{QStringLiteral("CD"), c},
                         {QStringLiteral("NAME02"), db::textOrNull(workText(fields.at(c - 1)))}});
            update.execute();
        }
    });
}

bool ColumnMapping::setTarget(int column, int target)
{
    const bool known = std::any_of(mappingTargets().cbegin(),
                                   mappingTargets().cend(),
                                   [target](const MappingTarget &t) { return t.code == target; });
    return base::write(m_work, m_messages, [&](db::Transaction &tx) {
        tx.exec(QStringLiteral("UPDATE CMV_01 set CD2=:CD2 where CD=:CD"),
                {{QStringLiteral("CD2"), known ? target : 0}, {QStringLiteral("CD"), column}});
    });
}

bool ColumnMapping::saveCorrespondence()
{
    if (!base::write(m_work, m_messages, [&](db::Transaction &tx) {
            tx.exec(QStringLiteral("Delete from CMV_M"));
            tx.exec(QStringLiteral("INsert into CMV_M (CD,CD2,NAME01) select CD,CD2,NAME01 from "
                                   "CMV_01"));
        }))
        return false;
    QFile marker(m_markerPath);
    if (!marker.exists() && !marker.open(QIODevice::WriteOnly)) {
        m_messages.notice(QStringLiteral("対応CDを登録しましたが、%1 を作れませんでした。\n%2")
                                  .arg(m_markerPath, marker.errorString()));
        return false;
    }
    return true;
}

bool ColumnMapping::recallCorrespondence()
{
    return base::write(m_work, m_messages, [&](db::Transaction &tx) {
        tx.exec(QStringLiteral("UPDATE CMV_01 a set CD2=(select first 1 m.CD2 from CMV_M m where "
                               "m.CD=a.CD) where exists (select 1 from CMV_M m where m.CD=a.CD)"));
    });
}

std::vector<MappingColumn> ColumnMapping::columns()
{
    std::vector<MappingColumn> list;
    base::read(m_work, m_messages, [&](db::Transaction &tx) {
        tx.forEachRow(QStringLiteral("SELECT a.*,b.NAME01 as TARGET_NAME FROM CMV_01 a left join "
                                     "CMV_02 b on b.CD=a.CD2 order by a.CD"),
                      {},
                      [&](const db::Row &r) {
                          list.push_back(
                                  {int(r.int64(QStringLiteral("CD")).value_or(0)),
                                   r.text(QStringLiteral("NAME01")).value_or(QString()),
                                   r.text(QStringLiteral("NAME02")).value_or(QString()),
                                   int(r.int64(QStringLiteral("CD2")).value_or(0)),
                                   r.text(QStringLiteral("TARGET_NAME")).value_or(QString())});
                      });
    });
    return list;
}

namespace {

// The mapped fields of one record as a line of M_2X2, where imported lines wait to be pasted;
// why it cannot be one, when it cannot. Texts lose their line breaks and tabs and a long name
// continues in the specification, as the sheets take typed texts; a text that would still not
// fit is refused, never cut.
struct Converted
{
    sheet::Line line;
    int column = 0; // the file column at fault, from 1
    QString error;
};

Converted convert(const QStringList &fields, const std::vector<std::pair<int, QString>> &mapped)
{
    Converted c;
    sheet::Line &line = c.line;
    std::map<QString, int> source; // line column → file column
    for (const auto &[column, target] : mapped) {
        const QString raw = fields.value(column - 1).trimmed();
        if (raw.isEmpty())
            continue;
        const QString text = tools::removeLineBreaksAndTabs(raw).trimmed();
        source[target] = column;
        const auto refuse = [&](const QString &error) {
            c.column = column;
            c.error = error;
        };
        const auto number = [&](std::optional<qint64> &to, std::optional<qint64> value) {
            if (!value)
                refuse(QStringLiteral("数値ではありません。"));
            to = value;
        };
        const auto code = [&](std::optional<qint64> &to, qint64 maximum) {
            const auto value = parseDecimal(tools::toHalfWidth(raw), 0);
            if (!value || *value < 0 || *value > maximum)
                refuse(QStringLiteral("0 から %1 までの整数ではありません。").arg(maximum));
            to = value;
        };
        const auto fitting = [&](std::optional<QString> &to, int length, bool halfWidth) {
            if (const auto tooLong = tools::overLength(text, length, halfWidth))
                refuse(*tooLong);
            to = text;
        };
        if (target == QLatin1String("NAME01"))
            line.name01 = text;
        else if (target == QLatin1String("NAME02"))
            fitting(line.name02, tools::nameWidth, true);
        else if (target == QLatin1String("NAME03"))
            fitting(line.name03, tools::remarkWidth, true);
        else if (target == QLatin1String("TAN"))
            fitting(line.tan, unitWidth, true);
        else if (target == QLatin1String("B_CD"))
            fitting(line.bCd, codeLength, false);
        else if (target == QLatin1String("S_NAME"))
            fitting(line.sName, codeLength, false);
        else if (target == QLatin1String("M_KAZU"))
            number(line.mKazu, sheet::parseQuantity(raw));
        else if (target == QLatin1String("J_KAZU"))
            number(line.jKazu, sheet::parseQuantity(raw));
        else if (target == QLatin1String("KIN_02"))
            number(line.kin02, sheet::parseYen(raw));
        else if (target == QLatin1String("KIN_01"))
            number(line.kin01, sheet::parseYen(raw));
        else if (target == QLatin1String("KAMOKU"))
            code(line.kamoku, 32767);
        else if (target == QLatin1String("S_CD"))
            code(line.sCd, 2147483647);
        if (!c.error.isEmpty())
            return c;
    }
    // A name beyond 40 half-width units continues in an empty specification.
    if (line.name01) {
        const bool spills = !line.name02;
        if (const auto tooLong
            = tools::overLength(*line.name01, tools::nameWidth * (spills ? 2 : 1), true)) {
            c.column = source[QStringLiteral("NAME01")];
            c.error = *tooLong;
            return c;
        }
    }
    // The budget quantity follows the estimate quantity, as it does when one is typed.
    if (!line.jKazu)
        line.jKazu = line.mKazu;
    sheet::cleanTexts(line);
    return c;
}

} // namespace

std::optional<int> ColumnMapping::importRecords(const std::function<bool(int, int)> &progress)
{
    // The mapped columns: targets 2 to 13; of two columns mapped to one field the later wins.
    std::vector<std::pair<int, QString>> mapped; // file column from 1, line column
    if (!base::read(m_work, m_messages, [&](db::Transaction &tx) {
            tx.forEachRow(QStringLiteral("SELECT a.CD,a.NAME01,a.NAME02, a.NAME03, a.CD2,b.NAME02 "
                                         "as LINE_COLUMN FROM CMV_01 a,CMV_02 b where a.CD2>1 and "
                                         "a.CD2=b.CD order by a.CD2, a.CD"),
                          {},
                          [&](const db::Row &r) {
                              mapped.emplace_back(
                                      int(r.int64(QStringLiteral("CD")).value_or(0)),
                                      r.text(QStringLiteral("LINE_COLUMN")).value_or(QString()));
                          });
        }))
        return std::nullopt;

    // The records are converted and written as they are read; a fault or a cancel rolls the
    // clipboard back to what it held.
    const int count = recordCount();
    int written = 0;
    if (!refusableImport(m_messages, m_file.path, [&] {
            return base::write(m_work, m_messages, [&](db::Transaction &tx) {
                tx.exec(QStringLiteral("Delete from M_2X2"));
                db::Statement insert = tx.prepare(insertImportedSql);
                MappingRecords records(m_file);
                bool header = !m_firstLineIsData;
                while (records.next()) {
                    if (std::exchange(header, false))
                        continue;
                    const Converted c = convert(records.fields(), mapped);
                    if (!c.error.isEmpty())
                        throw FileRefused(FileError{records.line(),
                                                    QStringLiteral("%1 列目（%2）")
                                                            .arg(c.column)
                                                            .arg(columnName(c.column)),
                                                    c.error});
                    const sheet::Line &l = c.line;
                    ++written;
                    insert.bind({{QStringLiteral("CNT"), written},
                                 {QStringLiteral("NAME01"), l.name01},
                                 {QStringLiteral("NAME02"), l.name02},
                                 {QStringLiteral("NAME03"), l.name03},
                                 {QStringLiteral("B_CD"), l.bCd},
                                 {QStringLiteral("TAN"), l.tan},
                                 {QStringLiteral("J_KAZU"), sheet::quantityValue(l.jKazu)},
                                 {QStringLiteral("M_KAZU"), sheet::quantityValue(l.mKazu)},
                                 {QStringLiteral("KIN_01"), l.kin01},
                                 {QStringLiteral("KIN_02"), l.kin02},
                                 {QStringLiteral("KIN_03"), db::Value()},
                                 {QStringLiteral("KIN_04"), db::Value()},
                                 {QStringLiteral("KAMOKU"), l.kamoku},
                                 {QStringLiteral("S_CD"), l.sCd},
                                 {QStringLiteral("S_NAME"), l.sName}});
                    insert.execute();
                    if (progress && !progress(written, count))
                        throw ImportCancelled();
                }
                if (records.error())
                    throw FileRefused(*records.error());
                if (written == 0)
                    throw FileRefused(FileError{0, {}, QStringLiteral("取り込む行がありません。")});
            });
        }))
        return std::nullopt;
    return written;
}

} // namespace vela::output
