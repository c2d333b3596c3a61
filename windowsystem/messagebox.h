#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace windowsystem {

// Modal message boxes. Without a title of its own a box shows the program's
// title, "Jotterly".
//
// A box never grows past the screen: a text too tall for a plain message box
// is shown in a box of its own, where it scrolls and the buttons stay in view.
// The text is shown as plain text, exactly as given.
//
// A Yes/No box starts on its default answer, which Enter gives; Escape gives
// No. A Discard/Cancel box likewise, Cancel unless Discard is its default;
// Escape gives Cancel. An OK box answers OK, whichever way it is closed.
//
// A test can script them: while scripting is on, every box is recorded
// instead of shown and answered with the next queued answer (when nothing
// is queued, the answer Escape gives: OK, No or Cancel).
class MessageBox {
 public:
  enum class Buttons { Ok, YesNo, DiscardCancel };
  enum class Icon { None, Information };
  enum class Answer { Ok, Yes, No, Discard, Cancel };

  // defaultAnswer applies to Yes/No boxes, Yes or No, and Discard/Cancel
  // boxes, Discard or else Cancel; an OK box's default is OK.
  static Answer show(QWidget* parent, const QString& text, Buttons buttons = Buttons::Ok,
                     Icon icon = Icon::None, const QString& title = QString(),
                     Answer defaultAnswer = Answer::No);

  static QString programTitle();

  struct Shown {
    QString text;
    QString title;
    Buttons buttons;
    Icon icon;
    Answer defaultAnswer;  // Ok for an OK box
  };

  // Tests only.
  static void setScripted(bool scripted);
  static void queueAnswer(Answer answer);
  static QList<Shown> takeShown();
};

}  // namespace windowsystem
