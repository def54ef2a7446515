#include "seal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

namespace vela::output {

namespace {

// Millimetres across: the smallest seals in use.
constexpr double smallestSeal = 5;

} // namespace

std::optional<double> declaredDotsPerMillimetre(const QByteArray &png)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(signature))
        return std::nullopt;
    const auto *data = reinterpret_cast<const uchar *>(png.constData());
    qsizetype at = signature.size();
    // Chunks: length, type, data, checksum; the resolution comes before the image data.
    while (at + 8 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(data + at);
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IDAT" || type == "IEND" || qsizetype(length) > png.size() - at - 12)
            break;
        if (type == "pHYs" && length == 9) {
            const quint32 perMetre = qFromBigEndian<quint32>(data + at + 8);
            const bool metres = data[at + 16] == 1;
            if (!metres || perMetre == 0)
                return std::nullopt;
            return perMetre / 1000.0;
        }
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

SealFile readSeal(const QString &path,
                  const QString &folder,
                  const QString &what,
                  double customary,
                  double largest)
{
    SealFile read;
    if (path.trimmed().isEmpty())
        return read;
    const QString file = QDir(folder).absoluteFilePath(path.trimmed());
    if (!QFileInfo(file).isFile()) {
        read.problem = QStringLiteral("%1: 画像ファイルがありません（%2）").arg(what, file);
        return read;
    }
    QFile input(file);
    QByteArray content;
    if (input.open(QIODevice::ReadOnly))
        content = input.readAll();
    QImage image;
    if (content.isEmpty() || !image.loadFromData(content) || image.isNull()) {
        read.problem = QStringLiteral("%1: 画像ファイルを読めません（%2）").arg(what, file);
        return read;
    }
    // A size the file declares is believed when a seal can be that large; many programs
    // write 72 or 96 dpi into any image, which would print a scanned seal ten times too large.
    QSizeF size;
    if (const std::optional<double> dots = declaredDotsPerMillimetre(content))
        size = QSizeF(image.width() / *dots, image.height() / *dots);
    const double across = std::max(size.width(), size.height());
    if (across < smallestSeal || across > largest)
        size = QSizeF(image.size()).scaled(customary, customary, Qt::KeepAspectRatio);
    read.seal = {image, size};
    return read;
}

} // namespace vela::output
