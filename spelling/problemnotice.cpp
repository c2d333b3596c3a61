#include "problemnotice.h"

#include "speller.h"

#include <QEvent>
#include <QStatusBar>
#include <QTimer>

namespace spelling {

ProblemNotice::ProblemNotice(QStatusBar* bar, Speller& speller) : QObject(bar), m_bar(bar) {
  connect(&speller, &Speller::problem, this, &ProblemNotice::add);
  // The window says what it says once its file is listed, on the disk
  // queue, which may end after the speller has told its problems: they
  // follow the window's first text.
  connect(bar, &QStatusBar::messageChanged, this, [this](const QString& text) {
    if (!text.isEmpty() && !m_waiting.isEmpty())
      QTimer::singleShot(0, this, &ProblemNotice::showWaiting);
  });
  bar->installEventFilter(this);
}

void ProblemNotice::add(const QString& problem) {
  m_waiting.append(problem);
  showWaiting();
}

bool ProblemNotice::eventFilter(QObject* watched, QEvent* event) {
  // The window sets the bar's own text right after showing it: the
  // problems follow that.
  if (watched == m_bar && event->type() == QEvent::Show && !m_waiting.isEmpty())
    QTimer::singleShot(0, this, &ProblemNotice::showWaiting);
  return false;
}

void ProblemNotice::showWaiting() {
  if (m_waiting.isEmpty() || !m_bar->isVisible())
    return;
  QString text = m_bar->currentMessage();
  if (text.isEmpty())
    return;  // the window has not said anything yet
  for (const QString& problem : m_waiting)
    text += QStringLiteral("   ") + problem;
  m_waiting.clear();
  m_bar->showMessage(text);
}

}  // namespace spelling
