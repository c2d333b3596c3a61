#include "afterfirstpaint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Follows the window from its first show to its first expose. The native
// window exists once the widget gets its show event, before it is mapped;
// the expose event that follows the mapping is the one on which the widget
// window paints what is exposed, before handling returns.
class FirstPaintWatch : public QObject {
 public:
  FirstPaintWatch(QWidget* window, std::function<void()> work)
      : QObject(window), m_window(window), m_work(std::move(work)) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_window && event->type() == QEvent::Show) {
      if (QWindow* handle = m_window->windowHandle()) {
        m_window->removeEventFilter(this);
        handle->installEventFilter(this);
      }
    } else if (event->type() == QEvent::Expose && watched != m_window &&
               static_cast<QWindow*>(watched)->isExposed()) {
      watched->removeEventFilter(this);
      // Queued, so it runs once the expose event, and with it the painting,
      // has been handled.
      QTimer::singleShot(0, m_window, std::move(m_work));
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QWidget> m_window;
  std::function<void()> m_work;
};

}  // namespace

void runAfterFirstPaint(QWidget* window, std::function<void()> work) { new FirstPaintWatch(window, std::move(work)); }
