#pragma once

#include <QObject>
#include <QStringList>

class QStatusBar;

namespace spelling {

class Speller;

// Names the speller's problems (a dictionary that could not be loaded, a
// personal dictionary that could not be read or written) on the window's
// status bar, after what the bar already says, once each. While the bar is
// hidden (no file in use) or says nothing yet they wait until it shows and
// the window has said its text.
class ProblemNotice : public QObject {
  Q_OBJECT

 public:
  ProblemNotice(QStatusBar* bar, Speller& speller);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void add(const QString& problem);
  void showWaiting();

  QStatusBar* m_bar;
  QStringList m_waiting;
};

}  // namespace spelling
