#pragma once

// The About window: the product's name, its revision, the author's credits
// and a short description, in a small borderless window in the middle of the
// screen. It closes itself when clicked, on Escape or Enter, or when another
// window of the program becomes active, and deletes itself on closing, so every showing is a new
// window with its design texts.

#include <QWidget>

class QLabel;
class QWindow;

class frmAbout : public QWidget {
  Q_OBJECT

 public:
  // A window with its design texts, not yet shown. It has no owner window.
  frmAbout();

  // Creates a new About window, shows it modeless in the middle of the
  // screen and activates it. The window deletes itself when it closes; hold
  // the result in a QPointer.
  static frmAbout* showNew();

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildControls();
  void showRevision();
  void centreOnScreen();
  void closeWhenAnotherWindowActivates(QWindow* focusWindow);

  QLabel* m_version = nullptr;
  bool m_hasBeenActive = false;
};
