/*
 * Converts a design rectangle to pixels figure by figure, for the widget being placed; the result
 * is the geometry within that widget's parent.
 */
#include "designplace.h"

#include "twips.h"

#include <QWidget>

namespace about {

QRect pixelRect(const TwipsRect& place, const QWidget* widget) {
  using windowsystem::twipsToPixels;
  return QRect(twipsToPixels(place.left, widget), twipsToPixels(place.top, widget),
               twipsToPixels(place.width, widget), twipsToPixels(place.height, widget));
}

void placeAt(QWidget* control, const TwipsRect& place) {
  control->setGeometry(pixelRect(place, control));
}

}  // namespace about
