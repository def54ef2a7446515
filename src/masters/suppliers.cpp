/*
 * Lists suppliers from MAS_SIIRE for the supplier picker and applies the picker's choice.
 * searchSuppliers picks one key mode in a fixed order: work type without a key, telephone with a
 * "-", code or telephone end for a number, or reading and name. It then orders the rows and pages
 * them through fetchListing. takeSupplier fills a missing short name and, after asking, a missing
 * work type, both in the caller's transaction.
 */
#include "suppliers.h"

#include "searchkey.h"

#include "db/likepattern.h"
#include "tools/japanesetext.h"

namespace vela::masters {

namespace {

Supplier supplierFromRow(const db::Row &row)
{
    Supplier s;
    s.code = row.int64(QStringLiteral("T_CD")).value_or(0);
    s.key = row.textOrEmpty(QStringLiteral("T_KEY"));
    s.name01 = row.textOrEmpty(QStringLiteral("T_NAME01"));
    s.name03 = row.textOrEmpty(QStringLiteral("T_NAME03"));
    s.tel = row.textOrEmpty(QStringLiteral("T_TEL"));
    s.fax = row.textOrEmpty(QStringLiteral("T_FAX"));
    // KU_KOUSYU stays optional. takeSupplier treats null and 0 alike as having no work type.
    s.kousyu = row.int64(QStringLiteral("KU_KOUSYU"));
    s.orders = row.int64(QStringLiteral("ORDERS")).value_or(0);
    return s;
}

QString sortColumn(SupplierSort sort)
{
    switch (sort) {
    case SupplierSort::Key:
        return QStringLiteral("a.T_KEY");
    case SupplierSort::Name:
        return QStringLiteral("a.T_NAME01");
    case SupplierSort::Tel:
        return QStringLiteral("a.T_TEL");
    case SupplierSort::Fax:
        return QStringLiteral("a.T_FAX");
    case SupplierSort::Kousyu:
        return QStringLiteral("a.KU_KOUSYU");
    case SupplierSort::Orders:
        // ORDERS is the select-list alias of the count, so it takes no table prefix.
        return QStringLiteral("ORDERS");
    // Code falls through to a.T_CD, as would any value the switch does not name.
    case SupplierSort::Code:
        break;
    }
    return QStringLiteral("a.T_CD");
}

} // namespace

QString Supplier::displayName() const
{
    return tools::customerDisplayName(name01, name03);
}

Listing<Supplier>
searchSuppliers(db::Transaction &tx, const SupplierSearch &search, int limit, int skip)
{
    const SearchKey key(search.key);
    // A typed key overrides the work type: with a key, kousyu is ignored and ORDERS is the
    // constant 0.
    const bool byKousyu = key.isEmpty() && search.kousyu > 0;
    db::Params params;
    QString orders = QStringLiteral("0");
    if (byKousyu) {
        // Counts the supplier's open order lines (E_DATE04 null) of the searched work type. One
        // bound KOUSYU serves this count and the filter below.
        orders = QStringLiteral("(select count(*) from DAT_JIKKOU b where b.T_CD_2=a.T_CD "
                                "and b.KOUSYU=:KOUSYU and b.E_DATE04 is null)");
        params.emplace_back(QStringLiteral("KOUSYU"), search.kousyu);
    }
    QString sql = QStringLiteral("select a.T_CD,a.T_KEY,a.T_NAME01,a.T_NAME03,a.T_TEL,a.T_FAX,"
                                 "a.KU_KOUSYU,%1 as ORDERS from MAS_SIIRE a "
                                 "where a.E_DATE04 is null and a.T_CD<>0 ")
                          .arg(orders);
    // With no key and no work type only a.T_CD<>0 applies, whereas each branch adds a.T_CD>0.
    if (byKousyu) {
        sql += QStringLiteral("and a.T_CD>0 and (a.KU_KOUSYU=:KOUSYU or exists (select 1 from "
                              "DAT_JIKKOU b where b.T_CD_2=a.T_CD and b.KOUSYU=:KOUSYU "
                              "and b.E_DATE04 is null)) ");
    } else if (key.text.contains(u'-')) {
        sql += QStringLiteral("and a.T_CD>0 and a.T_TEL LIKE %1%2 ")
                       .arg(db::likeParameter(QStringLiteral("KEY_TEL")), db::likeEscape);
        params.emplace_back(QStringLiteral("KEY_TEL"),
                            QStringLiteral("%") + db::escapeLike(tools::toHalfWidth(key.text)));
    } else if (key.number) {
        sql += numberCondition(key, params, QStringLiteral("a."));
    } else if (!key.isEmpty()) {
        sql += readingCondition(key, search.prefix, params, QStringLiteral("a."));
    }
    const SupplierSort sort
            = search.sort.value_or(search.byReading ? SupplierSort::Key : SupplierSort::Code);
    sql += QStringLiteral("order by ") + sortColumn(sort)
           + (search.descending ? QStringLiteral(" desc") : QString()) + QStringLiteral(",a.T_CD");
    return fetchListing<Supplier>(tx, sql, params, limit, skip, supplierFromRow);
}

QString setSupplierKousyuQuestion(const Supplier &supplier)
{
    return supplier.name01 + QStringLiteral("に工種をセットしますか？");
}

qint64
takeSupplier(db::Transaction &tx, const Supplier &supplier, qint64 kousyu, base::Messages &messages)
{
    // A blank short name is filled from tools::shortCompanyName(name01). The passed Supplier keeps
    // its old values.
    if (supplier.name03.trimmed().isEmpty())
        tx.exec(QStringLiteral("UPDATE MAS_SIIRE set T_NAME03=:T_NAME03 where T_CD=:T_CD"),
                {{QStringLiteral("T_NAME03"), tools::shortCompanyName(supplier.name01)},
                 {QStringLiteral("T_CD"), supplier.code}});
    // The question is asked only when a work type was given and the supplier has none. A no leaves
    // KU_KOUSYU unchanged.
    if (kousyu > 0 && supplier.kousyu.value_or(0) == 0
        && messages.ask(setSupplierKousyuQuestion(supplier)))
        tx.exec(QStringLiteral("UPDATE MAS_SIIRE set KU_KOUSYU=:KU_KOUSYU where T_CD=:T_CD"),
                {{QStringLiteral("KU_KOUSYU"), kousyu}, {QStringLiteral("T_CD"), supplier.code}});
    return supplier.code;
}

} // namespace vela::masters
