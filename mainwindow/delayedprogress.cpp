/*
 * A single-shot timer shows the bar late; ending the work cancels both.
 */
#include "delayedprogress.h"

DelayedProgress::DelayedProgress(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 0);
  setTextVisible(false);
  setAccessibleName(QStringLiteral("Working"));
  hide();
  m_delay.setSingleShot(true);
  m_delay.setTimerType(Qt::PreciseTimer);  // a coarse one may fire 5 % early
  m_delay.setInterval(kDelayMilliseconds);
  connect(&m_delay, &QTimer::timeout, this, &QWidget::show);
}

void DelayedProgress::setWaiting(bool waiting) {
  if (!waiting) {
    // Without this, work ending within 200 ms would still bring up the bar.
    m_delay.stop();
    hide();
  } else if (!m_delay.isActive() && isHidden()) {
    // Repeated calls with true do not restart a running delay.
    m_delay.start();
  }
}
