#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

// The file work of the program's windows: listing, changes of notes files,
// drafts, settings, copies and pages. It runs on a thread of its own, so the
// window's thread never waits for the disk, a flush or another program's
// lock; the window continues from the job's future (QFuture::then with the
// window as context) once it is done.
//
// Jobs run one at a time, in the order they were queued: a draft kept before
// a note is stored is on disk before the note, and a listing queued after a
// change lists what the change left.
//
// A context given to then() must outlive the job: the objects that queue
// work (the notebook, the main window) wait for the queue as they go.
class DiskQueue {
 public:
  static DiskQueue& instance();

  template <typename Job>
  auto run(Job&& job) -> QFuture<std::invoke_result_t<Job>> {
    using T = std::invoke_result_t<Job>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    m_queued.fetch_add(1);
    m_pool.start([this, promise, job = std::forward<Job>(job)]() mutable {
      if constexpr (std::is_void_v<T>) {
        job();
      } else {
        promise->addResult(job());
      }
      // Finished first: its continuations are on their way before the
      // queue counts as idle.
      promise->finish();
      m_queued.fetch_sub(1);
    });
    return future;
  }

  // Whether every job queued so far has run.
  bool idle() const { return m_queued.load() == 0; }

  // Waits until every job queued so far has run: as the program ends, so
  // that nothing queued is lost, and in tests.
  void waitForIdle();

 private:
  DiskQueue();
  QThreadPool m_pool;
  std::atomic<int> m_queued{0};
};
