/*
 * Prepares SQL with :NAME parameters, binds Values to them and runs it through the Firebird API.
 * The constructor turns the named SQL into positional SQL, prepares it and records the server's
 * output layout in an Output; bind fills one Value per parameter place. Before each run,
 * buildInputMessage describes the bound values in their own types and writes them into one input
 * buffer. It keeps the description while the values keep the same shape. execute and forEachRow
 * hand that buffer to the server, and Output::read turns each fetched row buffer into a Row.
 */
#include "statement.h"

#include "connection.h"
#include "dberror.h"
#include "fbapi.h"
#include "namedsql.h"
#include "transaction.h"

#include <ibase.h>

#include <cstring>

namespace vela::db {

using namespace Firebird;

namespace {

// The character set given to every string parameter, so the server takes its bytes as UTF-8.
constexpr unsigned charsetUtf8 = 4;
// Firebird keeps dates as days since 1858-11-17; Julian day numbers count from 4713 BC.
constexpr qint64 julianDayOfFirebirdEpoch = 2400001;

// Example: 1858-11-18 has Julian day 2400002 and becomes 1.
ISC_DATE toIscDate(const QDate &d)
{
    return ISC_DATE(d.toJulianDay() - julianDayOfFirebirdEpoch);
}

QDate fromIscDate(ISC_DATE d)
{
    return QDate::fromJulianDay(qint64(d) + julianDayOfFirebirdEpoch);
}

// ISC_TIME counts tenths of a millisecond, hence the factor 10: 00:00:01.500 is 1500 ms and
// becomes 15000.
ISC_TIME toIscTime(const QTime &t)
{
    return ISC_TIME(t.msecsSinceStartOfDay()) * 10;
}

// Integer division drops the sub-millisecond part: 15009 gives 1500 ms.
QTime fromIscTime(ISC_TIME t)
{
    return QTime::fromMSecsSinceStartOfDay(int(t / 10));
}

// How a bound value is described to the server: type, length and scale.
struct Wire
{
    unsigned type;
    unsigned length;
    int scale;
};

// The description depends only on the kind of value, except for strings, whose length is their
// UTF-8 byte count. A NULL gives type 0, which buildInputMessage reads as keeping the server's own
// type for that place.
Wire wireOf(const Value &v)
{
    struct Visitor
    {
        Wire operator()(std::monostate) const { return {0, 0, 0}; }
        Wire operator()(qint64) const { return {SQL_INT64, 8, 0}; }
        // Numeric keeps its decimal places as a positive scale and Firebird as a negative one:
        // Numeric{12345, 2} goes out as INT64 12345 with scale -2, that is 123.45.
        Wire operator()(const Numeric &n) const { return {SQL_INT64, 8, -n.scale}; }
        Wire operator()(double) const { return {SQL_DOUBLE, 8, 0}; }
        Wire operator()(const QString &s) const
        {
            // the length counts bytes of the UTF-8 form
            return {SQL_VARYING, unsigned(std::max<qsizetype>(1, s.toUtf8().size())), 0};
        }
        Wire operator()(const QDate &) const { return {SQL_TYPE_DATE, 4, 0}; }
        Wire operator()(const QDateTime &) const { return {SQL_TIMESTAMP, 8, 0}; }
        Wire operator()(bool) const { return {SQL_BOOLEAN, 1, 0}; }
    };
    return std::visit(Visitor{}, v.variant());
}

// Writes the value in the layout wireOf described, so the two visitors must agree on each kind.
// Numbers and timestamps take eight bytes, dates four and booleans one; a string takes a two-byte
// length followed by its UTF-8 bytes.
void writeValue(unsigned char *at, const Value &v)
{
    struct Visitor
    {
        unsigned char *at;
        // A NULL writes nothing; only its null indicator marks it.
        void operator()(std::monostate) const {}
        void operator()(qint64 i) const { std::memcpy(at, &i, 8); }
        void operator()(const Numeric &n) const { std::memcpy(at, &n.units, 8); }
        void operator()(double d) const { std::memcpy(at, &d, 8); }
        void operator()(const QString &s) const
        {
            const QByteArray utf8 = s.toUtf8();
            const auto len = static_cast<unsigned short>(utf8.size());
            std::memcpy(at, &len, 2);
            std::memcpy(at + 2, utf8.constData(), size_t(utf8.size()));
        }
        void operator()(const QDate &d) const
        {
            const ISC_DATE x = toIscDate(d);
            std::memcpy(at, &x, 4);
        }
        void operator()(const QDateTime &t) const
        {
            ISC_TIMESTAMP x{toIscDate(t.date()), toIscTime(t.time())};
            std::memcpy(at, &x, 8);
        }
        void operator()(bool b) const { *at = b ? 1 : 0; }
    };
    std::visit(Visitor{at}, v.variant());
}

// memcpy reads a value from any offset of a buffer without needing an aligned access.
template<typename T>
T readAs(const unsigned char *at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

} // namespace

// The output side of a statement: the server's own description and one row buffer.
struct Statement::Output
{
    IMessageMetadata *meta = nullptr;
    std::shared_ptr<const Columns> columns;
    std::vector<unsigned char> buffer;
    std::vector<unsigned> offsets, nullOffsets, types, lengths;
    std::vector<int> scales;

