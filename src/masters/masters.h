#pragma once

#include "branches.h"
#include "composites.h"
#include "customers.h"
#include "materialregistration.h"
#include "materials.h"
#include "postalcodes.h"
#include "staff.h"
#include "suppliers.h"
#include "worktypes.h"

#include "base/messages.h"
#include "base/operation.h"
#include "db/connection.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <vector>

namespace vela::masters {

// The masters of the Estimate database as the pickers and the registration windows use them:
// work types, materials, customers, suppliers, staff, branches and postal codes. Each call runs
// in a transaction of its own; a database error is told through the messages, rolls the call
// back and makes it return none (or false).
class Masters
{
public:
    Masters(db::Connection &estimate, base::Messages &messages);

    std::optional<std::vector<WorkType>> largeWorkTypes();
    std::optional<std::vector<WorkType>> middleWorkTypes(qint64 bl);
    std::optional<std::vector<KousyuEntry>> kousyuList(KousyuList list, qint64 bl = 0);
    // The names of a large and a middle work type; empty where the master has none.
    std::pair<QString, QString> workTypeNames(qint64 bl, qint64 bm);
    std::optional<std::vector<Material>> materials(const std::optional<WorkTypeCode> &of);
    std::optional<qint64>
    registerMaterial(const MaterialForm &form, const QString &pcName, const QDateTime &now);
    bool transferMaterials(const std::vector<TransferRow> &rows,
                           qint64 kousyu,
                           TransferMode mode,
                           const QString &pcName,
                           const QDateTime &now,
                           const std::function<void(int, int)> &progress = {});

    std::optional<std::vector<Customer>> customers(qint64 salesStaff = 0);
    std::optional<std::vector<StaffEntry>> salesStaff();
    std::optional<StaffEntry> salesStaffMember(qint64 code);
    std::optional<std::vector<StaffEntry>> staff(const QString &key, StaffKeyMatch match);
    std::optional<Listing<Supplier>>
    suppliers(const SupplierSearch &search, int limit = listChunk, int skip = 0);
    std::optional<qint64> takeSupplier(const Supplier &supplier, qint64 kousyu);

    std::optional<std::vector<Branch>> branches();
    bool registerBranch(const Branch &branch);
    bool deleteBranch(qint64 code);

    std::optional<Listing<PostalCode>>
    postalCodes(const PostalSearch &search, int limit = listChunk, int skip = 0);
    // The dictionary replaced by a postal-code data file in one transaction; a refusal or cancel
    // is told and changes nothing. Returns the codes imported.
    std::optional<int> importPostalFile(const QString &path, const tools::Progress &progress = {});

    std::optional<std::vector<Part>> parts();
    // The part's name; empty when the master has no such part.
    QString partName(qint64 bui);
    std::optional<std::vector<CompositeHead>> composites(const CompositeSearch &search);
    std::optional<std::vector<CompositeComponent>> components(qint64 bui, qint64 bangou);
    // The composite with its components; none when it does not exist or after an error.
    std::optional<Composite> composite(qint64 bui, qint64 bangou);
    // 登録 OK of the composite registration; says "登録しました。" when stored.
    std::optional<qint64> registerComposite(const CompositeForm &form,
                                            const std::vector<CompositeComponent> &components);
    // 歩掛登録 of a finishing set after the question with the line's name; says "登録しました。"
    // when stored.
    bool registerFactors(const QString &lineName,
                         qint64 bui,
                         qint64 bangou,
                         const std::vector<CompositeComponent> &components);

    db::Connection &connection() { return m_estimate; }
    base::Messages &messages() { return m_messages; }

private:
    // A read of the masters (base::read): what it gave, or none after a database error.
    template<typename Operation>
    auto read(Operation &&operation)
    {
        return base::read(m_estimate, m_messages, std::forward<Operation>(operation));
    }
    template<typename Operation>
    auto write(Operation &&operation)
    {
        return base::write(m_estimate, m_messages, std::forward<Operation>(operation));
    }

    db::Connection &m_estimate;
    base::Messages &m_messages;
};

} // namespace vela::masters
