#include "messagebox.h"

#include "scrollingmessagebox.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMessageBox>
#include <QQueue>
#include <QScreen>
#include <QWidget>

#include <algorithm>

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

// The screen a box will come up on: its parent's, or else the one under the
// mouse, as QDialog places it.
QScreen* screenFor(QWidget* parent) {
  if (parent)
    return parent->screen();
  if (QScreen* underMouse = QGuiApplication::screenAt(QCursor::pos()))
    return underMouse;
  return QGuiApplication::primaryScreen();
}

// QMessageBox wraps its text at about half the screen's width (at most 500
// pixels, less its icon and margins) and grows as tall as the text, however
// tall. The text is measured narrower than that, so the estimate errs on the
// tall side, and a text may take at most half the screen's height, which
// leaves room for the buttons and the window frame. A word too long for the
// line widens QMessageBox up to the whole screen's width, and its frame then
// past it: such a text is not for a plain box either.
bool fitsAPlainMessageBox(const QString& text, const QRect& available) {
  const QFontMetrics metrics(QApplication::font("QMessageBoxLabel"));
  const int width = std::max(100, std::min(available.width() / 2, 500) - 120);
  const QRect area(0, 0, width, 1 << 24);
  const QRect needed = metrics.boundingRect(area, Qt::TextWordWrap, text);
  constexpr int kIconAndMargins = 150;
  return needed.width() + kIconAndMargins <= available.width() && needed.height() <= available.height() / 2;
}

}  // namespace

QString MessageBox::programTitle() { return QStringLiteral("Jotterly"); }

MessageBox::Answer MessageBox::show(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                                    const QString& title, Answer defaultAnswer) {
  const QString caption = title.isEmpty() ? programTitle() : title;
  const bool yesNo = buttons == Buttons::YesNo;
  const Answer initial = !yesNo ? Answer::Ok : (defaultAnswer == Answer::Yes ? Answer::Yes : Answer::No);
  Script& scripted = script();
  if (scripted.on) {
    scripted.shown.append(Shown{text, caption, buttons, icon, initial});
    if (!scripted.answers.isEmpty())
      return scripted.answers.dequeue();
    return yesNo ? Answer::No : Answer::Ok;
  }

  int pressed = 0;
  const QRect available = screenFor(parent)->availableGeometry();
  if (fitsAPlainMessageBox(text, available)) {
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon, caption, text,
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(!yesNo ? QMessageBox::Ok : initial == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    pressed = box.exec();
  } else {
    const auto standard = [](Answer answer) {
      return answer == Answer::Yes ? QDialogButtonBox::Yes
                                   : answer == Answer::No ? QDialogButtonBox::No : QDialogButtonBox::Ok;
    };
    ScrollingMessageBox box(parent, caption, text, icon == Icon::Information,
                            yesNo ? QDialogButtonBox::Yes | QDialogButtonBox::No : QDialogButtonBox::Ok,
                            standard(initial), available);
    pressed = box.exec();
  }
  if (!yesNo)
    return Answer::Ok;
  // QMessageBox and QDialogButtonBox share the standard buttons' values.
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
