#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QPDF;

namespace vela::output {

// A PDF in memory changed with qpdf: `change` works on the document read from `pdf`, and the
// document as changed comes back. A PDF that qpdf cannot read or write throws base::UserError
// with `failure` (a text whose %1 takes qpdf's reason); a base::UserError of `change` passes.
QByteArray
editPdf(const QByteArray &pdf, const QString &failure, const std::function<void(QPDF &)> &change);

} // namespace vela::output
