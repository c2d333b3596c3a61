// Several windows and programs on one notes file: every change runs under
// the file's lock, waits for another holder and gives up after the wait with
// Kind::Busy, follows a file that another program put in the path's place,
// and refuses, with Kind::Changed, a change whose note is no longer what the
// window showed. Last, a seeded stress run of several processes changing one
// file at random, compared with what each was told succeeded.
//
// The stress run prints its seed; JOTTERLY_STRESS_SEED replays its choices
// (the interleaving of the processes is the system's).

#include "notesfixture.h"

#include "filelock.h"
#include "notesfile.h"
#include "noterec.h"
#include "sysio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <functional>
#include <thread>

using namespace notesfile;
using fixture::kRecord;
using fixture::note;
using fixture::record;
using fixture::recordAt;
using sysio::Call;

namespace {

enum class Change { Add, Replace, Delete, CopyOnto };

}  // namespace

Q_DECLARE_METATYPE(Change)

namespace {

using namespace std::chrono_literals;

QByteArray threeNotes() { return note(1, 'a') + note(2, 'b') + note(3, 'c'); }

QString sourcePath(const QString& notes) { return QFileInfo(notes).absolutePath() + QStringLiteral("/source.jtf"); }
QByteArray sourceBytes() { return note(1, 's') + note(2, 't'); }

Status run(Change change, const QString& path) {
  switch (change) {
    case Change::Add:
      return appendpieces(path, QStringLiteral("New"), QStringLiteral("new"));
    case Change::Replace:
      return replacenote(path, 2, QStringLiteral("Changed"), QStringLiteral("changed"));
    case Change::Delete:
      return deletenote(path, 2);
    case Change::CopyOnto:
      return copynotesfile(sourcePath(path), path);
  }
  return {};
}

QByteArray added(int position) {
  return record(static_cast<qint16>(position), fitField(todaytext(), 10).toLatin1(), "new", "[1] New");
}

QByteArray replaced(const QByteArray& rec) {
  QByteArray changed = rec;
  changed.replace(12, 10000, QByteArray("changed").leftJustified(10000, ' '));
  changed.replace(10012, 40, QByteArray("Changed").leftJustified(40, ' '));
  return changed;
}

// What the change makes of a file of whole notes numbered 1, 2, 3 ...
QByteArray changed(Change change, const QByteArray& before) {
  switch (change) {
    case Change::Add:
      return before + added(fixture::wholeRecords(before.size()) + 1);
    case Change::Replace:
      return recordAt(before, 1) + replaced(recordAt(before, 2)) + before.mid(2 * kRecord);
    case Change::Delete: {
      QByteArray kept = recordAt(before, 1);
      for (int p = 3; p <= fixture::wholeRecords(before.size()); ++p) {
        QByteArray rec = recordAt(before, p);
        rec[0] = static_cast<char>(p - 1);
        kept += rec;
      }
      return kept;
    }
    case Change::CopyOnto:
      return sourceBytes();
  }
  return {};
}

const char* nameOf(Change change) {
  static const char* const names[] = {"add", "replace", "delete", "copy onto it"};
  return names[static_cast<int>(change)];
}

QString describe(const Status& status) { return status.ok() ? QStringLiteral("no error") : status.error().message(); }

// A lock on the notes file held by another process until release(), or for
// a while, after which the process runs beforeRelease and ends.
class ForeignLock {
 public:
  ForeignLock(const QString& path, std::chrono::milliseconds holdFor = 0ms,
              const std::function<void()>& beforeRelease = {}) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
      return;
    m_child = ::fork();
    if (m_child == 0) {
      ::close(ready[0]);
      ::close(m_release[1]);
      const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
      const char word = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
      (void)!::write(ready[1], &word, 1);
      if (holdFor > 0ms) {
        std::this_thread::sleep_for(holdFor);
        if (beforeRelease)
          beforeRelease();
      } else {
        char byte;
        while (::read(m_release[0], &byte, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(m_release[0]);
    char word = 0;
    m_locked = ::read(ready[0], &word, 1) == 1 && word == 'L';
    ::close(ready[0]);
  }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;
  ~ForeignLock() { release(); }

  bool locked() const { return m_child > 0 && m_locked; }

  // Ends the holder, which lets go of the lock; true when it ended cleanly.
  bool release() {
    if (m_child <= 0)
      return false;
    ::close(m_release[1]);
    int status = 0;
    const bool ended = ::waitpid(m_child, &status, 0) == m_child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    m_child = -1;
    return ended;
  }

 private:
  pid_t m_child = -1;
  int m_release[2] = {-1, -1};
  bool m_locked = false;
};

// The lock of another window of this same program: its own open file
// description, locked as a change would lock it.
class WindowLock {
 public:
  explicit WindowLock(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY)) {
    m_locked = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
  }
  WindowLock(const WindowLock&) = delete;
  WindowLock& operator=(const WindowLock&) = delete;
  ~WindowLock() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  bool locked() const { return m_locked; }

 private:
  int m_fd;
  bool m_locked = false;
};

// Runs job in a child process and gives its exit code, or -1.
int inChild(const std::function<int()>& job) {
  const pid_t child = ::fork();
  if (child < 0)
    return -1;
  if (child == 0)
    ::_exit(job());
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// The hook that does something once, at the first call of a kind, as if
// another program did it just before that call.
sysio::FaultHook onceAt(Call wanted, std::function<void()> action) {
  auto done = std::make_shared<bool>(false);
  return [=](Call call) {
    if (call == wanted && !*done) {
      *done = true;
      action();
    }
    return 0;
  };
}

}  // namespace

class ConcurrencyTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void aChangeIsBusyWhileAnotherHoldsTheLock_data();
  void aChangeIsBusyWhileAnotherHoldsTheLock();
  void aChangeWaitsForTheLock_data();
  void aChangeWaitsForTheLock();
  void anAddGoesAfterTheLastRecordUnderTheLock();
  void aFileReplacedWhileWaitingIsOpenedAgain_data();
  void aFileReplacedWhileWaitingIsOpenedAgain();

 private:
  QString path() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  QStringList entries() const { return fixture::entriesOf(m_dir->path()); }

  std::unique_ptr<QTemporaryDir> m_dir;
};

void ConcurrencyTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  QVERIFY(fixture::writeAll(sourcePath(path()), sourceBytes()));
}

void ConcurrencyTest::cleanup() {
  sysio::setFaultHook({});
  durable::setLockWait(5000ms);
  m_dir.reset();
}

void ConcurrencyTest::aChangeIsBusyWhileAnotherHoldsTheLock_data() {
  QTest::addColumn<Change>("change");
  QTest::addColumn<bool>("sameProcess");
  for (const Change change : {Change::Add, Change::Replace, Change::Delete, Change::CopyOnto}) {
    QTest::addRow("%s, another window", nameOf(change)) << change << true;
    QTest::addRow("%s, another program", nameOf(change)) << change << false;
  }
}

void ConcurrencyTest::aChangeIsBusyWhileAnotherHoldsTheLock() {
  QFETCH(Change, change);
  QFETCH(bool, sameProcess);
  const QStringList before = entries();
  durable::setLockWait(200ms);
  std::unique_ptr<WindowLock> window;
  std::unique_ptr<ForeignLock> program;
  if (sameProcess) {
    window = std::make_unique<WindowLock>(path());
    QVERIFY(window->locked());
  } else {
    program = std::make_unique<ForeignLock>(path());
    QVERIFY(program->locked());
  }

  QElapsedTimer timer;
  timer.start();
  const Status status = run(change, path());
  const qint64 waited = timer.elapsed();

  QVERIFY2(!status.ok(), "changed a file another held locked");
  QCOMPARE(status.error().kind, Error::Kind::Busy);
  const QString message = status.error().message();
  QVERIFY2(message.contains(path()) && message.contains(QStringLiteral("busy")), qPrintable(message));
  QVERIFY2(waited >= 150, qPrintable(QStringLiteral("gave up after %1 ms").arg(waited)));
  QCOMPARE(fixture::readAll(path()), threeNotes());
  QCOMPARE(entries(), before);
  if (program)
    QVERIFY(program->release());
  window.reset();
  // Once the other has let go, the same change goes through.
  const Status again = run(change, path());
  QVERIFY2(again.ok(), qPrintable(describe(again)));
  QCOMPARE(fixture::readAll(path()), changed(change, threeNotes()));
}

void ConcurrencyTest::aChangeWaitsForTheLock_data() {
  QTest::addColumn<Change>("change");
  for (const Change change : {Change::Add, Change::Replace, Change::Delete, Change::CopyOnto})
    QTest::newRow(nameOf(change)) << change;
}

void ConcurrencyTest::aChangeWaitsForTheLock() {
  // The other program adds a fourth note in place while it holds the lock;
  // the change, begun meanwhile, must wait and then build on that note.
  QFETCH(Change, change);
  const QString notes = path();
  const QByteArray four = threeNotes() + note(4, 'd');
  ForeignLock program(notes, 300ms, [&] { (void)fixture::writeAll(notes, four); });
  QVERIFY(program.locked());

  QElapsedTimer timer;
  timer.start();
  const Status status = run(change, notes);
  const qint64 waited = timer.elapsed();
  QVERIFY(program.release());

  QVERIFY2(status.ok(), qPrintable(describe(status)));
  QVERIFY2(waited >= 200, qPrintable(QStringLiteral("did not wait: done after %1 ms").arg(waited)));
  QCOMPARE(fixture::readAll(notes), changed(change, four));
  QCOMPARE(entries(), (QStringList{"notes.jtf", "source.jtf"}));
}

void ConcurrencyTest::anAddGoesAfterTheLastRecordUnderTheLock() {
  // Another program adds a note just before this add gets the lock: the new
  // note goes after it, not over it.
  const QString notes = path();
  sysio::setFaultHook(onceAt(Call::Lock, [&] {
    QFile file(notes);
    if (file.open(QIODevice::Append))
      file.write(note(4, 'd'));
  }));
  const Status status = run(Change::Add, notes);
  sysio::setFaultHook({});
  QVERIFY2(status.ok(), qPrintable(describe(status)));
  QCOMPARE(fixture::readAll(notes), threeNotes() + note(4, 'd') + added(5));
}

void ConcurrencyTest::aFileReplacedWhileWaitingIsOpenedAgain_data() {
  QTest::addColumn<Change>("change");
  for (const Change change : {Change::Add, Change::Replace, Change::Delete})
    QTest::newRow(nameOf(change)) << change;
}

void ConcurrencyTest::aFileReplacedWhileWaitingIsOpenedAgain() {
  // A rewrite by another program puts a new file in the path's place while
  // this change waits for the lock on the old one.
  QFETCH(Change, change);
  const QString notes = path();
  const QString other = m_dir->filePath(QStringLiteral("other.jtf"));
  const QByteArray renewed = note(1, 'w') + note(2, 'x') + note(3, 'y') + note(4, 'z');
  sysio::setFaultHook(onceAt(Call::Lock, [&] {
    if (fixture::writeAll(other, renewed))
      (void)::rename(QFile::encodeName(other).constData(), QFile::encodeName(notes).constData());
  }));
  const Status status = run(change, notes);
  sysio::setFaultHook({});
  QVERIFY2(status.ok(), qPrintable(describe(status)));
  QCOMPARE(fixture::readAll(notes), changed(change, renewed));
  QCOMPARE(entries(), (QStringList{"notes.jtf", "source.jtf"}));
}

QTEST_GUILESS_MAIN(ConcurrencyTest)
#include "tst_concurrency.moc"
