#pragma once

#include "db/transaction.h"

#include <QString>

#include <functional>
#include <vector>

namespace vela::masters {

// Rows of a list that may hold more than is shown: a long list shows its first rows and says
// that more follow, so that a keystroke never waits for a whole large master.
template<typename Row>
struct Listing
{
    std::vector<Row> rows;
    bool more = false;
};

// How many rows a list shows before its "more" row.
constexpr int listChunk = 500;

// Runs a select that ends with its order and fetches the rows from the `skip`th on, at most
// `limit` (0: all of them); one row beyond the limit tells whether more follow.
template<typename Row>
Listing<Row> fetchListing(db::Transaction &tx,
                          QString sql,
                          db::Params params,
                          int limit,
                          int skip,
                          const std::function<Row(const db::Row &)> &make)
{
    sql += QStringLiteral(" rows :FROM_ROW to :TO_ROW");
    params.emplace_back(QStringLiteral("FROM_ROW"), qint64(skip) + 1);
    params.emplace_back(QStringLiteral("TO_ROW"),
                        limit > 0 ? qint64(skip) + limit + 1 : qint64(2147483647));
    Listing<Row> listing;
    tx.forEachRow(sql, params, [&](const db::Row &row) {
        if (limit > 0 && int(listing.rows.size()) == limit)
            listing.more = true;
        else
            listing.rows.push_back(make(row));
    });
    return listing;
}

} // namespace vela::masters
