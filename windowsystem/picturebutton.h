#pragma once

#include <QToolButton>

class QKeyEvent;

namespace windowsystem {

// A push button with a picture and its caption under it. Unlike a plain
// QToolButton, which reacts only to Space, it is pressed by Enter or Return
// too while it has the keyboard focus, as push buttons are on the desktop,
// and it takes the focus by Tab and by click.
//
// Enter and Return click it at once (clicked() comes before the key press
// returns); holding the key down clicks it once.
class PictureButton : public QToolButton {
  Q_OBJECT

 public:
  explicit PictureButton(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace windowsystem
