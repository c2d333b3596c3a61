// Daily copies: the first change of a day keeps the file as it was before
// it, whatever changes it while the copy is made; old copies go by the
// rotation; a copy that cannot be made never stops a change; and where the
// file system clones files, the copy is a clone.

#include "notesfixture.h"

#include "clock.h"
#include "copyjob.h"
#include "dailycopies.h"
#include "deletion.h"
#include "notesfile.h"
#include "sysio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <cerrno>

using history::CopyJob;
using history::DailyCopies;
using fixture::kRecord;
using fixture::note;
using fixture::Unmount;

namespace {

// Wednesday 8 May 2024, mid-morning.
const QDateTime kFirstDay(QDate(2024, 5, 8), QTime(10, 0));

// A file of count notes, tagged by their position.
QByteArray notesOf(int count, char tag = 'a') {
  // The letter runs through 20 values: with tag 'a', note 1 gets 'b', note 19 't' and note 20 'a'
  // again. Neighbours thus differ in text, and a record copied to the wrong place shows.
  QByteArray bytes;
  for (int i = 1; i <= count; ++i)
    bytes += note(static_cast<qint16>(i), static_cast<char>(tag + i % 20));
  return bytes;
}

// Writes bytes into the file in place, as an in-place change does.
bool writeInPlace(const QString& path, qint64 offset, const QByteArray& bytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
  const bool written = fd >= 0 && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset) == bytes.size();
  if (fd >= 0)
    ::close(fd);
  return written;
}

// Hidden files are listed too, since the scratch files of unfinished copies begin with a dot. A
// folder that does not exist gives an empty list, just as an empty one does.
QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Holds the copy's own thread before a block until let go.
class Gate {
 public:
  // The hook is one for the whole program, so there can be one gate at a time. The copy's thread
  // calls it with the number of the block it comes to.
  explicit Gate(qint64 heldBlock) {
    CopyJob::setBlockHookForTests([this, heldBlock](qint64 block) {
      if (block == heldBlock)
        m_open.acquire();
    });
  }
  ~Gate() {
    // Let go first: a thread still waiting in acquire() would otherwise not come back, and
    // waitForCopies() in cleanup() would wait for it without end.
    open();
    CopyJob::setBlockHookForTests({});
  }
  void open() {
    if (!m_opened.exchange(true))
      m_open.release(1000);  // every copy held
  }

 private:
  QSemaphore m_open;
  std::atomic<bool> m_opened{false};
};

}  // namespace

// Qt Test runs init() and cleanup() around each test, and around each row of a test that has a
// namesake ending in _data.
class DailyCopiesTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void theFirstChangeOfADayMakesACopy_data();
  void theFirstChangeOfADayMakesACopy();
  void theEighthDayRemovesTheOldestDailyCopy();
  void aChangeDuringTheCopyLeavesItAsItWas_data();
  void aChangeDuringTheCopyLeavesItAsItWas();
  void theNotesFilesOwnChangesMakeTheCopyUnderTheirLock_data();
  void theNotesFilesOwnChangesMakeTheCopyUnderTheirLock();
  void anotherProgramsChangeStartsTheCopyAgain();
  void aCopyUnderWayAtMidnightGoesOnBesideTheNextDays();
  void noCopyWhereTheDiskWouldBeNearlyFull();
  void aCopyThatFailsIsToldAndLeavesNothing();
  void aCopyCutShortLeavesNothing();
  void aCloneWhereTheFileSystemHasThem_data();
  void aCloneWhereTheFileSystemHasThem();

 private:
  QString notes() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  QString folder() const { return *DailyCopies::folderFor(notes()); }
  // In a date format d, M and y have a meaning, while the slash and the ending pass through
  // unchanged: 8 May 2024 gives /2024-05-08.jtf.
  QString copyOf(QDate day) const { return folder() + day.toString(QStringLiteral("/yyyy-MM-dd.jtf")); }
  // One change of the note at position, with the copy before it.
  void changeNote(int position, const QByteArray& record);

  std::unique_ptr<QTemporaryDir> m_dir;
};

void DailyCopiesTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("state"))));
  history::setNowForTests(kFirstDay);
  // instance() lives as long as the program, and the tests start on the same date, so what it
  // knows of that day's copy from an earlier test has to go.
  DailyCopies::instance().forgetForTests();
}

void DailyCopiesTest::cleanup() {
  // Waits first, while the files, the hook and the set clock are still there for the copy's
  // thread. Taking them away earlier would change the conditions under a copy still running.
  DailyCopies::instance().waitForCopies();
  durable::sysio::setFaultHook({});
  history::setNowForTests(std::nullopt);
  m_dir.reset();
}

void DailyCopiesTest::changeNote(int position, const QByteArray& record) {
  // Positions count from 1: note 1 is at offset 0, note 2 at kRecord. beforeChange() has to come
  // before the write, while the old bytes are still there. The 5 is the percentage of the disk
  // that has to stay free.
  const qint64 offset = (position - 1) * kRecord;
  QVERIFY(DailyCopies::instance().beforeChange(notes(), offset, kRecord, 5).ok());
  QVERIFY(writeInPlace(notes(), offset, record));
  DailyCopies::instance().afterChange(notes());
}

void DailyCopiesTest::theFirstChangeOfADayMakesACopy_data() {
  QTest::addColumn<bool>("clonesRefused");
  QTest::newRow("as the file system copies") << false;
  QTest::newRow("without clones") << true;
}