    ~Output()
    {
        if (meta)
            meta->release();
    }

    // Columns are decoded in the order the server described them, at the offsets the constructor
    // noted. A nonzero null indicator gives a NULL Value whatever the column's type.
    Row read() const
    {
        std::vector<Value> values;
        values.reserve(types.size());
        const unsigned char *base = buffer.data();
        for (size_t i = 0; i < types.size(); ++i) {
            if (readAs<short>(base + nullOffsets[i]) != 0) {
                values.emplace_back();
                continue;
            }
            const unsigned char *at = base + offsets[i];
            const int scale = scales[i];
            // Integers with a negative scale are fixed-point: a NUMERIC(9,2) holding 123.45
            // arrives as SQL_LONG 12345 with scale -2 and becomes Numeric{12345, 2}.
            auto integer = [&](qint64 x) {
                return scale < 0 ? Value(Numeric{x, -scale}) : Value(x);
            };
            switch (types[i]) {
            case SQL_VARYING: {
                // A VARCHAR starts with its two-byte byte count.
                const auto len = readAs<unsigned short>(at);
                values.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(at + 2), len));
                break;
            }
            case SQL_TEXT: {
                // CHAR columns come padded with blanks
                QByteArray raw(reinterpret_cast<const char *>(at), int(lengths[i]));
                while (raw.endsWith(' '))
                    raw.chop(1);
                values.emplace_back(QString::fromUtf8(raw));
                break;
            }
            case SQL_SHORT:
                values.push_back(integer(readAs<short>(at)));
                break;
            case SQL_LONG:
                values.push_back(integer(readAs<ISC_LONG>(at)));
                break;
            case SQL_INT64:
                values.push_back(integer(readAs<ISC_INT64>(at)));
                break;
            case SQL_DOUBLE:
                values.emplace_back(readAs<double>(at));
                break;
            case SQL_FLOAT:
                values.emplace_back(double(readAs<float>(at)));
                break;
            case SQL_TYPE_DATE:
                values.emplace_back(fromIscDate(readAs<ISC_DATE>(at)));
                break;
            case SQL_TIMESTAMP: {
                const auto ts = readAs<ISC_TIMESTAMP>(at);
                values.emplace_back(
                        QDateTime(fromIscDate(ts.timestamp_date), fromIscTime(ts.timestamp_time)));
                break;
            }
            case SQL_BOOLEAN:
                values.push_back(Value::boolean(*at != 0));
                break;
            case SQL_NULL:
                values.emplace_back();
                break;
            // Any type not listed, such as a blob, stops the whole read with an error naming the
            // column.
            default:
                throw DbError(QStringLiteral("Column %1 has a type this program does not read (%2)")
                                      .arg(columns->names[int(i)])
                                      .arg(types[i]));
            }
        }
        return Row(columns, std::move(values));
    }
};

