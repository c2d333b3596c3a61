#pragma once

#include <QProgressBar>
#include <QTimer>

// A busy bar for work that may take a while: it shows only once the work has
// gone on for longer than a moment, so that the usual quick change does not
// make the window flicker. It has no end to show, only that work goes on.
class DelayedProgress : public QProgressBar {
  Q_OBJECT

 public:
  static constexpr int kDelayMilliseconds = 200;

  explicit DelayedProgress(QWidget* parent = nullptr);

  // Work begins (the bar shows after the delay) or ends (it goes at once).
  void setWaiting(bool waiting);

 private:
  QTimer m_delay;
};
