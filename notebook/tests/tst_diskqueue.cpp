// The queue of file work: jobs run off the caller's thread, one at a time in
// the order queued, and their outcome comes back to the caller's thread.

#include "diskqueue.h"

#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

class DiskQueueTest : public QObject {
  Q_OBJECT

 private slots:
  void runsInOrderOffTheCallersThread() {
    std::mutex guard;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> onCaller{false};
    QThread* const caller = QThread::currentThread();
    QList<QFuture<int>> futures;
    for (int i = 0; i < 20; ++i) {
      futures << DiskQueue::instance().run([&, i] {
        if (running.fetch_add(1) != 0)
          overlapped = true;
        if (QThread::currentThread() == caller)
          onCaller = true;
        QThread::usleep(i % 3 == 0 ? 2000 : 0);  // a slow job must not be overtaken
        {
          const std::lock_guard<std::mutex> lock(guard);
          order.push_back(i);
        }
        running.fetch_sub(1);
        return i * 2;
      });
    }
    DiskQueue::instance().waitForIdle();
    std::vector<int> wanted(20);
    for (int i = 0; i < 20; ++i)
      wanted[i] = i;
    QCOMPARE(order, wanted);
    QVERIFY(!overlapped);
    QVERIFY(!onCaller);
    for (int i = 0; i < 20; ++i)
      QCOMPARE(futures[i].result(), i * 2);
  }

  void outcomeComesBackOnTheCallersThread() {
    QObject context;
    QThread* seenOn = nullptr;
    int seen = 0;
    DiskQueue::instance().run([] { return 7; }, &context, [&](int value) {
      seenOn = QThread::currentThread();
      seen = value;
    });
    QTRY_COMPARE(seen, 7);
    QCOMPARE(seenOn, QThread::currentThread());
  }

  // Jobs that end at once, each continued on this thread: every outcome
  // comes back exactly once, however the job's end and the continuation
  // meet.
  void eachOutcomeComesBackOnce() {
    QObject context;
    constexpr int kJobs = 3000;
    std::vector<int> seen(kJobs, 0);
    for (int i = 0; i < kJobs; ++i)
      DiskQueue::instance().run([i] { return i; }, &context, [&seen](int value) { ++seen[std::size_t(value)]; });
    DiskQueue::instance().waitForIdle();
    QTRY_VERIFY(std::all_of(seen.begin(), seen.end(), [](int count) { return count >= 1; }));
    QTest::qWait(50);
    QVERIFY(std::all_of(seen.begin(), seen.end(), [](int count) { return count == 1; }));
  }
};

QTEST_GUILESS_MAIN(DiskQueueTest)
#include "tst_diskqueue.moc"
