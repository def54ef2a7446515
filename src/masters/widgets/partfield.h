#pragma once

#include <QWidget>

class QLineEdit;

namespace vela::masters {

class Masters;
class ReferenceList;

// The part (区分) of the composite windows: its code E_CNT1 and name E_DAI_NAME. A typed code
// shows the part's name; a double-click opens the part list (参照).
class PartField : public QWidget
{
    Q_OBJECT
public:
    PartField(Masters &masters, QWidget *parent);

    // 0 when no part is set.
    qint64 bui() const;
    void setBui(qint64 bui);
    QLineEdit *code() const { return m_code; }
    QLineEdit *name() const { return m_name; }
    // The part list; the part taken is set.
    void choose();

signals:
    void partChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showName();

    Masters &m_masters;
    QLineEdit *m_code;
    QLineEdit *m_name;
    ReferenceList *m_list;
};

} // namespace vela::masters
