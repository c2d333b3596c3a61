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

int tryLockExclusive(int fd) { return sysio::lock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

int lockExclusive(int fd, std::chrono::steady_clock::time_point deadline) {
  // flock has no time limit of its own, and a blocking flock could only be
  // cut short by a signal; polling with a growing pause costs a holder that
  // lets go at most a few milliseconds.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const int error = tryLockExclusive(fd);
    if (error != EWOULDBLOCK)
      return error;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return EWOULDBLOCK;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace durable
