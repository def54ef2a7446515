#pragma once

#include "listing.h"

#include "base/messages.h"
#include "db/transaction.h"

#include <QString>

#include <optional>

namespace vela::masters {

// A supplier (業者, 仕入先, MAS_SIIRE) as the supplier picker lists it.
struct Supplier
{
    qint64 code = 0; // T_CD
    QString key;     // T_KEY
    QString name01, name03;
    QString tel, fax;
    std::optional<qint64> kousyu; // KU_KOUSYU, the supplier's work type
    // Order lines (DAT_JIKKOU) of the searched work type placed with the supplier.
    qint64 orders = 0;

    // 名称: the short name, else the first name line with ㈱ and ㈲.
    QString displayName() const;
};

enum class SupplierSort { Code, Key, Name, Tel, Fax, Kousyu, Orders };

// The supplier picker's search panel. A key is a reading, part of the name, a code, the last
// four digits of a telephone number, or with a "-" the end of a telephone number. Without a key
// a work-type code lists the suppliers of that work type: those filed under it and those that
// took order lines of it. 50音順 sorts by reading, otherwise by code, until a title is clicked.
struct SupplierSearch
{
    QString key;
    qint64 kousyu = 0;
    bool prefix = false;
    bool byReading = false; // 50音順
    std::optional<SupplierSort> sort;
    bool descending = false;
};

Listing<Supplier> searchSuppliers(db::Transaction &tx,
                                  const SupplierSearch &search,
                                  int limit = listChunk,
                                  int skip = 0);

// "<name>に工種をセットしますか？"
QString setSupplierKousyuQuestion(const Supplier &supplier);

// The supplier taken with OK: one without a short name is given one (the first name line with
// ㈱ and ㈲), and with a work-type code given, one without a work type is filed under it after a
// yes to setSupplierKousyuQuestion(). Returns the supplier's code.
qint64 takeSupplier(db::Transaction &tx,
                    const Supplier &supplier,
                    qint64 kousyu,
                    base::Messages &messages);

} // namespace vela::masters
