#pragma once

#include "pagecanvas.h"

#include "register/estimatelist.h"

#include <QDate>
#include <QSet>
#include <QString>

#include <vector>

class QPainter;

namespace vela::output {

// The title of the list print (VAL_TITLE): "見積一覧表", then the from-date as
// "<year>年<month>月<day>日～" and the to-date as "…日迄", each only when its year, month and day
// are all given.
QString listTitle(const reg::EstimateSearch &search);

// 一覧表印刷: the estimates the list shows, one line each (number, dates, customer, job, the
// amounts, profit and status) under the title, and a total line, on A4 landscape pages.
class EstimateListReport
{
public:
    EstimateListReport(QString title, std::vector<reg::EstimateListRow> rows, QDate printedOn);

    int pageCount() const;
    void paintPage(QPainter &painter, int page, TextLayer *layer = nullptr) const;

private:
    QString m_title;
    std::vector<reg::EstimateListRow> m_rows;
    QDate m_printedOn;
    mutable TextMeasures m_measures;
};

} // namespace vela::output
