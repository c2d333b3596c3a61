/*
 * Gives a fixed time if a test has set one, otherwise the system's; one mutex in a shared static
 * guards both reading and setting.
 */
#include "clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace history {
namespace {

struct TestClock {
  QMutex mutex;
  std::optional<QDateTime> fixed;
};

TestClock& testClock() {
  static TestClock clock;
  return clock;
}

}  // namespace

QDateTime now() {
  TestClock& clock = testClock();
  const QMutexLocker lock(&clock.mutex);
  return clock.fixed ? *clock.fixed : QDateTime::currentDateTime();
}

void setNowForTests(std::optional<QDateTime> fixed) {
  TestClock& clock = testClock();
  const QMutexLocker lock(&clock.mutex);
  clock.fixed = std::move(fixed);
}

}  // namespace history
