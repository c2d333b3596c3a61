#include "picturebutton.h"

#include <QKeyEvent>

namespace windowsystem {

PictureButton::PictureButton(QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setFocusPolicy(Qt::StrongFocus);
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    QToolButton::keyPressEvent(event);
    return;
  }
  // A held key repeats; one press of a Save button should save once.
  if (!event->isAutoRepeat())
    click();
  event->accept();
}

}  // namespace windowsystem
