#pragma once

#include "pagecredits.h"
#include "printer.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace output {

// The text shown when the print server takes no part in printing within the
// time limit.
inline constexpr char kNoAnswerMessage[] = "The print server does not answer.";

// One print of a note (printnotepage) on a thread of its own, so that the
// thread that starts it never waits for the print server: the printing
// system answers a server that takes requests and never replies only after
// two minutes and more, and then as if there were no printer.
//
// Everything that may wait for the server runs on that thread: the look-up
// of the printer, the painting, the hand-over in QPainter::end() and the
// check of the server's answer to it, which the printing system keeps per
// thread. finished() comes once, on the job's thread, at the latest when
// the time limit is over; a print that has not come back by then is
// abandoned: its thread prints nothing once it does come back, and never
// touches the job again, which may be gone by then.
class PrintJob : public QObject {
  Q_OBJECT

 public:
  // Takes the texts and where they go at once, on the calling thread.
  PrintJob(const QString& title, const QString& content, const PageCredits& credits,
           QObject* parent = nullptr);
  ~PrintJob() override;

  // Starts printing, at most once.
  void start();

  // Time limit of jobs created from now on: about ten seconds, well above
  // what a server that works takes, well below what the printing system
  // waits.
  static std::chrono::milliseconds timeLimit();
  // Tests only: a limit of their own until resetTimeLimitForTesting().
  static void setTimeLimitForTesting(std::chrono::milliseconds limit);
  static void resetTimeLimitForTesting();

 signals:
  // Nothing when the printer took the document, else the message for the
  // user: kNoPrinterMessage where there is no printer, kNoAnswerMessage
  // where the server did not answer in time, the printer's refusal.
  void finished(const std::optional<QString>& failure);

 private:
  // What the job and its thread share: the job while it still waits for
  // the thread.
  struct Shared;
  struct Print {
    windowsystem::PrintTarget target;
    QString title;
    QString content;
    PageCredits credits;
  };

  static void run(const std::shared_ptr<Shared>& shared, const Print& print);
  void conclude(const std::optional<QString>& failure);
  void giveUp();

  Print m_print;
  std::shared_ptr<Shared> m_shared;
  QTimer m_limit;
  bool m_started = false;
};

}  // namespace output