void DailyCopiesTest::theFirstChangeOfADayMakesACopy() {
  QFETCH(bool, clonesRefused);
  // The hook is asked at the system calls of that layer: an errno it returns makes the call fail,
  // 0 lets it through. Refusing Clone sends the copy down the block by block way even on a disk
  // that has clones.
  if (clonesRefused)
    durable::sysio::setFaultHook([](durable::sysio::Call call) { return call == durable::sysio::Call::Clone ? EOPNOTSUPP : 0; });
  const QByteArray first = notesOf(3);
  QVERIFY(fixture::writeAll(notes(), first));
  QSignalSpy made(&DailyCopies::instance(), &DailyCopies::copyMade);

  changeNote(2, note(2, 'x'));
  const QByteArray afterFirst = fixture::readAll(notes());
  changeNote(3, note(3, 'y'));  // the same day: no copy
  DailyCopies::instance().waitForCopies();
  QCOMPARE(fixture::readAll(copyOf(kFirstDay.date())), first);
  QTRY_COMPARE(made.count(), 1);
  QCOMPARE(made.first().at(1).toString(), copyOf(kFirstDay.date()));

  history::setNowForTests(kFirstDay.addDays(1));
  const QByteArray secondDay = fixture::readAll(notes());
  // The change of note 3 made no copy of its own and first shows in the second day's copy. Were
  // the two contents equal, the comparison below could not tell them apart.
  QVERIFY(secondDay != afterFirst);
  changeNote(1, note(1, 'z'));
  DailyCopies::instance().waitForCopies();
  QCOMPARE(fixture::readAll(copyOf(kFirstDay.date().addDays(1))), secondDay);
  QCOMPARE(fixture::readAll(copyOf(kFirstDay.date())), first);

  const QList<history::EarlierCopy> copies = DailyCopies::list(notes());
  QCOMPARE(copies.size(), 2);
  QCOMPARE(copies[0].date, kFirstDay.date().addDays(1));
  QCOMPARE(copies[0].size, 3 * kRecord);
  QCOMPARE(copies[1].date, kFirstDay.date());
  QCOMPARE(QFile(copies[0].path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFileDevice::Permissions());
  QCOMPARE(namesIn(folder()), (QStringList{"2024-05-08.jtf", "2024-05-09.jtf"}));
}

void DailyCopiesTest::theEighthDayRemovesTheOldestDailyCopy() {
  QVERIFY(fixture::writeAll(notes(), notesOf(3)));
  // Days 0 to 7 are 8 to 15 May 2024. The seven newest stay as daily copies; the newest of the
  // first week is Sunday 12 May and of the month 15 May, both among the seven, so nothing keeps 8
  // May.
  for (int day = 0; day < 8; ++day) {
    history::setNowForTests(kFirstDay.addDays(day));
    // Day 6 writes 'g', and the copy of day 7 is made before 'h' goes in, hence the 'g' expected
    // in the newest copy.
    changeNote(1, note(1, static_cast<char>('a' + day)));
    DailyCopies::instance().waitForCopies();
  }
  const QList<history::EarlierCopy> copies = DailyCopies::list(notes());
  QCOMPARE(copies.size(), 7);
  QCOMPARE(copies.first().date, kFirstDay.date().addDays(7));
  QCOMPARE(copies.last().date, kFirstDay.date().addDays(1));
  QVERIFY(!QFile::exists(copyOf(kFirstDay.date())));
  // The copy of the last day holds the change of the day before.
  QCOMPARE(fixture::recordAt(fixture::readAll(copies.first().path), 1), note(1, 'g'));
}

void DailyCopiesTest::aChangeDuringTheCopyLeavesItAsItWas_data() {
  QTest::addColumn<qint64>("offset");
  // The values of a row must have exactly the column's type, hence the qint64() around plain
  // numbers. A length of -1 means up to the end of the file.
  QTest::addColumn<qint64>("length");
  // 300 records: blocks 0 to 2 of the copy; it is held before block 0.
  QTest::newRow("a record of a block not copied yet") << 250 * kRecord << kRecord;
  // Starts 100 bytes before the end of block 0 and runs on into block 1, so the old bytes of both
  // blocks have to be kept.
  QTest::newRow("a record across two blocks") << qint64(CopyJob::kBlock - 100) << kRecord;
  QTest::newRow("every record from one on, as a delete moves them") << 10 * kRecord << qint64(-1);
  // Offset 300 records is the old end of the file: no old byte is overwritten, and the copy must
  // not take in the added ones.
  QTest::newRow("an add after the last") << 300 * kRecord << qint64(-1);
}

void DailyCopiesTest::aChangeDuringTheCopyLeavesItAsItWas() {
  QFETCH(qint64, offset);
  QFETCH(qint64, length);
  durable::sysio::setFaultHook([](durable::sysio::Call call) { return call == durable::sysio::Call::Clone ? EOPNOTSUPP : 0; });
  const QByteArray before = notesOf(300);
  QVERIFY(fixture::writeAll(notes(), before));
  Gate gate(0);

  QElapsedTimer waited;
  waited.start();
  // The copy's thread is held before block 0 until gate.open() below, so a beforeChange() that
  // waited for the whole copy would not come back in time. The old bytes of the range have to be
  // seen to without that thread.
  QVERIFY(DailyCopies::instance().beforeChange(notes(), offset, length, 5).ok());
  QVERIFY2(waited.elapsed() < 2000, "the change waited for the whole copy");
  // From offset 10 records on, 290 records are written. From 300 on, size less offset is 0, so
  // qMax() makes it one record, which lengthens the file.
  const qint64 written = length < 0 ? qMax<qint64>(before.size() - offset, kRecord) : length;
  QVERIFY(writeInPlace(notes(), offset, QByteArray(written, 'N')));
  DailyCopies::instance().afterChange(notes());
  QVERIFY(!QFile::exists(copyOf(kFirstDay.date())));  // not named before it is whole
  gate.open();
  DailyCopies::instance().waitForCopies();
  QCOMPARE(fixture::readAll(copyOf(kFirstDay.date())), before);
}

void DailyCopiesTest::theNotesFilesOwnChangesMakeTheCopyUnderTheirLock_data() {
  QTest::addColumn<int>("change");
  QTest::addColumn<bool>("clonesRefused");
  const char* const changes[] = {"an update", "a delete in place", "a delete by a rewrite", "an add",
                                 "a note put back in place"};
  // The index into changes is also the case number in run() of the test, so both have to keep the
  // same order.
  for (int change = 0; change < 5; ++change) {
    QTest::addRow("%s, copied", changes[change]) << change << true;
    QTest::addRow("%s, as the file system copies", changes[change]) << change << false;
  }
}

// The changes tell the copies themselves, from under the file's lock, as
// the notebook has them do (observe()); the copy is the file before the
// first of them, and the change does not wait for it.
void DailyCopiesTest::theNotesFilesOwnChangesMakeTheCopyUnderTheirLock() {
  QFETCH(int, change);
  QFETCH(bool, clonesRefused);
  if (clonesRefused)
    durable::sysio::setFaultHook([](durable::sysio::Call call) { return call == durable::sysio::Call::Clone ? EOPNOTSUPP : 0; });
  const QByteArray before = notesOf(300);
  QVERIFY(fixture::writeAll(notes(), before));
  const auto observed = DailyCopies::observe(notes(), 5);
  QSignalSpy failed(&DailyCopies::instance(), &DailyCopies::copyFailed);
  // In an optional, so that reset() can open the gate before the test ends; built in place because
  // a Gate can be neither copied nor moved.
  std::optional<Gate> gate(std::in_place, 0);

  QElapsedTimer waited;
  waited.start();
  const auto run = [&](int which) {
    switch (which) {
      case 0: return notesfile::replacenote(notes(), 150, QStringLiteral("Changed"), QStringLiteral("changed"));
      case 1: return notesfile::deletenote(notes(), notesfile::RecordCheck{280, {}}, notesfile::DeleteWay::InPlace);
      case 2: return notesfile::deletenote(notes(), notesfile::RecordCheck{2, {}}, notesfile::DeleteWay::Rewrite);
      case 3: return notesfile::appendpieces(notes(), QStringLiteral("New"), QStringLiteral("new"));
      default: return notesfile::insertrecord(notes(), notesfile::RecordCheck{290, {}}, note(1, 'z'));
    }
  };
  QVERIFY(run(change).ok());
  QVERIFY2(waited.elapsed() < 2000, "the change waited for the whole copy");
  QVERIFY(fixture::readAll(notes()) != before);
  // The gate is still shut, so in the copied rows this second change comes while the first copy is
  // under way, and must not spoil it either.
  QVERIFY(run(change == 2 ? 0 : change).ok());  // the same day: the copy stays the first one's
  gate.reset();
  DailyCopies::instance().waitForCopies();
  QCOMPARE(fixture::readAll(copyOf(kFirstDay.date())), before);
  QCOMPARE(failed.count(), 0);
}

// Another program writes into the file while it is copied; the copy is
// then the file as that left it, never a mixture of the two.
void DailyCopiesTest::anotherProgramsChangeStartsTheCopyAgain() {
  durable::sysio::setFaultHook([](durable::sysio::Call call) { return call == durable::sysio::Call::Clone ? EOPNOTSUPP : 0; });
  QVERIFY(fixture::writeAll(notes(), notesOf(300)));
  QSignalSpy made(&DailyCopies::instance(), &DailyCopies::copyMade);
  {
    // Held before block 1, the copy has block 0 behind it. The writes below go past
    // beforeChange(): note 11 lies in block 0, note 251 in a later one. Going on would give a copy
    // with the old 11 and the new 251.
    Gate gate(1);
    changeNote(1, note(1, 'x'));
    QTest::qWait(20);  // a modification time of its own
    QVERIFY(writeInPlace(notes(), 10 * kRecord, note(11, 'o')));
    QVERIFY(writeInPlace(notes(), 250 * kRecord, note(251, 'o')));
  }
  DailyCopies::instance().waitForCopies();
  // The copy now holds the change of note 1 too, although that went through beforeChange():
  // started again, it takes the file as it is by then.
  QCOMPARE(fixture::readAll(copyOf(kFirstDay.date())), fixture::readAll(notes()));
  QTRY_COMPARE(made.count(), 1);
}

void DailyCopiesTest::aCopyUnderWayAtMidnightGoesOnBesideTheNextDays() {
  durable::sysio::setFaultHook([](durable::sysio::Call call) { return call == durable::sysio::Call::Clone ? EOPNOTSUPP : 0; });
  const QByteArray before = notesOf(300);
  QVERIFY(fixture::writeAll(notes(), before));
  QByteArray afterFirst;
  {
    Gate gate(2);  // both copies are held before their last block
    changeNote(200, note(200, 'x'));
    afterFirst = fixture::readAll(notes());
    // 10:00 is 36000 seconds after midnight, so a day later less 36000 seconds is 9 May, 00:00:00.
    history::setNowForTests(kFirstDay.addDays(1).addSecs(-kFirstDay.time().msecsSinceStartOfDay() / 1000));
    // With two copies under way, this change has to leave both as they were: the first without 'x'
    // and 'y', the second with 'x' but without 'y'.
    changeNote(100, note(100, 'y'));
    QVERIFY(!QFile::exists(copyOf(kFirstDay.date())));
  }
  DailyCopies::instance().waitForCopies();
  QCOMPARE(fixture::readAll(copyOf(kFirstDay.date())), before);
  QCOMPARE(fixture::readAll(copyOf(kFirstDay.date().addDays(1))), afterFirst);
}

void DailyCopiesTest::noCopyWhereTheDiskWouldBeNearlyFull() {
  const QByteArray before = notesOf(3);
  QVERIFY(fixture::writeAll(notes(), before));
  // 100 % is more than any copy can leave free, so the refusal does not depend on the disk the
  // test runs on.
  const durable::Status status = DailyCopies::instance().beforeChange(notes(), 0, kRecord, 100);
  DailyCopies::instance().afterChange(notes());
  QVERIFY(!status.ok());
  QVERIFY2(status.error().message().contains(QStringLiteral("100 % of the disk")), qPrintable(status.error().message()));
  QCOMPARE(namesIn(folder()), QStringList());
  QCOMPARE(fixture::readAll(notes()), before);
  // Tried again at the next change, where there is room.
  changeNote(1, note(1, 'x'));
  DailyCopies::instance().waitForCopies();
  QCOMPARE(fixture::readAll(copyOf(kFirstDay.date())), before);
}

void DailyCopiesTest::aCopyThatFailsIsToldAndLeavesNothing() {
  QVERIFY(fixture::writeAll(notes(), notesOf(300)));
  durable::sysio::setFaultHook([](durable::sysio::Call call) {
    if (call == durable::sysio::Call::Clone)
      return EOPNOTSUPP;
    // CopyRange and Write both fail, so that falling back from one to the other does not save the
    // copy. changeNote() writes with pwrite() itself, past the hook, so the change succeeds.
    return call == durable::sysio::Call::CopyRange || call == durable::sysio::Call::Write ? ENOSPC : 0;
  });
  QSignalSpy failed(&DailyCopies::instance(), &DailyCopies::copyFailed);
  changeNote(1, note(1, 'x'));  // the change goes ahead all the same
  DailyCopies::instance().waitForCopies();
  QTRY_COMPARE(failed.count(), 1);
  QCOMPARE(failed.first().at(0).toString(), notes());
  const QString message = failed.first().at(1).toString();
  QVERIFY2(message.contains(notes()) && message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
           qPrintable(message));
  QCOMPARE(namesIn(folder()), QStringList());
  QCOMPARE(fixture::recordAt(fixture::readAll(notes()), 1), note(1, 'x'));
  // Not tried again the same day: it would fail again at every change.
  changeNote(2, note(2, 'x'));
  DailyCopies::instance().waitForCopies();
  QCOMPARE(failed.count(), 1);
}

void DailyCopiesTest::aCopyCutShortLeavesNothing() {
  QVERIFY(fixture::writeAll(notes(), notesOf(300)));
  QVERIFY(QDir().mkpath(folder()));
  const QString scratch = folder() + QStringLiteral("/.2024-05-08.jtf-abcdef");
  // The copy is written to a file without a name in the first round and to a hidden scratch file
  // in the second; both have to end without a trace.
  for (const bool unnamed : {true, false}) {
    std::optional<Gate> gate(std::in_place, 1);
    CopyJob::Start start;
    start.notesFile = notes();
    start.source = ::open(QFile::encodeName(notes()).constData(), O_RDONLY | O_CLOEXEC);
    start.size = 300 * kRecord;
    start.target = copyOf(kFirstDay.date());
    if (unnamed) {
      start.copy = ::open(QFile::encodeName(folder()).constData(), O_TMPFILE | O_RDWR, 0600);
    } else {
      start.copy = ::open(QFile::encodeName(scratch).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
      start.scratch = scratch;
    }
    QVERIFY(start.source >= 0 && start.copy >= 0);
    bool told = false;
    auto job = std::make_unique<CopyJob>(start, [&](const QString&, const durable::Status&) { told = true; });
    job->begin();
    QTest::qWait(50);
    job->cancel();  // as the program ends, with block 1 under way
    // Opened after cancel(), so that the thread finds itself cancelled when it goes on; the other
    // way round the copy could be finished and named first.
    gate.reset();
    job.reset();
    QVERIFY(!told);
    QCOMPARE(namesIn(folder()), QStringList());
  }
  // A scratch file left by a copy that was killed goes with the next
  // rotation; one a live copy holds stays.
  QVERIFY(fixture::writeAll(scratch, "cut short"));
  const QString live = folder() + QStringLiteral("/.2024-05-08.jtf-live00");
  QVERIFY(fixture::writeAll(live, "being written"));
  const int held = ::open(QFile::encodeName(live).constData(), O_RDONLY);
  // The lock belongs to this open file and not to the process, so it also holds against an open of
  // the same file by rotateCopies(). Closing held gives it up, hence the close after the rotation.
  QCOMPARE(::flock(held, LOCK_EX), 0);
  history::rotateCopies(folder());
  ::close(held);
  QCOMPARE(namesIn(folder()), QStringList{".2024-05-08.jtf-live00"});
}

void DailyCopiesTest::aCloneWhereTheFileSystemHasThem_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<int>("megabytes");
  QTest::newRow("btrfs") << "btrfs" << 256;
  QTest::newRow("xfs") << "xfs" << 512;
}

// On a file system of its own in a file, mounted through a loop device.
void DailyCopiesTest::aCloneWhereTheFileSystemHasThem() {
  QFETCH(QString, type);
  QFETCH(int, megabytes);
  if (::geteuid() != 0)
    QSKIP("mounting a file system needs root");
  const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.") + type, {"/usr/sbin", "/sbin"});
  if (mkfs.isEmpty())
    QSKIP(qPrintable(QStringLiteral("mkfs.") + type + QStringLiteral(" is not installed")));
  const QString image = m_dir->filePath(QStringLiteral("disk.img"));
  const QString mounted = m_dir->filePath(QStringLiteral("mounted"));
  QVERIFY(QDir().mkpath(mounted));
  {
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(qint64(megabytes) << 20));
  }
  QProcess made;
  made.start(mkfs, {QStringLiteral("-q"), image});
  QVERIFY(made.waitForFinished(60000));
  QCOMPARE(made.exitCode(), 0);
  QProcess mount;
  mount.start(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mounted});
  if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
    QSKIP(qPrintable(QStringLiteral("a loop device cannot be mounted here: ") +
                     QString::fromLocal8Bit(mount.readAllStandardError())));
  Unmount unmount{mounted};

  // A clone shares blocks with its source, and both have to be on one file system, so the copies
  // move onto the mounted one as well.
  qputenv("XDG_STATE_HOME", QFile::encodeName(mounted + QStringLiteral("/state")));
  const QString inside = mounted + QStringLiteral("/notes.jtf");
  const QByteArray before = notesOf(3000);  // 30 MB
  QVERIFY(fixture::writeAll(inside, before));
  std::atomic<int> copied = 0;
  std::atomic<int> cloned = 0;
  durable::sysio::setFaultHook([&](durable::sysio::Call call) {
    copied += call == durable::sysio::Call::CopyRange;
    cloned += call == durable::sysio::Call::Clone;
    return 0;
  });
  // Through the notes file's own change, as the notebook makes it: cloned
  // under its lock.
  const auto observed = DailyCopies::observe(inside, 5);
  QVERIFY(notesfile::replacenote(inside, 1, QStringLiteral("Changed"), QStringLiteral("changed")).ok());
  DailyCopies::instance().waitForCopies();
  // The hook refers to the two counters on the stack here and must be gone before they are.
  durable::sysio::setFaultHook({});
  QCOMPARE(cloned, 1);
  QCOMPARE(copied, 0);
  const QString copy = *DailyCopies::folderFor(inside) + kFirstDay.date().toString(QStringLiteral("/yyyy-MM-dd.jtf"));
  QCOMPARE(fixture::readAll(copy), before);
}

QTEST_GUILESS_MAIN(DailyCopiesTest)
#include "tst_dailycopies.moc"
