// Where the controls lie: the design layout the window is built with, and the
// pass that re-places the notes area whenever the window changes size.
//
// Every figure is in twips. The window's outer size, in twips, is its client
// area below the menu bar plus a frame of kFrameWidthTwips x
// kFrameHeightTwips, the frame the figures were designed around: with it the
// status bar, placed 1600 twips above the outer bottom edge, lies exactly
// along the bottom of the client area at every size, and the date, 1400
// twips left of the outer right edge, ends inside the client area.

#include "mainfrm.h"

#include "textboxes.h"
#include "twips.h"

#include <QCheckBox>

#include <QLabel>
#include "listbox.h"
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

using windowsystem::pixelsToTwips;
using windowsystem::twipsToPixels;

namespace {

struct Place {
  const char* name;
  double left, top, width, height;
};

// The design layout; positions are relative to each control's container.
constexpr Place kDesign[] = {
    {"mainframe", 0, 600, 8895, 5415},
    {"txttitle", 120, 0, 5295, 345},
    {"lab_noteinfo", 120, 360, 5295, 255},
    {"txtcontent", 120, 600, 5535, 4515},
    {"labdate", 7680, 0, 1215, 255},
    {"lab_notes", 5760, 240, 3255, 255},
    {"List1", 5760, 480, 3255, 3150},
    {"cmdframe", 5880, 4080, 2655, 855},
    {"cmdsave", 120, 0, 735, 855},
    {"cmdcancel", 960, 0, 735, 855},
    {"cmdchanges", 1800, 0, 735, 855},
    {"StatusBar1", 0, 5160, 8910, 330},
    {"lab_usefile", 5640, 0, 735, 255},
    {"fileselect_check", 6480, 0, 1095, 255},
    {"abtframe", 1080, 720, 6975, 4215},
};
constexpr double kDesignClientWidth = 8910;
constexpr double kDesignClientHeight = 6045;
constexpr double kToolbarHeight = 570;

// Each value is computed in double precision and kept as a single-precision
// one, as the layout's figures always were.
double single(double value) { return static_cast<float>(value); }

double leftOf(const QWidget* w) { return pixelsToTwips(w->x(), w); }
double widthOf(const QWidget* w) { return pixelsToTwips(w->width(), w); }
double heightOf(const QWidget* w) { return pixelsToTwips(w->height(), w); }

void setLeft(QWidget* w, double twips) { w->move(twipsToPixels(twips, w), w->y()); }
void setTop(QWidget* w, double twips) { w->move(w->x(), twipsToPixels(twips, w)); }
void setWidth(QWidget* w, double twips) { w->resize(twipsToPixels(twips, w), w->height()); }
void setHeight(QWidget* w, double twips) { w->resize(w->width(), twipsToPixels(twips, w)); }

}  // namespace

// The sizes are worked out from the window's own geometry, not from the
// client area widget: a resize made before the window first shows reaches
// that widget only later, and the pass must see the new size at once.
int mainfrm::menuBarHeight() const {
  const int forWidth = menuBar()->heightForWidth(width());
  return forWidth > 0 ? forWidth : menuBar()->sizeHint().height();
}

double mainfrm::outerWidthTwips() const { return pixelsToTwips(width(), this) + kFrameWidthTwips; }

double mainfrm::outerHeightTwips() const {
  return pixelsToTwips(height() - menuBarHeight(), this) + kFrameHeightTwips;
}

void mainfrm::setOuterSizeTwips(double width, double height) {
  resize(twipsToPixels(width - kFrameWidthTwips, this),
         twipsToPixels(height - kFrameHeightTwips, this) + menuBarHeight());
}

void mainfrm::applyDesignLayout() {
  for (const Place& place : kDesign) {
    auto* control = findChild<QWidget*>(QLatin1String(place.name));
    Q_ASSERT(control);
    control->setGeometry(twipsToPixels(place.left, this), twipsToPixels(place.top, this),
                         twipsToPixels(place.width, this), twipsToPixels(place.height, this));
  }
  Toolbar1->setGeometry(0, 0, twipsToPixels(kDesignClientWidth, this), twipsToPixels(kToolbarHeight, this));
  resize(twipsToPixels(kDesignClientWidth, this), twipsToPixels(kDesignClientHeight, this) + menuBarHeight());

  // Tell the desktop the minimum size, so dragging the border stops there
  // instead of springing back. At exactly the minimum height the pass still
  // sets the window back to the minimum width, as the rule says.
  setMinimumSize(twipsToPixels(kMinWidthTwips - kFrameWidthTwips, this),
                 twipsToPixels(kMinHeightTwips - kFrameHeightTwips, this) + menuBarHeight());
}

void mainfrm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The toolbar keeps to the top edge and the window's width by itself.
  Toolbar1->resize(width(), Toolbar1->height());
  layoutPass();
}

// The layout pass. Step 1 keeps the window at its minimum size; then the
// notes area follows the window's width and height. A window that cannot be
// resized (minimised, maximised or full screen) below the minimum ends the
// pass at once, keeping its restored size and the controls' places.
void mainfrm::layoutPass() {
  if (outerWidthTwips() < kMinWidthTwips || outerHeightTwips() <= kMinHeightTwips) {
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
      return;
    // Resizing runs a nested pass for the new size before this one goes on.
    setOuterSizeTwips(kMinWidthTwips, kMinHeightTwips);
  }
  const auto W = [this] { return outerWidthTwips(); };
  const auto H = [this] { return outerHeightTwips(); };

  setWidth(mainframe, single(W()));
  setHeight(mainframe, single(H()));
  setWidth(txttitle, single(0.6 * W()));
  setWidth(lab_noteinfo, single(0.6 * W()));
  setWidth(txtcontent, single(0.6 * W()));
  setHeight(txtcontent, single(0.67 * H()));
  setLeft(labdate, single(W() - 1400));
  setLeft(lab_notes, single(widthOf(txttitle) + W() * 0.05));
  setLeft(List1, leftOf(lab_notes));
  setLeft(cmdframe, leftOf(lab_notes));
  setWidth(lab_notes, single(0.31 * W()));
  setWidth(List1, single(0.31 * W()));
  setHeight(List1, single(0.55 * H()));
  setTop(cmdframe, single(0.63 * heightOf(mainframe)));
  setTop(StatusBar1, single(H() - 1600));
  setWidth(StatusBar1, single(W() - 300));
}
