// Opens the cover page and the sheets of a small sample estimate in the main window and saves a
// picture of each page, of the material and customer pickers and of the master program's 部材 and
// 顧客 pages, to check how they look (glyphs, colours, columns) on a machine without a desktop;
// then registers the sample and hands it to the print program. With --manual the windows take
// the size of the user manual's pictures, and the other windows the manual shows are pictured
// too (the first start, the estimate list, the composite picker, the 見積印刷 window, the
// maintenance window, the takeoff window and the composites page). Usage, from a program folder
// whose databases exist:
// vela-screenshots [--manual] <output folder>
#include "appsettings.h"
#include "japaneselocale.h"
#include "programarguments.h"
#include "programs.h"
#include "session.h"
#include "widgets/firststartdialog.h"
#include "widgets/maintenanceform.h"
#include "widgets/mainwindow.h"
#include "widgets/messageform.h"

#include "db/transaction.h"
#include "output/printing/printcopy.h"
#include "register/registration.h"
#include "sheet/calculation.h"
#include "sheet/line.h"
#include "sheet/widgets/coverpage.h"
#include "sheet/widgets/sheetpage.h"
#include "sheet/widgets/sheetview.h"
#include "sheet/workingsheets.h"

#include "masters/mastereditor.h"
#include "masters/widgets/compositepicker.h"
#include "masters/widgets/customerpicker.h"
#include "masters/widgets/masterswindow.h"
#include "masters/widgets/mastertablepage.h"
#include "masters/widgets/materialpicker.h"
#include "output/exchange/takeoff.h"
#include "output/exchange/widgets/takeoffwindow.h"
#include "output/printing/printdata.h"
#include "output/printing/widgets/printwindow.h"
#include "register/widgets/estimatelistwindow.h"
#include "tools/clock.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

using namespace vela;

