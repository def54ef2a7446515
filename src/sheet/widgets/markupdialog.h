#pragma once

#include "sheet/markup.h"

#include <QDialog>

#include <array>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;

namespace vela::sheet {

// TForm_kakeritu (掛率計算): six rates, each with its action button SB_1 … SB_6, the rounding
// unit (丸メ桁) and mode (丸メ処理), the current totals (元見積, 元実行) and previews of the
// totals an action gives (後見積, 後実行). An action button hands its request to the window,
// which runs it; the dialog closes when the action changed the lines, and stays open when it
// was refused or declined. Made once and opened again for every use: the rates stay.
class MarkupDialog : public QDialog
{
    Q_OBJECT
public:
    struct Request
    {
        MarkupAction action = MarkupAction::PriceToPrice;
        double rate = 0;
        MarkupRounding rounding;
    };
    // Runs a request; true when it changed the lines.
    using Runner = std::function<bool(const Request &)>;

    explicit MarkupDialog(QWidget *parent = nullptr);

    void setRunner(Runner runner) { m_runner = std::move(runner); }
    // The totals of the working set and the scope text ("全工種を再計算します。" or the line's
    // name followed by "を再計算します。"), then the dialog shown modally.
    int openWith(qint64 estimateTotal, qint64 budgetTotal, const QString &scopeText);
    // The scope text for the cover page and for a line of a sheet.
    static QString everyLineText();
    static QString lineText(const QString &name);

    QLineEdit *field(const QString &objectName) const;
    QAbstractButton *actionButton(MarkupAction action) const;
    // The request the action button would run now.
    Request request(MarkupAction action) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static size_t index(MarkupAction action) { return size_t(action) - 1; }
    void showPreview(MarkupAction action);
    void highlight(MarkupAction action, bool on);
    void run(MarkupAction action);

    struct Row
    {
        QLineEdit *source = nullptr;  // KIN_MITU_n or KIN_JITU_n
        QLineEdit *rate = nullptr;    // E_RITU_n
        QLineEdit *preview = nullptr; // E_KIN_01, 02, 05 or 06; none for 5 and 6
        QAbstractButton *button = nullptr;
    };
    std::array<Row, 6> m_rows;
    qint64 m_estimate = 0;
    qint64 m_budget = 0;
    QButtonGroup *m_unit;
    QButtonGroup *m_mode;
    QLabel *m_scope;
    Runner m_runner;
};

} // namespace vela::sheet
