#include "filelock.h"

#include "sysio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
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

int pollFor(int fd, int kind, std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    const int error = tryLock(fd, kind);
    if (error != EWOULDBLOCK)
      return error;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return EWOULDBLOCK;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(1));
  }
}

// A lock held by another is waited for in a blocking flock, which the kernel
// ends the moment the holder lets go, on a thread of its own: flock has no
// time limit, and only a signal could cut it short. A change that polled
// instead found the lock free about once a second beside a reader listing
// again and again, whose shared lock is free only between two listings. The
// thread locks through a second descriptor of the same open file
// description, so the lock it takes is this one's; given up at the
// deadline, it lets go of the lock as soon as it has it.
int waitFor(int fd, int kind, std::chrono::steady_clock::time_point deadline) {
  struct Waiting {
    std::mutex mutex;
    std::condition_variable told;
    bool done = false;
    bool givenUp = false;
    int error = 0;
  };
  const int twin = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (twin < 0)
    return pollFor(fd, kind, deadline);
  auto waiting = std::make_shared<Waiting>();
  std::thread([waiting, twin, kind] {
    const int error = sysio::lock(twin, kind) == 0 ? 0 : errno;
    std::lock_guard<std::mutex> guard(waiting->mutex);
    if (waiting->givenUp && error == 0)
      ::flock(twin, LOCK_UN);
    ::close(twin);  // the lock stays with the caller's descriptor
    waiting->done = true;
    waiting->error = error;
    waiting->told.notify_all();
  }).detach();
  std::unique_lock<std::mutex> guard(waiting->mutex);
  if (waiting->told.wait_until(guard, deadline, [&] { return waiting->done; }))
    return waiting->error;
  waiting->givenUp = true;
  return EWOULDBLOCK;
}

int lockBy(int fd, int kind, std::chrono::steady_clock::time_point deadline) {
  const int error = tryLock(fd, kind);
  if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
    return error;
  return waitFor(fd, kind, deadline);
}

}  // namespace

int tryLockExclusive(int fd) { return tryLock(fd, LOCK_EX); }

int lockExclusive(int fd, std::chrono::steady_clock::time_point deadline) { return lockBy(fd, LOCK_EX, deadline); }

int tryLockShared(int fd) { return tryLock(fd, LOCK_SH); }

int lockShared(int fd, std::chrono::steady_clock::time_point deadline) { return lockBy(fd, LOCK_SH, deadline); }

}  // namespace durable
