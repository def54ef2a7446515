#pragma once

#include "row.h"
#include "value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Firebird {
class IStatement;
class IMessageMetadata;
} // namespace Firebird

namespace vela::db {

class Transaction;

using Params = std::vector<std::pair<QString, Value>>;

// A statement prepared once inside a transaction and run as often as needed there, with
// ":NAME" parameters bound by name. Binding a name the statement does not have is an error;
// a parameter left unbound is NULL.
class Statement
{
public:
    Statement(Transaction &transaction, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement(Statement &&) noexcept;
    Statement &operator=(Statement &&) = delete;

    const QString &sql() const { return m_sql; }

    Statement &bind(const QString &name, const Value &value);
    Statement &bind(const Params &params);
    // Every parameter back to NULL.
    void clearBindings();

    // Runs an insert, update, delete or DDL statement; returns the rows it touched.
    qint64 execute();
    // Runs "… RETURNING …" (or a procedure with outputs) and returns its row.
    Row executeReturning();
    // Runs a select and fetches every row.
    std::vector<Row> select();
    // Runs a select and hands each row over as it is fetched, keeping none.
    void forEachRow(const std::function<void(const Row &)> &take);

private:
    struct Output;
    void buildInputMessage();

    Transaction *m_transaction;
    QString m_sql;
    QStringList m_names;
    QHash<QString, QList<int>> m_positions; // upper-case name → its places in m_names
    std::vector<Value> m_values;
    Firebird::IStatement *m_statement = nullptr;
    Firebird::IMessageMetadata *m_declaredInput = nullptr;
    Firebird::IMessageMetadata *m_input = nullptr;
    std::vector<int> m_inputSignature;
    std::vector<unsigned char> m_inputBuffer;
    std::unique_ptr<Output> m_output;
    unsigned m_type = 0;
};

} // namespace vela::db
