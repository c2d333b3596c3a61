#include "filelock.h"

#include "sysio.h"

#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace durable {
namespace {

std::atomic<long long>& waitMilliseconds() {
  static std::atomic<long long> wait{5000};
  return wait;
}

}  // namespace

std::chrono::milliseconds lockWait() { return std::chrono::milliseconds(waitMilliseconds().load()); }

void setLockWait(std::chrono::milliseconds wait) { waitMilliseconds().store(wait.count()); }

namespace {

int tryLock(int fd, int kind) { return sysio::lock(fd, kind | LOCK_NB) == 0 ? 0 : errno; }

int lockBy(int fd, int kind, std::chrono::steady_clock::time_point deadline) {
  // flock has no time limit of its own, and a blocking flock could only be
  // cut short by a signal; polling with a growing pause costs a holder that
  // lets go at most a few milliseconds.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const int error = tryLock(fd, kind);
    if (error != EWOULDBLOCK)
      return error;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return EWOULDBLOCK;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace

int tryLockExclusive(int fd) { return tryLock(fd, LOCK_EX); }

int lockExclusive(int fd, std::chrono::steady_clock::time_point deadline) { return lockBy(fd, LOCK_EX, deadline); }

int tryLockShared(int fd) { return tryLock(fd, LOCK_SH); }

int lockShared(int fd, std::chrono::steady_clock::time_point deadline) { return lockBy(fd, LOCK_SH, deadline); }

}  // namespace durable
