#include "messagebox.h"

#include <QMessageBox>
#include <QQueue>

namespace windowsystem {
namespace {

struct Script {
  bool on = false;
  QQueue<MessageBox::Answer> answers;
  QList<MessageBox::Shown> shown;
};

Script& script() {
  static Script instance;
  return instance;
}

}  // namespace

QString MessageBox::programTitle() { return QStringLiteral("Jotterly"); }

MessageBox::Answer MessageBox::show(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                                    const QString& title) {
  const QString caption = title.isEmpty() ? programTitle() : title;
  Script& scripted = script();
  if (scripted.on) {
    scripted.shown.append(Shown{text, caption, buttons, icon});
    if (!scripted.answers.isEmpty())
      return scripted.answers.dequeue();
    return buttons == Buttons::Ok ? Answer::Ok : Answer::No;
  }

  QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon, caption,
                  text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  if (buttons == Buttons::Ok) {
    box.setStandardButtons(QMessageBox::Ok);
  } else {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
  }
  const int pressed = box.exec();
  if (buttons == Buttons::Ok)
    return Answer::Ok;
  return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void MessageBox::setScripted(bool scripted) {
  script().on = scripted;
  script().answers.clear();
  script().shown.clear();
}

void MessageBox::queueAnswer(Answer answer) { script().answers.enqueue(answer); }

QList<MessageBox::Shown> MessageBox::takeShown() { return std::exchange(script().shown, {}); }

}  // namespace windowsystem
