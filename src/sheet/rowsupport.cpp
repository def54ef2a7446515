/*
 * Shared steps of the structural row edits on M_2W: joining parameter lists, deciding from the
 * parent row whether a sheet may be edited, shifting CNT to open a gap, deleting rows with
 * everything below them, and reading rows back by key. Each function only issues statements
 * through the transaction it is handed, so a caller can chain makeRoom, inserts and deletes and
 * have them stand or fall together.
 */
#include "rowsupport.h"

#include "lineediting.h"

namespace vela::sheet {

namespace {

// The statement that deletes one row of the level with everything below it.
QString deleteWithLowerRowsSql(Level level)
{
    // The summary and breakdown statements match on L_KUBUN (and M_KUBUN) alone, so one key
    // removes that row and every breakdown and detail row sharing its codes; a detail row has
    // nothing below it and falls through to the exact line-key condition.
    switch (level) {
    case Level::Summary:
        return QStringLiteral("Delete from M_2W where L_KUBUN>0 and L_KUBUN=:L_KUBUN");
    case Level::Breakdown:
        return QStringLiteral("Delete from M_2W where L_KUBUN>0 and L_KUBUN=:L_KUBUN "
                              "and M_KUBUN=:M_KUBUN");
    case Level::Detail:
        break;
    }
    return QStringLiteral("Delete from M_2W where ") + QLatin1String(lineKeyCondition);
}

} // namespace

db::Params withParams(db::Params params, const db::Params &more)
{
    // `params` arrives by value, so the caller's list is left untouched and `more` lands after its
    // entries.
    params.insert(params.end(), more.begin(), more.end());
    return params;
}

bool sheetEditable(db::Transaction &tx, const SheetPosition &position, base::Messages &messages)
{
    // Only an open parent allows the edit; a subtotal parent refuses with a notice, while a
    // composite or missing parent refuses without one.
    switch (parentState(tx, position)) {
    case ParentState::Open:
        return true;
    case ParentState::Subtotal:
        messages.notice(noSheetUnderSubtotalMessage());
        return false;
    case ParentState::Composite:
    case ParentState::Missing:
        break;
    }
    return false;
}

void makeRoom(db::Transaction &tx, const SheetPosition &position, qint64 from, qint64 by)
{
    // Every row of the sheet with CNT at least `from` moves by `by`: with from 5 and by 2, CNT 5
    // and 6 become 7 and 8, leaving 5 and 6 free for the rows to be inserted.
    tx.exec(QStringLiteral("UPDATE M_2W set CNT=CNT+:N where CNT>=:CNT and ")
                    + sheetCondition(position.level),
            withParams(sheetParams(position),
                       {{QStringLiteral("N"), by}, {QStringLiteral("CNT"), from}}));
}

void deleteRowsWithLowerRows(db::Transaction &tx, Level level, const std::vector<LineKey> &keys)
{
    // Prepared once and rebound for each key, so a run of deletes parses the statement only once.
    db::Statement remove = tx.prepare(deleteWithLowerRowsSql(level));
    for (const LineKey &key : keys) {
        db::Params params = keyParams(key);
        // The summary and breakdown statements name only one or two parameters, so the key's
        // parameter list is cut to its first one or two entries before binding.
        if (level != Level::Detail)
            params.resize(level == Level::Summary ? 1 : 2);
        remove.bind(params);
        remove.execute();
    }
}

std::vector<Line> selectLines(db::Transaction &tx, const std::vector<LineKey> &keys)
{
    // The result follows the order of `keys`; a key whose row is gone adds nothing, so the result
    // can be shorter than the key list.
    db::Statement select = tx.prepare(QStringLiteral("select * from M_2W where ")
                                      + QLatin1String(lineKeyCondition));
    std::vector<Line> lines;
    for (const LineKey &key : keys) {
        select.bind(keyParams(key));
        for (const db::Row &row : select.select())
            lines.push_back(lineFromRow(row));
    }
    return lines;
}

} // namespace vela::sheet
