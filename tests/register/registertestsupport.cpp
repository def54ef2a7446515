/*
 * Sets up the shared database and the workstations for the register tests. SharedDatabase runs
 * every statement of the estimate schema and then adds two staff members and one tax rate.
 * Workstation combines a local work database, its own connection to the shared database and a
 * clock fixed at 2026-12-01 09:30. registerWith feeds scripted answers to reg::registerEstimate.
 */
#include "registertestsupport.h"

#include "schema/estimatedatabase.h"

namespace vela::test {

SharedDatabase::SharedDatabase()
    : m_place(QStringLiteral("shared"))
{
    db::Transaction tx(m_place.connection());
    for (const QString &ddl : schema::estimateDatabaseDdl())
        tx.exec(ddl);
    tx.commit();
    // The rows go in through a second transaction, after the schema has been committed.
    db::Transaction fill(m_place.connection());
    fill.exec(QStringLiteral("insert into MAS_SYAIN (CD, NAME) values (1, '佐藤')"));
    fill.exec(QStringLiteral("insert into MAS_SYAIN (CD, NAME) values (2, '鈴木')"));
    fill.exec(
            QStringLiteral("insert into LOOK_TAX_RATE (E_DATE01, RATE) values ('2019-10-01', 10)"));
    fill.commit();
}

Workstation::Workstation(SharedDatabase &shared, const QString &workstation, qint64 staff)
    : clock(QDateTime(QDate(2026, 12, 1), QTime(9, 30)))
    , name(workstation)
    , staffCode(staff)
    , m_work(workstation)
    , m_estimate(shared.params())
{
    // Built in the body because m_work is declared after sheets; only here is the work connection
    // certain to exist.
    sheets = std::make_unique<sheet::WorkingSheets>(work(), messages, clock);
}

reg::RegisterOutcome Workstation::registerWith(sheet::CoverHeader &header,
                                               std::deque<bool> answers,
                                               std::deque<reg::RegisterChoice> choices)
{
    messages.script(std::move(answers));
    // Replaces any choices left over from an earlier call.
    chooser.answers = std::move(choices);
    reg::RegisterContext context{*sheets, m_estimate, chooser, name, staffCode};
    // Copied on every call, so a test may change progress between registrations.
    context.progress = progress;
    return reg::registerEstimate(context, header);
}

sheet::CoverHeader coverWith(const QString &jobName, const QDate &estimateDate)
{
    sheet::CoverHeader h;
    h.names[0] = QStringLiteral("青葉建設");
    h.names[1] = jobName;
    h.estimateDate = estimateDate;
    h.rate = 10 * sheet::rateScale;
    h.rounding = sheet::TaxRounding::HalfUp;
    h.status = QStringLiteral("営業中");
    return h;
}

QStringList registeredLines(db::Connection &shared, qint64 number)
{
    db::Transaction tx(shared);
    QStringList lines;
    // CNT and the three keys are read as numbers on every row; a null NAME01 shows as "-".
    for (const db::Row &r : tx.query(QStringLiteral("select * from DAT_MITUMORI_M where "
                                                    "M_NO=:M_NO order by CNT"),
                                     {{QStringLiteral("M_NO"), number}}))
        lines.append(QStringLiteral("%1 %2 %3 %4 %5")
                             .arg(*r.int64(QStringLiteral("CNT")))
                             .arg(*r.int64(QStringLiteral("L_KUBUN")))
                             .arg(*r.int64(QStringLiteral("M_KUBUN")))
                             .arg(*r.int64(QStringLiteral("S_KUBUN")))
                             .arg(r.text(QStringLiteral("NAME01")).value_or(QStringLiteral("-"))));
    return lines;
}

} // namespace vela::test
