#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vela::output {

// A seal (印鑑) as an image and its size on paper.
struct Seal
{
    QImage image;
    QSizeF millimetres;
    bool isNull() const { return image.isNull(); }
};

// What reading a seal file gave: the seal, or why there is none.
struct SealFile
{
    Seal seal;
    QString problem; // empty when the file was read or none was named
};

// The seal in the image file at `path` (relative paths from `folder`), as large on paper as
// the resolution the file declares makes it when that is at most `largest` millimetres
// across, else `customary` millimetres across. No path gives no seal and no problem; a file
// that is missing or no image gives a problem that names the seal as `what` (社印 …).
SealFile readSeal(const QString &path,
                  const QString &folder,
                  const QString &what,
                  double customary,
                  double largest);

// The resolution a PNG file declares (its pHYs chunk), in dots per millimetre across; none
// when it declares none or not in metres.
std::optional<double> declaredDotsPerMillimetre(const QByteArray &png);

} // namespace vela::output
