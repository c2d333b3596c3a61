#include "printjob.h"

#include "printednote.h"

#include <QMutex>
#include <QPrinter>

#include <system_error>
#include <thread>

namespace output {
namespace {

constexpr std::chrono::milliseconds kTimeLimit{10000};

std::chrono::milliseconds& timeLimitSetting() {
  static std::chrono::milliseconds limit = kTimeLimit;
  return limit;
}

// Held by a print's thread from the look-up to the server's answer. Qt's
// print support is then used by one thread at a time, and a print started
// after an abandoned one waits for it to come back, rather than asking a
// server that has not answered the last request.
//
// Never destroyed: a thread still waiting for the server may hold it while
// the program ends.
Q_CONSTINIT QBasicMutex printing;

}  // namespace

struct PrintJob::Shared {
  QMutex mutex;
  PrintJob* job = nullptr;  // null once the job no longer waits for the thread
};

PrintJob::PrintJob(const QString& title, const QString& content, const PageCredits& credits, QObject* parent)
    : QObject(parent),
      m_print{windowsystem::currentPrintTarget(), title, content, credits},
      m_shared(std::make_shared<Shared>()) {
  m_shared->job = this;
  m_limit.setSingleShot(true);
  m_limit.setInterval(timeLimit());
  connect(&m_limit, &QTimer::timeout, this, &PrintJob::giveUp);
}

PrintJob::~PrintJob() {
  const QMutexLocker locker(&m_shared->mutex);
  m_shared->job = nullptr;
}

void PrintJob::start() {
  if (std::exchange(m_started, true))
    return;
  m_limit.start();
  try {
    std::thread(&PrintJob::run, m_shared, m_print).detach();
  } catch (const std::system_error& error) {
    {
      const QMutexLocker locker(&m_shared->mutex);
      m_shared->job = nullptr;
    }
    m_limit.stop();
    const QString failure = QStringLiteral("Could not print: no thread to print on (%1).")
                                .arg(QString::fromLocal8Bit(error.code().message()));
    // Like every other answer, after start() has returned.
    QMetaObject::invokeMethod(this, [this, failure] { emit finished(failure); }, Qt::QueuedConnection);
  }
}

void PrintJob::run(const std::shared_ptr<Shared>& shared, const Print& print) {
  const auto abandoned = [&shared] {
    const QMutexLocker locker(&shared->mutex);
    return shared->job == nullptr;
  };
  const QMutexLocker one(&printing);
  if (abandoned())
    return;
  QString whyNot;
  const std::unique_ptr<QPrinter> printer = windowsystem::defaultPrinter(print.target, &whyNot);
  // The user has been told that the server does not answer; a page coming
  // out now would come behind their back.
  if (abandoned())
    return;
  const std::optional<QString> failure =
      printer ? printnotepage(*printer, print.title, print.content, print.credits) : std::optional(whyNot);

  const QMutexLocker locker(&shared->mutex);
  if (PrintJob* job = std::exchange(shared->job, nullptr)) {
    // Posted while the job cannot go (its destructor waits for the lock);
    // an answer still on its way when the job goes is dropped with it.
    QMetaObject::invokeMethod(job, [job, failure] { job->conclude(failure); }, Qt::QueuedConnection);
  }
}

void PrintJob::conclude(const std::optional<QString>& failure) {
  m_limit.stop();
  emit finished(failure);
}

void PrintJob::giveUp() {
  {
    const QMutexLocker locker(&m_shared->mutex);
    // The thread's answer is already on its way.
    if (!std::exchange(m_shared->job, nullptr))
      return;
  }
  emit finished(QString::fromLatin1(kNoAnswerMessage));
}

std::chrono::milliseconds PrintJob::timeLimit() { return timeLimitSetting(); }

void PrintJob::setTimeLimitForTesting(std::chrono::milliseconds limit) { timeLimitSetting() = limit; }

void PrintJob::resetTimeLimitForTesting() { timeLimitSetting() = kTimeLimit; }

}  // namespace output
