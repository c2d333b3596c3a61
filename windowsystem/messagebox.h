#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace windowsystem {

// Modal message boxes. Without a title of its own a box shows the program's
// title, "Jotterly".
//
// A test can script them: while scripting is on, every box is recorded
// instead of shown and answered with the next queued answer (OK for an OK
// box, No for a Yes/No box when nothing is queued).
class MessageBox {
 public:
  enum class Buttons { Ok, YesNo };
  enum class Icon { None, Information };
  enum class Answer { Ok, Yes, No };

  static Answer show(QWidget* parent, const QString& text, Buttons buttons = Buttons::Ok,
                     Icon icon = Icon::None, const QString& title = QString());

  static QString programTitle();

  struct Shown {
    QString text;
    QString title;
    Buttons buttons;
    Icon icon;
  };

  // Tests only.
  static void setScripted(bool scripted);
  static void queueAnswer(Answer answer);
  static QList<Shown> takeShown();
};

}  // namespace windowsystem
