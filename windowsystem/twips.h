#pragma once

// Window geometry is designed in twips, 1/1440 of an inch. On screen a twip
// is converted by the screen's logical resolution: 15 twips to a pixel at
// 96 dpi.

class QWidget;

namespace windowsystem {

inline constexpr double kTwipsPerInch = 1440.0;

// Logical dots per inch of the screen the widget is on (of the primary screen
// when it has none yet).
double logicalDpi(const QWidget* widget = nullptr);

// Pixels for a length in twips, rounded to the nearest pixel.
int twipsToPixels(double twips, const QWidget* widget = nullptr);
// Twips for a length in pixels.
double pixelsToTwips(int pixels, const QWidget* widget = nullptr);

}  // namespace windowsystem
