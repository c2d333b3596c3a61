#pragma once

// Places controls by the window's design figures, which are in twips.

#include <QRect>

class QWidget;

namespace about {

struct TwipsRect {
  int left;
  int top;
  int width;
  int height;
};

// The pixel rectangle for a design rectangle on the widget's screen.
QRect pixelRect(const TwipsRect& place, const QWidget* widget);

// Sets the control's geometry to its design place.
void placeAt(QWidget* control, const TwipsRect& place);

}  // namespace about
