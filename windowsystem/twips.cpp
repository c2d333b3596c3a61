/*
 * Converts lengths between twips and pixels, both ways through the vertical logical resolution of
 * one screen, whichever axis the length lies on.
 */
#include "twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace windowsystem {

double logicalDpi(const QWidget* widget) {
  const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return 96.0;
  return screen->logicalDotsPerInchY();
}

// At 120 dpi, 100 twips make 8.33, hence 8 pixels, which pixelsToTwips() turns into 96: a round
// trip can change the length.
int twipsToPixels(double twips, const QWidget* widget) {
  return static_cast<int>(std::lround(twips * logicalDpi(widget) / kTwipsPerInch));
}

double pixelsToTwips(int pixels, const QWidget* widget) {
  return pixels * kTwipsPerInch / logicalDpi(widget);
}

}  // namespace windowsystem
