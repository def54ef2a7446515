#pragma once

#include "base/messages.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace vela::app {

// The shared message box: a small modal window captioned "確認", always on top, centred and
// sized to its text. A notice has "ＯＫ"; a question has "はい &Y" and "いいえ &N" with いいえ
// as the default button; Y and N answer it too, as Alt+Y and Alt+N do.
class MessageForm : public QDialog, public base::Messages
{
    Q_OBJECT
public:
    explicit MessageForm(QWidget *parent = nullptr);

    void notice(const QString &text) override;
    bool ask(const QString &text) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int showText(const QString &text, bool question);

    QLabel *m_label;
    QPushButton *m_ok;
    QPushButton *m_yes;
    QPushButton *m_no;
};

} // namespace vela::app
