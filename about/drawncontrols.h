#pragma once

// The purely drawn controls of the About window: rules and a frame. They
// take no input, so a click on them lands on the window beneath.

#include <QColor>
#include <QWidget>

namespace about {

// A horizontal rule from (x1, y) to (x2, y), in twips, drawn `thickness`
// pixels thick and centred on y.
class HorizontalLine : public QWidget {
 public:
  HorizontalLine(QWidget* parent, const QColor& colour, int thickness);

  void placeAt(int x1Twips, int x2Twips, int yTwips);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_colour;
  int m_thickness;
};

// A rectangle outline drawn inside the control's bounds, `thickness` pixels
// wide, in the palette's highlight colour (read when painting, so it follows
// a change of the desktop's colours).
class HighlightFrame : public QWidget {
 public:
  HighlightFrame(QWidget* parent, int thickness);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_thickness;
};

}  // namespace about