// NamedSql supplies the parameter names in their order of appearance, and the positional form that
// is sent to the server. A name used twice gets two places, and one bind fills both. Every place
// starts as a NULL Value.
Statement::Statement(Transaction &transaction, const QString &sql)
    : m_transaction(&transaction)
    , m_sql(sql)
{
    const NamedSql named = NamedSql::parse(sql);
    m_names = named.names;
    for (qsizetype i = 0; i < m_names.size(); ++i)
        m_positions[m_names[i]].append(int(i));
    m_values.resize(size_t(m_names.size()));
    IAttachment *attachment = transaction.connection().attachment();
    fb::Status st;
    fb::guardedOn(transaction.connection(), sql, [&] {
        const QByteArray text = named.positional.toUtf8();
        // PREPARE_PREFETCH_METADATA fetches the statement type and the input and output
        // descriptions together with the prepare.
        m_statement = attachment->prepare(&st,
                                          transaction.handle(),
                                          0,
                                          text.constData(),
                                          SQL_DIALECT_V6,
                                          IStatement::PREPARE_PREFETCH_METADATA);
        m_type = m_statement->getType(&st);
        m_declaredInput = m_statement->getInputMetadata(&st);
        // The server's parameter count must equal the number of named places; any parameter
        // NamedSql did not name makes the two differ.
        if (m_declaredInput->getCount(&st) != unsigned(m_names.size()))
            throw DbError(QStringLiteral("Mixed positional and named parameters"), sql);
        IMessageMetadata *out = m_statement->getOutputMetadata(&st);
        const unsigned count = out->getCount(&st);
        // A statement without output columns keeps no Output, and executeReturning reports that as
        // an error.
        if (count == 0) {
            out->release();
            return;
        }
        m_output = std::make_unique<Output>();
        m_output->meta = out;
        QStringList names;
        for (unsigned i = 0; i < count; ++i) {
            names.append(QString::fromUtf8(out->getAlias(&st, i)));
            m_output->offsets.push_back(out->getOffset(&st, i));
            m_output->nullOffsets.push_back(out->getNullOffset(&st, i));
            // The lowest type bit only marks a column as nullable. It is cleared so that the
            // switch in read() sees the bare type.
            m_output->types.push_back(out->getType(&st, i) & ~1u);
            m_output->lengths.push_back(out->getLength(&st, i));
            m_output->scales.push_back(out->getScale(&st, i));
        }
        m_output->columns = std::make_shared<Columns>(names);
        // One row buffer, sized by the server, is reused by every fetch.
        m_output->buffer.resize(out->getMessageLength(&st));
    });
}

// Raw handles are taken over and cleared in `other`, so its destructor releases nothing a second
// time.
Statement::Statement(Statement &&other) noexcept
    : m_transaction(other.m_transaction)
    , m_sql(std::move(other.m_sql))
    , m_names(std::move(other.m_names))
    , m_positions(std::move(other.m_positions))
    , m_values(std::move(other.m_values))
    , m_statement(std::exchange(other.m_statement, nullptr))
    , m_declaredInput(std::exchange(other.m_declaredInput, nullptr))
    , m_input(std::exchange(other.m_input, nullptr))
    , m_inputSignature(std::move(other.m_inputSignature))
    , m_inputBuffer(std::move(other.m_inputBuffer))
    , m_output(std::move(other.m_output))
    , m_type(other.m_type)
{}

// The metadata is released before the statement is freed. free() ends the statement on the server,
// and when that throws the handle is only released locally.
Statement::~Statement()
{
    if (m_input)
        m_input->release();
    if (m_declaredInput)
        m_declaredInput->release();
    m_output.reset();
    // On a lost connection the handle is left alone: see Connection::markLost.
    if (m_statement && !m_transaction->connection().lost()) {
        fb::Status st;
        try {
            m_statement->free(&st);
        } catch (const FbException &) {
            m_statement->release();
        }
    }
}

// The name is tried as given, then in upper case, so a lower-case name still reaches a parameter
// stored in upper case.
Statement &Statement::bind(const QString &name, const Value &value)
{
    // Batches bind every parameter of every row: the places of a name are looked up once.
    auto found = m_positions.constFind(name);
    if (found == m_positions.constEnd())
        found = m_positions.constFind(name.toUpper());
    if (found == m_positions.constEnd())
        throw DbError(QStringLiteral("The statement has no parameter :%1").arg(name.toUpper()),
                      m_sql);
    for (const int i : *found)
        m_values[size_t(i)] = value;
    return *this;
}

// Binding stops at the first unknown name; the names before it stay bound.
Statement &Statement::bind(const Params &params)
{
    for (const auto &[name, value] : params)
        bind(name, value);
    return *this;
}

void Statement::clearBindings()
{
    for (Value &v : m_values)
        v = Value();
}

