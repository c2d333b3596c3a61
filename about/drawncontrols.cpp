/*
 * Draws rules and an outline as plain filled rectangles. Both widgets let mouse events through to
 * what lies beneath, and repaint from the size they have at that moment.
 */
#include "drawncontrols.h"

#include "twips.h"

#include <QPainter>

namespace about {

HorizontalLine::HorizontalLine(QWidget* parent, const QColor& colour, int thickness)
    : QWidget(parent), m_colour(colour), m_thickness(thickness) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HorizontalLine::placeAt(int x1Twips, int x2Twips, int yTwips) {
  using windowsystem::twipsToPixels;
  const int x1 = twipsToPixels(x1Twips, this);
  const int x2 = twipsToPixels(x2Twips, this);
  const int y = twipsToPixels(yTwips, this);
  // A thickness of 4 covers y - 2 to y + 1; for 1 the half is 0, so the line lies on y itself.
  setGeometry(x1, y - m_thickness / 2, x2 - x1, m_thickness);
}

void HorizontalLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), m_colour);
}

HighlightFrame::HighlightFrame(QWidget* parent, int thickness)
    : QWidget(parent), m_thickness(thickness) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HighlightFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor colour = palette().color(QPalette::Highlight);
  const int w = width();
  const int h = height();
  const int t = m_thickness;
  painter.fillRect(0, 0, w, t, colour);
  painter.fillRect(0, h - t, w, t, colour);
  // The side bars fit between the top and bottom bars, so no corner is filled twice.
  painter.fillRect(0, t, t, h - 2 * t, colour);
  painter.fillRect(w - t, t, t, h - 2 * t, colour);
}

}  // namespace about
