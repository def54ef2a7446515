/*
 * Gives the pickers and registration windows one object over the Estimate connection and the
 * messages. Each method wraps a call of the master modules' free functions in a lambda and hands
 * it to read or write (base::read, base::write). The call therefore gets its own transaction, and
 * a database error is told and turned into none or false. Some methods flatten the nested optional
 * that a read of a possibly missing row gives. The composite and factor registrations add a
 * question or a notice around the write.
 */
#include "masters.h"

#include "base/operation.h"
#include "base/usererror.h"

namespace vela::masters {

Masters::Masters(db::Connection &estimate, base::Messages &messages)
    : m_estimate(estimate)
    , m_messages(messages)
{}

std::optional<std::vector<WorkType>> Masters::largeWorkTypes()
{
    return read([](db::Transaction &tx) { return selectLargeWorkTypes(tx); });
}

std::optional<std::vector<WorkType>> Masters::middleWorkTypes(qint64 bl)
{
    return read([bl](db::Transaction &tx) { return selectMiddleWorkTypes(tx, bl); });
}

std::optional<std::vector<KousyuEntry>> Masters::kousyuList(KousyuList list, qint64 bl)
{
    return read([list, bl](db::Transaction &tx) { return selectKousyuList(tx, list, bl); });
}

std::pair<QString, QString> Masters::workTypeNames(qint64 bl, qint64 bm)
{
    // The large name is looked up only when bl is positive, and the middle name only when both
    // codes are positive. For example, bl 3 and bm 0 give the large name and an empty one; a
    // database error gives two empty names.
    return read([bl, bm](db::Transaction &tx) {
               return std::pair(bl > 0 ? largeWorkTypeName(tx, bl) : QString(),
                                bl > 0 && bm > 0 ? middleWorkTypeName(tx, bl, bm) : QString());
           })
            .value_or(std::pair<QString, QString>());
}

std::optional<std::vector<Material>> Masters::materials(const std::optional<WorkTypeCode> &of)
{
    return read([&of](db::Transaction &tx) { return selectMaterials(tx, of); });
}

std::optional<qint64>
Masters::registerMaterial(const MaterialForm &form, const QString &pcName, const QDateTime &now)
{
    return write([&](db::Transaction &tx) {
        return masters::registerMaterial(tx, form, pcName, now, m_messages);
    });
}

bool Masters::transferMaterials(const std::vector<TransferRow> &rows,
                                qint64 kousyu,
                                TransferMode mode,
                                const QString &pcName,
                                const QDateTime &now,
                                const std::function<void(int, int)> &progress)
{
    // The transfer returns nothing, so the result only says whether the write went through.
    return write([&](db::Transaction &tx) {
        masters::transferMaterials(tx, rows, kousyu, mode, pcName, now, progress);
    });
}

std::optional<std::vector<Customer>> Masters::customers(qint64 salesStaff)
{
    return read([salesStaff](db::Transaction &tx) { return selectCustomers(tx, salesStaff); });
}

std::optional<std::vector<StaffEntry>> Masters::salesStaff()
{
    return read([](db::Transaction &tx) { return selectSalesStaff(tx); });
}

std::optional<StaffEntry> Masters::salesStaffMember(qint64 code)
{
    // The read gives an optional of an optional, and value_or(std::nullopt) flattens it. A missing
    // member and a database error therefore both come back as none.
    return read([code](db::Transaction &tx) { return masters::salesStaffMember(tx, code); })
            .value_or(std::nullopt);
}

std::optional<std::vector<StaffEntry>> Masters::staff(const QString &key, StaffKeyMatch match)
{
    return read([&key, match](db::Transaction &tx) { return searchStaff(tx, key, match); });
}

std::optional<Listing<Supplier>>
Masters::suppliers(const SupplierSearch &search, int limit, int skip)
{
    return read([&](db::Transaction &tx) { return searchSuppliers(tx, search, limit, skip); });
}

std::optional<qint64> Masters::takeSupplier(const Supplier &supplier, qint64 kousyu)
{
    return write([&](db::Transaction &tx) {
        // The supplier's code is wrapped in std::optional to give the method's return type.
        return std::optional(masters::takeSupplier(tx, supplier, kousyu, m_messages));
    });
}

std::optional<std::vector<Branch>> Masters::branches()
{
    return read([](db::Transaction &tx) { return selectBranches(tx); });
}

bool Masters::registerBranch(const Branch &branch)
{
    // The messages are passed on so that the branch function tells its own refusals.
    return write(
            [&](db::Transaction &tx) { return masters::registerBranch(tx, branch, m_messages); });
}

bool Masters::deleteBranch(qint64 code)
{
    return write([&](db::Transaction &tx) { return masters::deleteBranch(tx, code, m_messages); });
}

std::optional<Listing<PostalCode>>
Masters::postalCodes(const PostalSearch &search, int limit, int skip)
{
    return read([&](db::Transaction &tx) { return searchPostalCodes(tx, search, limit, skip); });
}

std::optional<int> Masters::importPostalFile(const QString &path, const tools::Progress &progress)
{
    // imported stays none unless the import ran to its end. It is set inside the lambda because
    // base::write's own result is used here only as a success flag.
    std::optional<int> imported;
    try {
        // a refusal rolls the transaction back
        if (!base::write(m_estimate, m_messages, [&](db::Transaction &tx) {
                imported = masters::importPostalFile(tx, path, progress);
            }))
            return std::nullopt;
    } catch (const base::UserError &e) {
        m_messages.notice(e.message());
        return std::nullopt;
    }
    return imported;
}

std::optional<std::vector<Part>> Masters::parts()
{
    return read([](db::Transaction &tx) { return selectParts(tx); });
}

QString Masters::partName(qint64 bui)
{
    return read([bui](db::Transaction &tx) {
               // The inner value_or turns a part the master lacks into an empty name, and the
               // outer one does the same for a database error, so the caller cannot tell the two
               // apart.
               return masters::partName(tx, bui).value_or(QString());
           })
            .value_or(QString());
}

std::optional<std::vector<CompositeHead>> Masters::composites(const CompositeSearch &search)
{
    return read([&search](db::Transaction &tx) { return searchComposites(tx, search); });
}

std::optional<std::vector<CompositeComponent>> Masters::components(qint64 bui, qint64 bangou)
{
    return read([=](db::Transaction &tx) { return selectComponents(tx, bui, bangou); });
}

std::optional<Composite> Masters::composite(qint64 bui, qint64 bangou)
{
    // As with salesStaffMember, none stands both for a composite that does not exist and for a
    // read that failed.
    return read([=](db::Transaction &tx) { return selectComposite(tx, bui, bangou); })
            .value_or(std::nullopt);
}

std::optional<qint64> Masters::registerComposite(const CompositeForm &form,
                                                 const std::vector<CompositeComponent> &components)
{
    const std::optional<qint64> number = write(
            [&](db::Transaction &tx) { return masters::registerComposite(tx, form, components); });
    // The notice follows only a write that returned a number; a failed write has already been told
    // by write.
    if (number)
        m_messages.notice(registeredMessage());
    return number;
}

bool Masters::registerFactors(const QString &lineName,
                              qint64 bui,
                              qint64 bangou,
                              const std::vector<CompositeComponent> &components)
{
    // The question is asked before any transaction, so declining returns false without touching
    // the database.
    if (!m_messages.ask(factorQuestion(lineName)))
        return false;
    const bool done = write([&](db::Transaction &tx) {
        return masters::registerFactors(tx, bui, bangou, components, m_messages);
    });
    if (done)
        m_messages.notice(registeredMessage());
    return done;
}

} // namespace vela::masters
