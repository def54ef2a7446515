#pragma once

#include "output/exchange/takeoff.h"

#include <QMainWindow>

#include <vector>

class QListWidget;
class QTableWidget;

namespace vela::output {

// 仕上積算表: the finishing sets of each part, the takeoff (拾い出し) being built with a quantity
// and a room per set, typed or read from a takeoff file, and 見積作成, which writes it as the
// working set of this workstation.
class TakeoffWindow : public QMainWindow
{
    Q_OBJECT
public:
    TakeoffWindow(TakeoffDesk &desk, base::Messages &messages, QWidget *parent = nullptr);

    static QString windowTitleText();

    QListWidget *parts() const { return m_parts; }
    QTableWidget *sets() const { return m_sets; }
    QTableWidget *takeoff() const { return m_takeoff; }

    // The current set of the list as a new takeoff row, its quantity to be typed.
    void addCurrentSet();
    void removeCurrentRow();
    // The rows of a takeoff file behind the ones there; a faulty file changes nothing.
    bool readFile(const QString &path);
    // 見積作成: the takeoff written as the working set; true when it was stored.
    bool createEstimate();

signals:
    void estimateCreated();

private:
    void showSets();
    void appendRow(const TakeoffEntry &entry);
    void chooseFile();

    TakeoffDesk &m_desk;
    base::Messages &m_messages;
    QListWidget *m_parts;
    QTableWidget *m_sets;
    QTableWidget *m_takeoff;
    std::vector<masters::Part> m_partList;
    std::vector<masters::CompositeHead> m_setList;
};

} // namespace vela::output