void Statement::buildInputMessage()
{
    // With no parameters nothing is built: m_input stays null and the empty buffer goes to the
    // server as a null pointer.
    if (m_values.empty())
        return;
    fb::Status st;
    // A new description only when the kinds of bound values change, so a batch of rows of the
    // same shape reuses one.
    std::vector<Wire> wires;
    std::vector<int> signature;
    wires.reserve(m_values.size());
    signature.reserve(m_values.size() * 3);
    // The signature holds type, length and scale for each place: an INT64 and "abc" give
    // {SQL_INT64, 8, 0, SQL_VARYING, 3, 0}. Binding "abcd" next changes a length, so a new
    // description and a new buffer are built.
    for (const Value &v : m_values) {
        const Wire w = wireOf(v);
        wires.push_back(w);
        signature.insert(signature.end(), {int(w.type), int(w.length), w.scale});
    }
    if (!m_input || signature != m_inputSignature) {
        IMetadataBuilder *builder = m_declaredInput->getBuilder(&st);
        try {
            for (unsigned i = 0; i < m_values.size(); ++i) {
                const Wire &w = wires[i];
                if (w.type == 0)
                    continue; // NULL: keep the type the server expects
                // The added low bit marks the parameter nullable, so the server reads its null
                // indicator.
                builder->setType(&st, i, w.type | 1);
                builder->setLength(&st, i, w.length);
                builder->setScale(&st, i, w.scale);
                builder->setSubType(&st, i, 0);
                if (w.type == SQL_VARYING)
                    builder->setCharSet(&st, i, charsetUtf8);
            }
            IMessageMetadata *meta = builder->getMetadata(&st);
            builder->release();
            builder = nullptr;
            // The old description is released only once the new one exists.
            if (m_input)
                m_input->release();
            m_input = meta;
        } catch (...) {
            if (builder)
                builder->release();
            throw;
        }
        m_inputSignature = std::move(signature);
        // A rebuilt buffer starts zeroed, laid out by the new description.
        m_inputBuffer.assign(m_input->getMessageLength(&st), 0);
    }
    unsigned char *base = m_inputBuffer.data();
    // For a NULL only the indicator -1 is written; the value bytes keep whatever an earlier run
    // left there.
    for (unsigned i = 0; i < m_values.size(); ++i) {
        const short isNull = m_values[i].isNull() ? -1 : 0;
        std::memcpy(base + m_input->getNullOffset(&st, i), &isNull, sizeof isNull);
        if (!isNull)
            writeValue(base + m_input->getOffset(&st, i), m_values[i]);
    }
}

qint64 Statement::execute()
{
    // A select has to go through select or forEachRow, which open a cursor.
    if (m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd)
        throw DbError(QStringLiteral("A select was run as a statement"), m_sql);
    fb::Status st;
    return fb::guardedOn(m_transaction->connection(), m_sql, [&] {
        buildInputMessage();
        // For a statement with outputs, such as RETURNING or an executed procedure, the server
        // writes them into the Output buffer, where executeReturning reads them.
        m_statement->execute(&st,
                             m_transaction->handle(),
                             m_input,
                             m_inputBuffer.empty() ? nullptr : m_inputBuffer.data(),
                             m_output ? m_output->meta : nullptr,
                             m_output ? m_output->buffer.data() : nullptr);
        return qint64(m_statement->getAffectedRecords(&st));
    });
}

Row Statement::executeReturning()
{
    if (!m_output)
        throw DbError(QStringLiteral("The statement returns nothing"), m_sql);
    execute();
    return fb::guardedOn(m_transaction->connection(), m_sql, [&] { return m_output->read(); });
}

std::vector<Row> Statement::select()
{
    std::vector<Row> rows;
    // Each row is copied into the vector as forEachRow hands it over.
    forEachRow([&rows](const Row &row) { rows.push_back(row); });
    return rows;
}

void Statement::forEachRow(const std::function<void(const Row &)> &take)
{
    if (m_type != isc_info_sql_stmt_select && m_type != isc_info_sql_stmt_select_for_upd)
        throw DbError(QStringLiteral("Only a select returns rows"), m_sql);
    fb::Status st;
    fb::guardedOn(m_transaction->connection(), m_sql, [&] {
        buildInputMessage();
        IResultSet *cursor
                = m_statement->openCursor(&st,
                                          m_transaction->handle(),
                                          m_input,
                                          m_inputBuffer.empty() ? nullptr : m_inputBuffer.data(),
                                          m_output->meta,
                                          0);
        try {
            // Fetching goes on while each fetch returns RESULT_OK and stops at the first other
            // result, when no row is left.
            while (cursor->fetchNext(&st, m_output->buffer.data()) == IStatus::RESULT_OK)
                take(m_output->read());
            // The cursor is closed on the normal path; it is only released when fetching, the
            // callback or close throws.
            cursor->close(&st);
        } catch (...) {
            cursor->release();
            throw;
        }
    });
}

} // namespace vela::db
