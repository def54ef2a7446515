#pragma once

#include "seal.h"

#include "db/transaction.h"
#include "sheet/cover.h"
#include "sheet/line.h"

#include <QString>

#include <vector>

namespace vela::output {

// A line of the print copy with the sheet below it, if it has one: a work type's breakdown
// lines, a breakdown line's detail lines. Lines are in sheet order.
struct PrintNode
{
    sheet::Line line;
    std::vector<PrintNode> lower;
};

// One estimate as the print program lays it out: the registered header and the tree of its
// summary sheet.
struct PrintEstimate
{
    sheet::CoverHeader header;
    std::vector<PrintNode> summary;
};

// The lines of one estimate arranged as the sheets show them. Lines outside the tree (no work
// type, or no parent row) are left out; a lower sheet hangs under the first of its parent rows
// only, so that a duplicated key never prints a sheet twice.
std::vector<PrintNode> lineTree(std::vector<sheet::Line> lines);

// The estimate of that number from the local print copy (DAT_MITUMORI_H, DAT_MITUMORI_M).
// Throws base::UserError when the print copy does not hold it.
PrintEstimate readPrintCopy(db::Transaction &work, qint64 number);

// Our office as the documents name it: the company, and the branch the estimate belongs to.
struct Office
{
    QString company;
    QString branch;
    QString zip;
    QString address1;
    QString address2;
    QString tel;
    QString fax;
    // 登録番号: "T" and the 13 digits of the company's corporate number; empty when none.
    QString registrationNumber;
    // The company's seal, stamped over its name on the cover, and the seal of the estimate's
    // person in charge, in the 担当 box; empty when there is none.
    Seal companySeal;
    Seal staffSeal;
};

// The branch of that code from the branch master (LOOK_SITEN) of the Estimate database, else
// the first branch (the head office); `company` is the workstation's setting.
Office readOffice(db::Transaction &estimate, qint64 branchCode, const QString &company);

// The staff member whose seal goes into the 担当 box of the cover: the estimator, else the
// sales person; code 0 when the estimate names neither.
struct StaffMember
{
    qint64 code = 0;
    QString name;
};
StaffMember personInCharge(const sheet::CoverHeader &header);
// The seal file of a staff member (MAS_SYAIN.INKAN); empty when none is named.
QString staffSealFile(db::Transaction &estimate, qint64 staffCode);

} // namespace vela::output
