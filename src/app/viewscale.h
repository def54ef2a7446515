#pragma once

#include <QSize>
#include <QSizeF>
#include <QString>

namespace vela::app {

// What the main window knows about itself and the screen when it is first shown.
struct FirstShowGeometry
{
    QSizeF base;    // the size the layout was made for
    QSize workArea; // the screen's work area
    double dotsPerInch = 96;
    int workCloseLeft = 0; // left edge of the layout reference button WorkClose
};

struct FirstShowFit
{
    double scale = 100; // percentage applied to all windows; 100 = as designed
    // The scale was cut back to maxFirstShowScale; the window then creates MITU_FONT.inf with
    // cappedSheetFontSize unless the file exists.
    bool capped = false;
    QSizeF base; // the base size enlarged for the screen density; later scale figures divide by it
};

inline constexpr double maxFirstShowScale = 130;
inline constexpr int cappedSheetFontSize = 17;

// Fits the layout to the work area on first show (only before the user has zoomed by hand).
FirstShowFit fitOnFirstShow(const FirstShowGeometry &g);

struct WindowGeometry
{
    int referenceRight = 0; // right edge of the reference field E_MEMO26 in the window
    int windowWidth = 0;
    int workAreaWidth = 0;
};

// A zoom button's outcome, decided before anything is scaled. A refused step leaves every window
// exactly as it was, rather than scaling and scaling back, which would drift by 1 % each time.
struct ZoomStep
{
    double factor = 1; // what all windows are scaled by; 1 when the step is refused
    QString message;   // shown to the user when not empty
    bool kept() const { return factor != 1; }
};

// ▲表示拡大 (zoom in): scales by 110/100 unless E_MEMO26 would then pass the work-area width.
ZoomStep zoomIn(const WindowGeometry &g);
// ▼表示縮小 (zoom out): scales by 90/100 unless the window would become narrower than half the
// work area; that refusal is silent.
ZoomStep zoomOut(const WindowGeometry &g);

// The scale figure written after a kept zoom step, measured on the field E_MEMO05 and rounded to
// two decimals.
double measuredScale(int memo05Width, int memo05Left, double baseWidth);

// Writes value as the single line of scaleFactor.txt in the program folder; throws ConfigError.
void writeScaleFactor(const QString &programFolder, double value);

enum class WheelTurn { Down, Up };

inline constexpr int minSheetFontSize = 8;
inline constexpr int maxSheetFontSize = 25;
// The largest sheet font size MITU_FONT.inf is taken with: the zoom buttons may pass the wheel's
// limit, but no screen shows a sheet at a larger size.
inline constexpr int maxReadableSheetFontSize = 100;

// The sheet font size after one Ctrl+wheel step over a sheet grid.
int steppedSheetFontSize(int size, WheelTurn turn);

} // namespace vela::app
