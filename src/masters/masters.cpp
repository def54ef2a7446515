#include "masters.h"

#include "base/operation.h"
#include "base/usererror.h"

namespace vela::masters {

Masters::Masters(db::Connection &estimate, base::Messages &messages)
    : m_estimate(estimate)
    , m_messages(messages)
{}

template<typename Result, typename Read>
std::optional<Result> Masters::read(Read &&read)
{
    std::optional<Result> result;
    if (!base::perform(m_estimate, m_messages, [&](db::Transaction &tx) { result = read(tx); }))
        return std::nullopt;
    return result;
}

std::optional<std::vector<WorkType>> Masters::largeWorkTypes()
{
    return read<std::vector<WorkType>>(
            [](db::Transaction &tx) { return selectLargeWorkTypes(tx); });
}

std::optional<std::vector<WorkType>> Masters::middleWorkTypes(qint64 bl)
{
    return read<std::vector<WorkType>>(
            [bl](db::Transaction &tx) { return selectMiddleWorkTypes(tx, bl); });
}

std::optional<std::vector<KousyuEntry>> Masters::kousyuList(KousyuList list, qint64 bl)
{
    return read<std::vector<KousyuEntry>>(
            [list, bl](db::Transaction &tx) { return selectKousyuList(tx, list, bl); });
}

std::pair<QString, QString> Masters::workTypeNames(qint64 bl, qint64 bm)
{
    return read<std::pair<QString, QString>>([bl, bm](db::Transaction &tx) {
               return std::pair(bl > 0 ? largeWorkTypeName(tx, bl) : QString(),
                                bl > 0 && bm > 0 ? middleWorkTypeName(tx, bl, bm) : QString());
           })
            .value_or(std::pair<QString, QString>());
}

std::optional<std::vector<Material>> Masters::materials(const std::optional<WorkTypeCode> &of)
{
    return read<std::vector<Material>>(
            [&of](db::Transaction &tx) { return selectMaterials(tx, of); });
}

std::optional<qint64>
Masters::registerMaterial(const MaterialForm &form, const QString &pcName, const QDateTime &now)
{
    std::optional<qint64> number;
    // A refusal changes nothing and commits nothing.
    base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        number = masters::registerMaterial(tx, form, pcName, now, m_messages);
        return number.has_value();
    });
    return number;
}

bool Masters::transferMaterials(const std::vector<TransferRow> &rows,
                                qint64 kousyu,
                                TransferMode mode,
                                const QString &pcName,
                                const QDateTime &now,
                                const std::function<void(int, int)> &progress)
{
    return base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        masters::transferMaterials(tx, rows, kousyu, mode, pcName, now, progress);
    });
}

std::optional<std::vector<Customer>> Masters::customers(qint64 salesStaff)
{
    return read<std::vector<Customer>>(
            [salesStaff](db::Transaction &tx) { return selectCustomers(tx, salesStaff); });
}

std::optional<std::vector<StaffEntry>> Masters::salesStaff()
{
    return read<std::vector<StaffEntry>>([](db::Transaction &tx) { return selectSalesStaff(tx); });
}

std::optional<StaffEntry> Masters::salesStaffMember(qint64 code)
{
    return read<std::optional<StaffEntry>>(
                   [code](db::Transaction &tx) { return masters::salesStaffMember(tx, code); })
            .value_or(std::nullopt);
}

std::optional<std::vector<StaffEntry>> Masters::staff(const QString &key, StaffKeyMatch match)
{
    return read<std::vector<StaffEntry>>(
            [&key, match](db::Transaction &tx) { return searchStaff(tx, key, match); });
}

std::optional<Listing<Supplier>>
Masters::suppliers(const SupplierSearch &search, int limit, int skip)
{
    return read<Listing<Supplier>>(
            [&](db::Transaction &tx) { return searchSuppliers(tx, search, limit, skip); });
}

std::optional<qint64> Masters::takeSupplier(const Supplier &supplier, qint64 kousyu)
{
    return read<qint64>([&](db::Transaction &tx) {
        return masters::takeSupplier(tx, supplier, kousyu, m_messages);
    });
}

std::optional<std::vector<Branch>> Masters::branches()
{
    return read<std::vector<Branch>>([](db::Transaction &tx) { return selectBranches(tx); });
}

bool Masters::registerBranch(const Branch &branch)
{
    return base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        return masters::registerBranch(tx, branch, m_messages);
    });
}

bool Masters::deleteBranch(qint64 code)
{
    return base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        return masters::deleteBranch(tx, code, m_messages);
    });
}

std::optional<Listing<PostalCode>>
Masters::postalCodes(const PostalSearch &search, int limit, int skip)
{
    return read<Listing<PostalCode>>(
            [&](db::Transaction &tx) { return searchPostalCodes(tx, search, limit, skip); });
}

std::optional<int> Masters::importPostalFile(const QString &path, const tools::Progress &progress)
{
    std::optional<int> imported;
    try {
        // a refusal rolls the transaction back
        if (!base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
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
    return read<std::vector<Part>>([](db::Transaction &tx) { return selectParts(tx); });
}

QString Masters::partName(qint64 bui)
{
    return read<QString>([bui](db::Transaction &tx) {
               return masters::partName(tx, bui).value_or(QString());
           })
            .value_or(QString());
}

std::optional<std::vector<CompositeHead>> Masters::composites(const CompositeSearch &search)
{
    return read<std::vector<CompositeHead>>(
            [&search](db::Transaction &tx) { return searchComposites(tx, search); });
}

std::optional<std::vector<CompositeComponent>> Masters::components(qint64 bui, qint64 bangou)
{
    return read<std::vector<CompositeComponent>>(
            [=](db::Transaction &tx) { return selectComponents(tx, bui, bangou); });
}

std::optional<Composite> Masters::composite(qint64 bui, qint64 bangou)
{
    return read<std::optional<Composite>>(
                   [=](db::Transaction &tx) { return selectComposite(tx, bui, bangou); })
            .value_or(std::nullopt);
}

std::optional<qint64> Masters::registerComposite(const CompositeForm &form,
                                                 const std::vector<CompositeComponent> &components)
{
    std::optional<qint64> number;
    base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        number = masters::registerComposite(tx, form, components);
        return number.has_value();
    });
    if (number)
        m_messages.notice(registeredMessage());
    return number;
}

bool Masters::registerFactors(const QString &lineName,
                              qint64 bui,
                              qint64 bangou,
                              const std::vector<CompositeComponent> &components)
{
    if (!m_messages.ask(factorQuestion(lineName)))
        return false;
    const bool done = base::perform(m_estimate, m_messages, [&](db::Transaction &tx) {
        return masters::registerFactors(tx, bui, bangou, components, m_messages);
    });
    if (done)
        m_messages.notice(registeredMessage());
    return done;
}

} // namespace vela::masters
