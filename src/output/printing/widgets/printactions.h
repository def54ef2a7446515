#pragma once

#include "base/messages.h"
#include "db/connection.h"
#include "register/estimatelist.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QProgressBar;
class QWidget;

namespace vela::sheet {
class CoverPage;
class WorkingSheets;
} // namespace vela::sheet

namespace vela::output {

// Printing as the estimate window and the estimate list offer it: 印刷 (the print copy, then
// the 見積印刷 window, waited for with this window disabled), the list's 見積印刷 and
// 一覧表印刷, and 発注印刷 (the order-print program).
class PrintActions : public QObject
{
    Q_OBJECT
public:
    struct Setup
    {
        db::Connection &work;
        db::Connection &estimate;
        base::Messages &messages;
        sheet::WorkingSheets &sheets;
        sheet::CoverPage &cover;
        QProgressBar &progress;
        QWidget &window;
        QString programFolder;
        // The folder of the other programs (NET.inf, EXE_PATH.inf); empty when not set.
        QString sharedFolder;
        // 登録 without its question; the number registered, none when it did not succeed.
        std::function<std::optional<qint64>()> registerFirst;
    };

    explicit PrintActions(Setup setup);

    // 印刷 of the working estimate.
    void printEstimate();
    // After a registering that ended with "登録しました。": printing right after it takes the
    // working lines as they are.
    void noteRegistered();

    // 見積印刷 of the estimate list: the estimate of that number in the 見積印刷 window, not
    // waited for.
    void printListEstimate(qint64 number);
    // 一覧表印刷: the rows under `title`, in the preview when asked, else through the printer
    // dialog.
    void printList(const QString &title,
                   const std::vector<reg::EstimateListRow> &rows,
                   bool preview,
                   QWidget *parent);

    // 発注印刷: the order-print program, when it is installed.
    void startOrderPrint();

private:
    // The print program of the program folder, brought up to date from the shared folder;
    // none (after a notice) when there is none.
    std::optional<QString> printProgram();

    Setup m_setup;
    std::optional<QByteArray> m_registeredLines;
};

} // namespace vela::output
