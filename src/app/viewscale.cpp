#include "viewscale.h"

#include "appsettings.h"

#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vela::app {

namespace {

// The layout was drawn for 96 dpi. Denser screens enlarge it by a share of their density, the
// largest share on screens narrower than 1680 pixels.
double enlargementPercent(int workAreaWidth, double dpi)
{
    if (dpi <= 100)
        return 1;
    if (workAreaWidth > 1679)
        return dpi <= 175 ? dpi / 96 * 2 : dpi / 96 * 8;
    return dpi / 96 * 11;
}

} // namespace

FirstShowFit fitOnFirstShow(const FirstShowGeometry &g)
{
    FirstShowFit fit;
    fit.base = g.base * (1 + enlargementPercent(g.workArea.width(), g.dotsPerInch) / 100);
    fit.scale = std::min(g.workArea.width() * 100 / fit.base.width(),
                         g.workArea.height() * 100 / fit.base.height());
    // The ratio alone can still push the WorkClose button off the right of the screen.
    if (g.workArea.width() < g.workCloseLeft * fit.scale / 100)
        fit.scale *= 0.9;
    if (fit.scale > maxFirstShowScale) {
        fit.scale = maxFirstShowScale;
        fit.capped = true;
    }
    return fit;
}

// Both limits are compared in whole numbers so that a window exactly at a limit is not refused
// by a rounding error.
ZoomStep zoomIn(const WindowGeometry &g)
{
    if (qint64(g.referenceRight) * 110 > qint64(g.workAreaWidth) * 100)
        return {1, QStringLiteral("これ以上拡大できません。")};
    return {1.1, {}};
}

ZoomStep zoomOut(const WindowGeometry &g)
{
    if (qint64(g.windowWidth) * 90 * 2 < qint64(g.workAreaWidth) * 100)
        return {1, {}};
    return {0.9, {}};
}

double measuredScale(int memo05Width, int memo05Left, double baseWidth)
{
    const double scale = (memo05Width * 1.732 + memo05Left) / baseWidth * 100;
    return std::round(scale * 100) / 100;
}

void writeScaleFactor(const QString &programFolder, double value)
{
    writeTextLines(QDir(programFolder).filePath(QStringLiteral("scaleFactor.txt")),
                   {QString::number(value, 'g', QLocale::FloatingPointShortest)});
}

int steppedSheetFontSize(int size, WheelTurn turn)
{
    if (turn == WheelTurn::Down && size > minSheetFontSize)
        --size;
    else if (turn == WheelTurn::Up && size < maxSheetFontSize)
        ++size;
    // MITU_FONT.inf may hold 0 or a tiny size; the sheet never shows smaller than the minimum.
    return std::max(size, minSheetFontSize);
}

} // namespace vela::app
