#include "messagebox.h"

#include "scrollingmessagebox.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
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

// A box's buttons: the answer each gives, its standard button (QMessageBox
// and QDialogButtonBox share their values) and, where the desktop's own
// caption would say something else (GNOME's Discard reads "Close without
// Saving"), its caption. The last is the one Escape gives.
struct Choice {
  MessageBox::Answer answer;
  int button;
  const char* caption;
};

QList<Choice> choicesOf(MessageBox::Buttons buttons) {
  switch (buttons) {
    case MessageBox::Buttons::YesNo:
      return {{MessageBox::Answer::Yes, QMessageBox::Yes, nullptr}, {MessageBox::Answer::No, QMessageBox::No, nullptr}};
    case MessageBox::Buttons::DiscardCancel:
      return {{MessageBox::Answer::Discard, QMessageBox::Discard, "&Discard"},
              {MessageBox::Answer::Cancel, QMessageBox::Cancel, "&Cancel"}};
    case MessageBox::Buttons::Ok:
      break;
  }
  return {{MessageBox::Answer::Ok, QMessageBox::Ok, nullptr}};
}

// The default answer a box starts on: the one asked for where the box has
// it, else the one Escape gives.
MessageBox::Answer initialOf(const QList<Choice>& choices, MessageBox::Answer wanted) {
  for (const Choice& choice : choices)
    if (choice.answer == wanted)
      return wanted;
  return choices.last().answer;
}

MessageBox::Answer answerOf(const QList<Choice>& choices, int pressed) {
  for (const Choice& choice : choices)
    if (choice.button == pressed)
      return choice.answer;
  return choices.last().answer;  // closed with Escape or the window's close button
}

}  // namespace

QString MessageBox::programTitle() { return QStringLiteral("Jotterly"); }

MessageBox::Answer MessageBox::show(QWidget* parent, const QString& text, Buttons buttons, Icon icon,
                                    const QString& title, Answer defaultAnswer) {
  const QString caption = title.isEmpty() ? programTitle() : title;
  const QList<Choice> choices = choicesOf(buttons);
  const Answer initial = initialOf(choices, defaultAnswer);
  Script& scripted = script();
  if (scripted.on) {
    scripted.shown.append(Shown{text, caption, buttons, icon, initial});
    if (!scripted.answers.isEmpty())
      return scripted.answers.dequeue();
    return choices.last().answer;
  }

  int pressed = 0;
  const QRect available = screenFor(parent)->availableGeometry();
  if (fitsAPlainMessageBox(text, available)) {
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon, caption, text,
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    for (const Choice& choice : choices) {
      QPushButton* button = box.addButton(static_cast<QMessageBox::StandardButton>(choice.button));
      if (choice.caption)
        button->setText(QString::fromLatin1(choice.caption));
      if (choice.answer == initial)
        box.setDefaultButton(button);
    }
    pressed = box.exec();
  } else {
    QDialogButtonBox::StandardButtons standard;
    QDialogButtonBox::StandardButton initialButton = QDialogButtonBox::NoButton;
    for (const Choice& choice : choices) {
      standard |= static_cast<QDialogButtonBox::StandardButton>(choice.button);
      if (choice.answer == initial)
        initialButton = static_cast<QDialogButtonBox::StandardButton>(choice.button);
    }
    ScrollingMessageBox box(parent, caption, text, icon == Icon::Information, standard, initialButton, available);
    if (auto* row = box.findChild<QDialogButtonBox*>())
      for (const Choice& choice : choices)
        if (choice.caption)
          row->button(static_cast<QDialogButtonBox::StandardButton>(choice.button))
              ->setText(QString::fromLatin1(choice.caption));
    pressed = box.exec();
  }
  return answerOf(choices, pressed);
}

void MessageBox::setScripted(bool scripted) {
  script().on = scripted;
  script().answers.clear();
  script().shown.clear();
}

void MessageBox::queueAnswer(Answer answer) { script().answers.enqueue(answer); }

QList<MessageBox::Shown> MessageBox::takeShown() { return std::exchange(script().shown, {}); }

}  // namespace windowsystem
