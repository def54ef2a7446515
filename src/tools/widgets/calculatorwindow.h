#pragma once

#include <QDialog>
#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;

namespace vela::tools {

struct CalculatorOutcome
{
    bool accepted = false;
    double value = 0; // 0.00001 for a confirmed zero, so that it differs from "no result"
    QString formula;  // the expression text as it stood when the window closed
};

// The 計算式 (formula) window: edits an arithmetic expression for a quantity or price cell and
// hands back its value and text. Created once and reused; every opening starts afresh.
class CalculatorWindow : public QDialog
{
    Q_OBJECT

public:
    explicit CalculatorWindow(QWidget *parent = nullptr);

    // Opens modally on initialText and returns what the user confirmed.
    CalculatorOutcome ask(const QString &initialText);

    // The opening without the modal loop: the result goes back to 0, the expression becomes
    // initialText ("0" counts as empty) with the caret at its end, and that text is kept for
    // the Esc key.
    void prepare(const QString &initialText);

    CalculatorOutcome outcome() const;

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template<typename Action>
    void addKey(const QString &objectName,
                const QString &caption,
                int row,
                int column,
                Action action,
                int columnSpan = 1);
    void append(const QString &text);
    void setExpression(const QString &text);
    // Evaluates expression; on success stores the result, shows the value as the new
    // expression and returns true; otherwise leaves everything but the info line alone.
    bool evaluateAndShow(const QString &expression);
    void confirm();
    void restoreAndClose();

    QLineEdit *m_expression;
    QLabel *m_info;
    QGridLayout *m_keys;
    double m_result = 0;
    QString m_savedText;
};

} // namespace vela::tools
