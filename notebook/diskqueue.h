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
// lock; the window goes on from the job's outcome, on its own thread, once
// the job is done.
//
// Jobs run one at a time, in the order they were queued: a draft kept before
// a note is stored is on disk before the note, and a listing queued after a
// change lists what the change left.
//
// A context must outlive the job: the objects that queue work (the notebook,
// the main window) wait for the queue as they go.
class DiskQueue {
 public:
  static DiskQueue& instance();

  // Runs job; its future tells its outcome. A continuation goes to the
  // overload below rather than onto this future afterwards, so that it is
  // never attached while the job ends on the queue's thread.
  template <typename Job>
  auto run(Job&& job) -> QFuture<std::invoke_result_t<Job>> {
    auto [future, start] = prepare(std::forward<Job>(job));
    start();
    return future;
  }

  // Runs job, then then(outcome) on context's thread (a QFuture::then
  // continuation, attached before the job can finish). An outcome of a type
  // that can only be moved is taken out of its future, which Qt 6.4 then
  // counts as unfinished, and the job's end was seen to run the
  // continuation a second time: give such an outcome by a shared pointer.
  template <typename Job, typename Then>
  auto run(Job&& job, QObject* context, Then&& then) {
    auto [future, start] = prepare(std::forward<Job>(job));
    auto continued = future.then(context, std::forward<Then>(then));
    start();
    return continued;
  }

  // Whether every job queued so far has run.
  bool idle() const { return m_queued.load() == 0; }

  // Waits until every job queued so far has run: as the program ends, so
  // that nothing queued is lost, and in tests.
  void waitForIdle();

 private:
  DiskQueue();

  // The job's future, and what puts the job on the queue.
  template <typename Job>
  auto prepare(Job&& job) {
    using T = std::invoke_result_t<Job>;
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    auto start = [this, promise, job = std::forward<Job>(job)]() mutable {
      m_queued.fetch_add(1);
      m_pool.start([this, promise, job = std::move(job)]() mutable {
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
    };
    return std::pair(future, std::move(start));
  }

  QThreadPool m_pool;
  std::atomic<int> m_queued{0};
};