namespace {
// Two work types with a breakdown and details each, a locked line, a changed line, a loss and
// a subtotal group, so that every kind of cell shows.
void fillSampleEstimate(db::Connection &work)
{
    db::Transaction tx(work);
    tx.exec(QStringLiteral("delete from M_2W"));
    db::Statement insert = tx.prepare(QStringLiteral(
            "insert into M_2W (L_KUBUN,M_KUBUN,S_KUBUN,CNT,NAME01,NAME02,TAN,M_KAZU,J_KAZU,"
            "KIN_02,KIN_01,KIN_04,KIN_03,G_MODE,KU_S_KETA,E_DATE02,E_DATE03,KU_TAX) values "
            "(:L,:M,:S,:CNT,:NAME01,:NAME02,:TAN,:Q,:Q,:KIN_02,:KIN_01,:KIN_04,:KIN_03,:G,:KIND,:"
            "D2,:D3,"
            ":TAX)"));
    struct Sample
    {
        int l, m, s, cnt;
        const char *name01, *name02, *tan;
        qint64 quantity100, price, cost;
        int group = 0, kind = 0;
        bool locked = false, changed = false, taxFree = false;
    };
    const Sample samples[] = {
            {1, 0, 0, 1, "仮設工事", "", "式", 100, 0, 0},
            {2, 0, 0, 2, "内装仕上工事", "", "式", 100, 0, 0},
            {1, 1, 0, 1, "外部足場", "枠組足場　W900", "式", 100, 0, 0},
            {1, 1, 1, 1, "枠組足場", "W900 H≦10m", "m2", 24550, 1200, 850},
            {1, 1, 2, 2, "養生シート", "防炎1類", "m2", 24550, 350, 380, 0, 0, false, false, true},
            {1, 1, 3, 3, "運搬費", "", "式", 100, 45000, 40000, 0, 0, true},
            {2, 1, 0, 1, "床仕上げ", "フローリング張り", "式", 100, 0, 0},
            {2, 1, 1, 1, "複合フローリング", "t12 303×1818", "m2", 4820, 6800, 5200, 1},
            {2, 1, 2, 2, "巾木", "ソフト巾木 H60", "m", 3125, 650, 480, 1, 0, false, true},
            {2, 1, 3, 3, "", "***　小　　計　***", "式", 100, 0, 0, 1, -999},
            {2, 1, 4, 4, "諸経費", "", "%", 500, 123456, 100000},
    };
    for (const Sample &s : samples) {
        insert.bind(QStringLiteral("L"), s.l);
        insert.bind(QStringLiteral("M"), s.m);
        insert.bind(QStringLiteral("S"), s.s);
        insert.bind(QStringLiteral("CNT"), s.cnt);
        insert.bind(QStringLiteral("NAME01"), QString::fromUtf8(s.name01));
        insert.bind(QStringLiteral("NAME02"), QString::fromUtf8(s.name02));
        insert.bind(QStringLiteral("TAN"), QString::fromUtf8(s.tan));
        insert.bind(QStringLiteral("Q"), db::Numeric{s.quantity100 * 100, 4});
        insert.bind(QStringLiteral("KIN_02"), s.price);
        insert.bind(QStringLiteral("KIN_01"), s.cost);
        const bool percent = QByteArray(s.tan) == "%";
        insert.bind(QStringLiteral("KIN_04"),
                    sheet::lineAmount(s.quantity100 * 100, s.price, percent));
        insert.bind(QStringLiteral("KIN_03"),
                    sheet::lineAmount(s.quantity100 * 100, s.cost, percent));
        insert.bind(QStringLiteral("G"), s.group);
        insert.bind(QStringLiteral("KIND"), s.kind);
        insert.bind(QStringLiteral("D2"), s.locked ? db::Value(QDate(2026, 12, 1)) : db::Value());
        insert.bind(QStringLiteral("D3"), s.changed ? db::Value(QDate(2026, 12, 5)) : db::Value());
        insert.bind(QStringLiteral("TAX"), s.taxFree ? db::Value(1) : db::Value());
        insert.execute();
    }
    tx.commit();
}
// Cover texts of a typical job, long enough to show whether the fields hold them.
void fillSampleCover(sheet::CoverPage &cover)
{
    const std::pair<const char *, const char *> texts[] = {
            {"E_JU_BAN", "2026-0142"},
            {"E_NAME01", "山田 太郎"},
            {"E_NAME02", "山田 太郎 様 邸新築工事"},
            {"E_NAME03", "神奈川県横浜市西区みなとみらい2-2-1"},
            {"E_NAME04", "発行日より30日"},
            {"E_MEMO03", "契約後 約3ヶ月"},
            {"E_MEMO04", "契約時30%、上棟時40%、完成時30%"},
            {"E_NAME05", "既存建物の解体は別途とします。"},
            {"E_NAME07", "営業 一郎"},
            {"E_TANTOU_CD1", "1"},
            {"E_NAME08", "見積 二郎"},
            {"E_TANTOU_CD2", "2"},
            {"E_CD_SITEN", "2"},
            {"E_MEMO05", "木造2階建て 延床面積 120.5m2"},
            {"E_MEMO06", "基礎：ベタ基礎 屋根：ガルバリウム鋼板"},
            {"E_MEMO09", "電気・ガスの引込工事は別途とします。"},
            {"E_MEMO26", "本見積の有効期限は発行日より30日とします。"},
            {"E_KIN_02", "12,000"},
    };
    for (const auto &[name, text] : texts)
        cover.field(QString::fromLatin1(name))->setText(QString::fromUtf8(text));
}
// Registering the sample as a user who answers はい to everything but moving the date.
class Answers : public base::Messages
{
public:
    void notice(const QString &) override {}
    bool ask(const QString &text) override
    {
        return text != QStringLiteral("本日日付をセットしますか？");
    }
};

class NewNumber : public reg::RegisterChooser
{
public:
    reg::RegisterChoice choose() override { return reg::RegisterChoice::NewNumber; }
};

// The sample estimate registered and handed to the print program as 印刷 does, so that the
// printed documents can be pictured too (vela-print --pdf in the program folder). Returns its
// number.
std::optional<qint64> handOverForPrint(app::Session &session, sheet::CoverPage &cover)
{
    std::optional<sheet::CoverHeader> header = cover.header();
    if (!header)
        return std::nullopt;
    Answers answers;
    NewNumber chooser;
    sheet::WorkingSheets sheets(session.local(), answers);
    reg::RegisterContext context{sheets, session.estimate(), chooser, QStringLiteral("PC-SHOT"), 1};
    if (!reg::registerEstimate(context, *header).succeeded || !header->estimateNo)
        return std::nullopt;
    session.estimate().ensureConnected();
    output::writePrintNumber(session.settings().programFolder, *header->estimateNo);
    output::stampIssueDate(session.estimate(), *header->estimateNo, QDate::currentDate());
    if (!output::makePrintCopy(session.local(),
                               session.estimate(),
                               *header->estimateNo,
                               output::PrintLines::Working))
        return std::nullopt;
    return header->estimateNo;
}

// The 見積印刷 window on the print copy of `number`, as vela-print shows it.
std::unique_ptr<output::PrintWindow>
printWindow(app::Session &session, qint64 number, base::Messages &messages)
{
    output::PrintEstimate estimate;
    {
        db::Transaction tx(session.local());
        estimate = output::readPrintCopy(tx, number);
    }
    db::Transaction tx(session.estimate());
    output::Office office
            = output::readOffice(tx, estimate.header.branchCode, session.settings().companyName);
    return std::make_unique<output::PrintWindow>(std::move(estimate), std::move(office), messages);
}
} // namespace

