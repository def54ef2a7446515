/*
 * Draws the demo office's seals in vermilion on transparent square images sized in millimetres at
 * 600 dpi, and installs them. Each character becomes a path in a serif CJK font, and engrave()
 * stretches it to fill a cell. companySeal sets six characters in a square frame; personalSeal
 * stacks a family name in a ring. installDemoSeals writes the company seal first, then each staff
 * seal, and names each staff seal file in one transaction. The commit runs only after all three
 * staff files were written; an earlier failure returns before it.
 */
#include "demoseals.h"

#include "db/transaction.h"
#include "tools/wholefile.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace vela::app {

namespace {

// Drawn at 600 dpi, which the PNG files declare, so that they print at a seal's size.
constexpr double dotsPerMillimetre = 600 / 25.4;
const QColor vermilion(0xd0, 0x2c, 0x22, 230);

int dots(double millimetres)
{
    // Rounds to the nearest dot. For example, 21 mm gives 496.06, so 496 dots; 12 mm gives 283
    // dots, and 0.9 mm gives 21 dots.
    return int(millimetres * dotsPerMillimetre + 0.5);
}

QImage blank(double millimetres)
{
    QImage image(dots(millimetres), dots(millimetres), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // 600 dpi is about 23622 dots a metre; without this the PNG would print at the viewer's
    // default resolution, not at the seal's size.
    image.setDotsPerMeterX(int(dotsPerMillimetre * 1000 + 0.5));
    image.setDotsPerMeterY(int(dotsPerMillimetre * 1000 + 0.5));
    return image;
}

// A character stretched to fill its cell, as seal engravers cut them.
void engrave(QPainter &painter, const QString &character, const QRectF &cell)
{
    QFont font;
    font.setFamilies({QStringLiteral("Noto Serif CJK JP"), QStringLiteral("IPAexMincho")});
    font.setPixelSize(200);
    font.setBold(true);
    QPainterPath path;
    path.addText(0, 0, font, character);
    // The path's own bounding box is used, not the font's metrics, so the ink touches all four
    // edges of the cell, whatever its aspect ratio. An empty box (a space or a missing glyph)
    // draws nothing and avoids a division by zero.
    const QRectF box = path.boundingRect();
    if (box.isEmpty())
        return;
    // The last step given is applied first: the path moves to the origin, is scaled to the cell's
    // size, then moves to the cell's corner.
    QTransform fit;
    fit.translate(cell.left(), cell.top());
    fit.scale(cell.width() / box.width(), cell.height() / box.height());
    fit.translate(-box.left(), -box.top());
    painter.fillPath(fit.map(path), vermilion);
}

// 角印: the company's name and 之印 in three columns read from the right.
QImage companySeal()
{
    QImage image = blank(21);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double size = image.width();
    const double rule = dots(0.9);
    painter.setPen(QPen(vermilion, rule));
    // Inset by one rule, so the pen, which is centred on the line, stays inside the image.
    painter.drawRect(QRectF(rule, rule, size - 2 * rule, size - 2 * rule));
    const QString text = QStringLiteral("ベラ建設之印");
    // At 496 dots with a 21-dot rule, inner is 412: each column is about 137 dots wide and each
    // row 206 high.
    const double inner = size - 4 * rule;
    const double width = inner / 3;
    const double height = inner / 2;
    // Characters go top to bottom, then right to left. Characters 0 and 1 fill column 0, the
    // rightmost, at about x 317. Characters 4 and 5 fill the leftmost column.
    for (int i = 0; i < int(text.size()); ++i) {
        const int column = i / 2;
        const int row = i % 2;
        const QRectF cell(
                2 * rule + inner - width * (column + 1), 2 * rule + height * row, width, height);
        engrave(painter,
                text.mid(i, 1),
                cell.adjusted(width * 0.06, height * 0.04, -width * 0.06, -height * 0.04));
    }
    return image;
}

// 認印: the family name, one character above the other, in a ring.
QImage personalSeal(const QString &familyName)
{
    QImage image = blank(12);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double size = image.width();
    const double rule = dots(0.6);
    painter.setPen(QPen(vermilion, rule));
    painter.drawEllipse(QRectF(rule, rule, size - 2 * rule, size - 2 * rule));
    // At 283 dots, each character is about 141 wide, and the rows are 96 dots apart from y 42. A
    // two-character name spans 15% to 83% of the height, and 8% of each row stays as the gap.
    const double width = size * 0.5;
    const double height = size * 0.34;
    for (int i = 0; i < int(familyName.size()); ++i)
        engrave(painter,
                familyName.mid(i, 1),
                QRectF((size - width) / 2, size * 0.15 + height * i, width, height * 0.92));
    return image;
}

struct StaffSeal
{
    int code;
    const char16_t *familyName;
};
// Each entry gives its staff code a file named after it, such as seals/staff-2.png.
const StaffSeal staffSeals[] = {{2, u"佐藤"}, {3, u"高橋"}, {4, u"伊藤"}};

// The image is encoded to memory first, so that writing the file is one checked step. The result
// of writeWholeFile is the failure text, or none.
std::optional<QString> writePng(const QString &path, const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return QStringLiteral("印影の画像を作れません: %1").arg(path);
    return tools::writeWholeFile(path, png);
}

} // namespace

QString demoCompanySeal()
{
    return QStringLiteral("seals/company.png");
}

std::optional<QString> installDemoSeals(const QString &programFolder, db::Connection &estimate)
{
    const QDir folder(programFolder);
    // Succeeds also when the folder is already there.
    if (!folder.mkpath(QStringLiteral("seals")))
        return QStringLiteral("フォルダーを作れません: %1")
                .arg(folder.filePath(QStringLiteral("seals")));
    if (auto failed = writePng(folder.filePath(demoCompanySeal()), companySeal()))
        return failed;
    db::Transaction tx(estimate);
    for (const StaffSeal &s : staffSeals) {
        const QString file = QStringLiteral("seals/staff-%1.png").arg(s.code);
        if (auto failed
            = writePng(folder.filePath(file), personalSeal(QString::fromUtf16(s.familyName))))
            return failed;
        // Stores the path relative to the program folder, in the same form as demoCompanySeal().
        tx.exec(QStringLiteral("UPDATE MAS_SYAIN set INKAN=:INKAN where CD=:CD"),
                {{QStringLiteral("INKAN"), file}, {QStringLiteral("CD"), s.code}});
    }
    tx.commit();
    return std::nullopt;
}

} // namespace vela::app
