#pragma once

#include <QDialog>
#include <QDialogButtonBox>

class QRect;

namespace windowsystem {

// The message box for a text too tall for QMessageBox, which grows with its
// text past the bottom of the screen and takes its buttons with it. Here the
// text scrolls in a part of the box and the buttons stay below it; the box
// is sized to fit the available screen area it is given.
//
// exec() returns the standard button pressed, or 0 where the box was closed
// with Escape or its window's close button.
class ScrollingMessageBox : public QDialog {
  Q_OBJECT

 public:
  ScrollingMessageBox(QWidget* parent, const QString& title, const QString& text, bool information,
                      QDialogButtonBox::StandardButtons buttons, QDialogButtonBox::StandardButton defaultButton,
                      const QRect& available);
};

}  // namespace windowsystem