int main(int argc, char *argv[])
{
    const app::ProgramArguments arguments(app::screenshotsHelp(), argc, argv);
    if (const auto answered = arguments.answer())
        return *answered;
    QApplication application(argc, argv);
    app::useJapanese(application);
    const QString out = arguments.plain().value(0);
    QDir().mkpath(out);
    app::MessageForm messages;
    app::Session session(app::loadSettings(QDir::currentPath()));
    session.open();
    fillSampleEstimate(session.local());

    const bool manual = arguments.isSet(QStringLiteral("manual"));
    app::MainWindow window(session, messages);
    // The manual's pages are narrower than a screen: its pictures are of a smaller window.
    window.resize(manual ? QSize(1440, 810) : QSize(1920, 1040));
    window.show();
    window.setClosingItself(true);
    sheet::WorkingSheets &sheets = window.sheets();
    // Parents and subtotals are rolled up as the program does before the pictures are taken.
    sheets.recalculate();
    const auto save = [&](const char *name) {
        QCoreApplication::processEvents();
        window.grab().save(QDir(out).filePath(QLatin1String(name)));
    };
    int failures = 0;
    const auto saveDialog = [&](QWidget *dialog, const char *name) {
        dialog->show();
        QCoreApplication::processEvents();
        dialog->grab().save(QDir(out).filePath(QLatin1String(name)));
        dialog->hide();
    };
    fillSampleCover(*window.coverPage());
    QTimer::singleShot(200, &window, [&] {
        failures += !sheets.showCover();
        save("cover.png");
        failures += !sheets.showSummary();
        save("summary.png");
        failures += !sheets.goDown();
        save("breakdown.png");
        sheets.setCurrentRow(sheet::Level::Breakdown, 0);
        failures += !sheets.goDown();
        save("detail.png");
        // The pickers as a user opens them: the materials of a middle work type narrowed by a
        // key, and the customers.
        if (auto *picker = window.findChild<masters::MaterialPicker *>(u"TBUZAI_SEL_FORM"_qs)) {
            failures += !picker->load(5, 2);
            picker->key1()->setText(u"ボード"_qs);
            picker->allWorkTypes()->setChecked(true);
            saveDialog(picker, "material-picker.png");
        } else {
            ++failures;
        }
        if (auto *customers = window.findChild<masters::CustomerPicker *>(u"TKYAKU_SEL"_qs)) {
            failures += !customers->load();
            saveDialog(customers, "customer-picker.png");
        } else {
            ++failures;
        }
        // The master program's 部材 and 顧客 pages.
        masters::MasterEditor editor(
                session.estimate(), messages, tools::Clock::system(), u"SCREENSHOT"_qs);
        masters::MastersWindow masterWindow(editor);
        masterWindow.resize(manual ? QSize(1280, 720) : QSize(1600, 900));
        masterWindow.show();
        for (const auto &[page, name] :
             {std::pair(masters::MasterPage::Materials, "masters-materials.png"),
              std::pair(masters::MasterPage::Customers, "masters-customers.png"),
              std::pair(masters::MasterPage::Composites, "masters-composites.png")}) {
            if (page == masters::MasterPage::Composites && !manual)
                continue;
            masterWindow.showPage(page);
            QCoreApplication::processEvents();
            masterWindow.grab().save(QDir(out).filePath(QLatin1String(name)));
        }
        masterWindow.close();
        const std::optional<qint64> printed = handOverForPrint(session, *window.coverPage());
        failures += !printed;
        if (manual) {
            if (auto *composites = window.findChild<masters::CompositePicker *>()) {
                composites->search();
                saveDialog(composites, "composite-picker.png");
            } else {
                ++failures;
            }
            reg::EstimateListWindow list(
                    session.estimate(), messages, tools::Clock::system(), &window);
            list.setGridFont(window.sheetPage(1)->view()->font());
            list.resize(1280, 720);
            list.show();
            list.search();
            saveDialog(&list, "estimate-list.png");
            if (printed) {
                const auto print = printWindow(session, *printed, messages);
                print->resize(1280, 800);
                saveDialog(print.get(), "print-window.png");
            }
            app::MaintenanceForm maintenance(
                    session.settings(), messages, tools::Clock::system(), &window);
            saveDialog(&maintenance, "maintenance.png");
            output::TakeoffDesk desk(session.local(), session.estimate(), messages);
            output::TakeoffWindow takeoff(desk, messages);
            takeoff.resize(1280, 720);
            saveDialog(&takeoff, "takeoff.png");
            app::FirstStartDialog first(messages);
            saveDialog(&first, "first-start.png");
        }
        application.quit();
    });
    application.exec();
    session.disconnect();
    return failures == 0 ? 0 : 1;
}
