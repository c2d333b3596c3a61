// The kept notes of a notes file: what a delete or an update took out comes
// back whole, newest first, with when and how it left; an entry a crash cut
// short is never shown and is cut away; removing is for good; nothing is
// kept without a home or where the disk would be left nearly full.

#include "notesfixture.h"

#include "clock.h"
#include "filelock.h"
#include "keptnotes.h"
#include "notesfile.h"
#include "room.h"
#include "sysio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

using history::HowLeft;
using history::KeptNote;
using history::KeptNotes;
using history::LeftBehind;
using fixture::kRecord;
using fixture::note;
using fixture::Unmount;

namespace {

// An entry is two records long: the kept record first, then the lines about it with their sum. The
// store can thus be read as a plain notes file, with the kept notes at 1, 3, 5 and so on.
constexpr qsizetype kEntry = KeptNote::kEntrySize;

// The 345 milliseconds are there so that a time stored in whole seconds would fail the comparison.
const QDateTime kMorning(QDate(2024, 5, 17), QTime(9, 30, 12, 345));

QByteArray listedOf(const QByteArray& record) {
  const auto key = notesfile::listedKey(record.constData());
  return QByteArray(key.data(), static_cast<qsizetype>(key.size()));
}

// Note 3 'c' is what followed the deleted note 2. After the delete it stands at position 2, and by
// it a restore can tell whether the place is still the same.
KeptNote deletedB(const QDateTime& when = kMorning) { return KeptNote::deleted(2, note(2, 'b'), note(3, 'c'), when); }

// The old record is the note that is kept; the new one serves to know the place again and gives
// replacedBy its title.
KeptNote replacedA(const QDateTime& when = kMorning) {
  return KeptNote::replaced(1, note(1, 'a'), fixture::record(1, "01/01/21", "new text", "New title"), when);
}

QList<QByteArray> recordsOf(const QList<KeptNote>& notes) {
  QList<QByteArray> records;
  for (const KeptNote& kept : notes)
    records << kept.record;
  return records;
}

}  // namespace

// Needed for the columns of these types in the _data functions; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(KeptNote)
Q_DECLARE_METATYPE(durable::sysio::Call)

class KeptNotesTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void keptNotesComeBackNewestFirst();
  void whatAChangeLeftIsKnownAgain_data();
  void whatAChangeLeftIsKnownAgain();
  void theKeptNotesAreANotesFileOfTheirOwn();
  void anEntryCutShortIsNeverShownAndIsCutAway_data();
  void anEntryCutShortIsNeverShownAndIsCutAway();
  void aKeepThatFailsLeavesNothing_data();
  void aKeepThatFailsLeavesNothing();
  void severalAreKeptAtOnceOrNone();
  void removingIsForGood();
  void oldNotesAreRemoved_data();
  void oldNotesAreRemoved();
  void twoKeepersTakeTurns();
  void aKeepWaitsForTheLockAndGivesUp();
  void nothingIsKeptWithoutAHome();
  void roomIsLeftOnTheDisk_data();
  void roomIsLeftOnTheDisk();
  void aNearlyFullDiskKeepsNothing();

 private:
  QString notesFile() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  QString store() const { return *KeptNotes(notesFile()).storePath(); }

  std::unique_ptr<QTemporaryDir> m_dir;
};

void KeptNotesTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("state"))));
  // One note is enough: keep() is handed the records, so the tests can keep notes 2 and 3, which
  // this file does not have.
  QVERIFY(fixture::writeAll(notesFile(), note(1, 'a')));
}

void KeptNotesTest::cleanup() {
  durable::sysio::setFaultHook({});
  // The wait is one setting for the whole program; a test that shortens it would otherwise shorten
  // it for those after it.
  durable::setLockWait(std::chrono::milliseconds(5000));
  m_dir.reset();
}

void KeptNotesTest::keptNotesComeBackNewestFirst() {
  const KeptNotes kept(notesFile());
  QVERIFY(kept.keep(deletedB(), 5).ok());
  QVERIFY(kept.keep(replacedA(kMorning.addSecs(60)), 5).ok());

  auto listed = kept.list();
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().size(), 2);
  const KeptNote& replaced = listed.value()[0];
  QCOMPARE(replaced.how, HowLeft::Replaced);
  QCOMPARE(replaced.when, kMorning.addSecs(60));
  QCOMPARE(replaced.position, 1);
  QCOMPARE(replaced.record, note(1, 'a'));
  QCOMPARE(replaced.replacedBy, QStringLiteral("New title"));
  QCOMPARE(replaced.title(), QStringLiteral("title a"));
  QCOMPARE(replaced.firstWords(), QStringLiteral("text a"));
  // Built a second time from the same data, the note has the same id: it comes from the note
  // itself and not from its place in the store.
  QCOMPARE(replaced.id(), replacedA(kMorning.addSecs(60)).id());

  const KeptNote& deleted = listed.value()[1];
  QCOMPARE(deleted.how, HowLeft::Deleted);
  QCOMPARE(deleted.when, kMorning);  // to the millisecond
  QCOMPARE(deleted.position, 2);
  QCOMPARE(deleted.record, note(2, 'b'));
  QCOMPARE(deleted.replacedBy, QString());
  QVERIFY(deleted.id() != replaced.id());
}

// After a delete the place is known by the note that followed: its number must be that of the gap
// and its listed fields must agree, while its text may differ. After an update the replacement
// must be there unchanged, text included.
void KeptNotesTest::whatAChangeLeftIsKnownAgain_data() {
  QTest::addColumn<KeptNote>("kept");
  QTest::addColumn<QByteArray>("atThePlace");
  QTest::addColumn<bool>("held");
  const QByteArray replacement = fixture::record(1, "01/01/21", "new text", "New title");
  QTest::newRow("the note that moved up") << deletedB() << note(2, 'c') << true;
  QTest::newRow("the same note with another text") << deletedB() << fixture::record(2, "03/03/23", "other", "title c")
                                                   << true;
  // Note 'c' counts as number 2, its place after the delete, and not as the number 3 it had
  // before.
  QTest::newRow("the note that moved up, not renumbered") << deletedB() << note(3, 'c') << false;
  QTest::newRow("another note") << deletedB() << note(2, 'd') << false;
  QTest::newRow("given as listed fields")
      << KeptNote::deleted(2, note(2, 'b'), listedOf(note(3, 'c')), kMorning) << note(2, 'c') << true;
  // Nothing followed the last note, so there is nothing to know the place by, and a record found
  // there is not taken for what the delete left.
  QTest::newRow("the last note deleted") << KeptNote::deleted(3, note(3, 'c'), {}, kMorning) << note(3, 'c') << false;
  QTest::newRow("the replacement") << replacedA() << replacement << true;
  QTest::newRow("the replacement changed since")
      << replacedA() << fixture::record(1, "01/01/21", "new text!", "New title") << false;
  QTest::newRow("the replaced note itself") << replacedA() << note(1, 'a') << false;
}

// The place check of a restore, also after the entry was written and read.
void KeptNotesTest::whatAChangeLeftIsKnownAgain() {
  QFETCH(KeptNote, kept);
  QFETCH(QByteArray, atThePlace);
  QFETCH(bool, held);
  QCOMPARE(kept.left.heldBy(atThePlace), held);
  // fromEntry() gets a bare pointer without a length, so a whole kEntrySize bytes have to be
  // behind it. Writing and reading back must not lose what heldBy() compares.
  const std::optional<KeptNote> read = KeptNote::fromEntry(kept.entry().constData());
  QVERIFY(read);
  QCOMPARE(read->left, kept.left);
  QCOMPARE(read->left.heldBy(atThePlace), held);
}

void KeptNotesTest::theKeptNotesAreANotesFileOfTheirOwn() {
  const KeptNotes kept(notesFile());
  QVERIFY(kept.keep(deletedB(), 5).ok());
  QVERIFY(kept.keep(replacedA(), 5).ok());

  // Two entries and nothing else: the store has no head, so entry n starts at (n - 1) * kEntry.
  QCOMPARE(QFileInfo(store()).size(), 2 * kEntry);
  // Qt gives the owner's rights twice, as owner and as the current user. With those masked out, no
  // right may be left for group or others, nor one to execute.
  QCOMPARE(QFileInfo(store()).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                 QFile::WriteUser),
           QFileDevice::Permissions());
  // Its notes are the kept records; the records between them hold none.
  auto listed = notesfile::listnotes(store());
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().positions(), (QList<int>{1, 3}));
  QCOMPARE(fixture::recordAt(fixture::readAll(store()), 3), note(1, 'a'));
  // The second half of an entry has -1 for its number, and listnotes() does not show it.
  QCOMPARE(fixture::numAt(fixture::readAll(store()), 2), -1);
}

void KeptNotesTest::anEntryCutShortIsNeverShownAndIsCutAway_data() {
  QTest::addColumn<QByteArray>("tail");
  const QByteArray entry = replacedA().entry();
  QByteArray wrongSum = entry;
  // Byte 42 of the second half is changed while the sum stays, so the lines no longer match it.
  // The kept record itself is still right.
  wrongSum[kRecord + 12 + 30] = 'X';  // inside the lines the sum covers
  QByteArray wrongRecord = entry;
  // The other way round: the lines and their sum are right, and it takes the digest to tell that
  // the record is not.
  wrongRecord[100] = 'X';
  QTest::newRow("part of the kept record") << entry.left(5000);
  QTest::newRow("the kept record alone") << entry.left(kRecord);
  QTest::newRow("all but the last byte") << entry.left(kEntry - 1);
  // A file can look like this when it was lengthened before a crash but its data did not get to
  // the disk. The length is right, so length alone must not make an entry.
  QTest::newRow("a whole entry of zero bytes") << QByteArray(kEntry, '\0');
  QTest::newRow("lines that do not match their sum") << wrongSum;
  QTest::newRow("a record that does not match its digest") << wrongRecord;
}

void KeptNotesTest::anEntryCutShortIsNeverShownAndIsCutAway() {
  QFETCH(QByteArray, tail);
  const KeptNotes kept(notesFile());
  QVERIFY(kept.keep(deletedB(), 5).ok());
  const QByteArray whole = fixture::readAll(store());
  QVERIFY(fixture::writeAll(store(), whole + tail));

  auto listed = kept.list();
  QVERIFY(listed.ok());
  QCOMPARE(recordsOf(listed.value()), QList<QByteArray>{note(2, 'b')});

  // This keep() cuts the tail off and writes in its place. Written after the tail instead, the
  // entry would begin off the kEntry grid and the file would be longer than two entries.
  QVERIFY(kept.keep(KeptNote::deleted(1, note(1, 'd'), {}, kMorning.addSecs(1)), 5).ok());
  const QByteArray after = fixture::readAll(store());
  QCOMPARE(after.size(), 2 * kEntry);
  QCOMPARE(after.left(kEntry), whole);
  listed = kept.list();
  QVERIFY(listed.ok());
  QCOMPARE(recordsOf(listed.value()), (QList<QByteArray>{note(1, 'd'), note(2, 'b')}));
}

void KeptNotesTest::aKeepThatFailsLeavesNothing_data() {
  QTest::addColumn<durable::sysio::Call>("call");
  QTest::newRow("the write") << durable::sysio::Call::Write;
  QTest::newRow("the flush") << durable::sysio::Call::SyncData;
  QTest::newRow("the lock") << durable::sysio::Call::Lock;
  QTest::newRow("the free space") << durable::sysio::Call::FreeSpace;
}

void KeptNotesTest::aKeepThatFailsLeavesNothing() {
  QFETCH(durable::sysio::Call, call);
  const KeptNotes kept(notesFile());
  // An entry is kept first, so that the store exists and a failure that emptied it would show in
  // the comparison at the end.
  QVERIFY(kept.keep(deletedB(), 5).ok());
  const QByteArray before = fixture::readAll(store());

  bool failed = false;
  durable::sysio::setFaultHook([&](durable::sysio::Call made) {
    // Fails the first call of that kind and lets later ones through, so keep() can still undo what
    // it did: in the row of the flush, the entry is already written and has to be cut off again.
    if (made != call || failed)
      return 0;
    failed = true;
    return EIO;
  });
  const durable::Status status = kept.keep(replacedA(), 5);
  durable::sysio::setFaultHook({});
  QVERIFY(failed);
  QVERIFY(!status.ok());
  QVERIFY2(status.error().message().contains(QString::fromLocal8Bit(std::strerror(EIO))),
           qPrintable(status.error().message()));
  QVERIFY2(status.error().message().contains(QStringLiteral("state")), qPrintable(status.error().message()));
  QCOMPARE(fixture::readAll(store()), before);
}

void KeptNotesTest::severalAreKeptAtOnceOrNone() {
  const KeptNotes kept(notesFile());
  int flushes = 0;
  durable::sysio::setFaultHook([&](durable::sysio::Call made) {
    flushes += made == durable::sysio::Call::SyncData ? 1 : 0;
    return 0;
  });
  QVERIFY(kept.keep(QList<KeptNote>{deletedB(), replacedA(kMorning.addSecs(60))}, 5).ok());
  durable::sysio::setFaultHook({});
  // One flush serves the whole list, so its entries stand or fall together.
  QCOMPARE(flushes, 1);
  auto listed = kept.list();
  QVERIFY(listed.ok());
  QCOMPARE(recordsOf(listed.value()), (QList<QByteArray>{note(1, 'a'), note(2, 'b')}));

  const QByteArray before = fixture::readAll(store());
  // Here each flush fails, not just the first as in the test above, so taking back the two entries
  // must not depend on one that works.
  durable::sysio::setFaultHook([](durable::sysio::Call made) { return made == durable::sysio::Call::SyncData ? EIO : 0; });
  const durable::Status status = kept.keep(QList<KeptNote>{deletedB(kMorning.addSecs(120)), replacedA(kMorning.addSecs(180))}, 5);
  durable::sysio::setFaultHook({});
  QVERIFY(!status.ok());
  QCOMPARE(fixture::readAll(store()), before);
}

void KeptNotesTest::removingIsForGood() {
  const KeptNotes kept(notesFile());
  const KeptNote middle = KeptNote::deleted(1, fixture::record(1, "02/02/22", "secret words", "Secret"), {},
                                            kMorning.addSecs(1));
  QVERIFY(kept.keep(deletedB(), 5).ok());
  QVERIFY(kept.keep(middle, 5).ok());
  QVERIFY(kept.keep(replacedA(kMorning.addSecs(2)), 5).ok());

  QVERIFY(kept.remove(middle.id()).ok());
  auto listed = kept.list();
  QVERIFY(listed.ok());
  QCOMPARE(recordsOf(listed.value()), (QList<QByteArray>{note(1, 'a'), note(2, 'b')}));
  const QByteArray bytes = fixture::readAll(store());
  QCOMPARE(bytes.size(), 2 * kEntry);
  // The bytes are gone from the store, not merely marked as removed.
  QVERIFY(!bytes.contains("secret words"));
  QCOMPARE(fixture::entriesOf(QFileInfo(store()).path()), QStringList{"kept.jtf"});

  // Removed already, by this window or another: nothing to do.
  QVERIFY(kept.remove(middle.id()).ok());
  QCOMPARE(fixture::readAll(store()), bytes);
}

void KeptNotesTest::oldNotesAreRemoved_data() {
  QTest::addColumn<int>("days");
  QTest::addColumn<int>("removed");
  QTest::newRow("30 days") << 30 << 1;
  QTest::newRow("a day") << 1 << 2;
  QTest::newRow("a year") << 365 << 0;
  QTest::newRow("0 keeps all") << 0 << 0;
}

void KeptNotesTest::oldNotesAreRemoved() {
  QFETCH(int, days);
  QFETCH(int, removed);
  const KeptNotes kept(notesFile());
  // The three notes are 31 days, 29 days and one minute old. With 30 days the first goes, with 1
  // the first two; with 0 the age does not count and all stay.
  const QDateTime now = kMorning.addDays(40);
  QVERIFY(kept.keep(KeptNote::deleted(1, note(1, 'x'), {}, now.addDays(-31)), 5).ok());
  QVERIFY(kept.keep(KeptNote::deleted(1, note(1, 'y'), {}, now.addDays(-29)), 5).ok());
  QVERIFY(kept.keep(KeptNote::deleted(1, note(1, 'z'), {}, now.addSecs(-60)), 5).ok());
  const QByteArray before = fixture::readAll(store());
  // Remembers the inode number: a store written anew and renamed into place would have another.
  // The word struct is needed because stat is also the name of the function.
  struct ::stat was {};
  QCOMPARE(::stat(QFile::encodeName(store()).constData(), &was), 0);

  auto gone = kept.removeOlderThan(days, now);
  QVERIFY(gone.ok());
  QCOMPARE(gone.value(), removed);
  auto listed = kept.list();
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().size(), 3 - removed);
  for (const KeptNote& left : listed.value())
    QVERIFY(days == 0 || left.when >= now.addDays(-days));
  QCOMPARE(fixture::readAll(store()).right(removed == 3 ? 0 : kEntry), before.right(kEntry));
  if (removed == 0) {
    // Nothing to remove: nothing written.
    struct ::stat is {};
    QCOMPARE(::stat(QFile::encodeName(store()).constData(), &is), 0);
    QCOMPARE(is.st_ino, was.st_ino);
  }
}

void KeptNotesTest::twoKeepersTakeTurns() {
  constexpr int kEach = 40;
  // Each thread has its own KeptNotes, as two windows would, and they share just the store and its
  // lock. A failed keep() ends the thread and shows below as missing entries, 80 being expected.
  const auto keeper = [&](char tag) {
    const KeptNotes kept(notesFile());
    for (int i = 0; i < kEach; ++i)
      if (!kept.keep(KeptNote::deleted(1, note(static_cast<qint16>(i + 1), tag), {}, kMorning.addSecs(i)), 5).ok())
        return;
  };
  std::thread first(keeper, 'p');
  std::thread second(keeper, 'q');
  first.join();
  second.join();
  QCOMPARE(QFileInfo(store()).size(), 2 * kEach * kEntry);
  auto listed = KeptNotes(notesFile()).list();
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().size(), 2 * kEach);
}

void KeptNotesTest::aKeepWaitsForTheLockAndGivesUp() {
  const KeptNotes kept(notesFile());
  QVERIFY(kept.keep(deletedB(), 5).ok());
  const QByteArray before = fixture::readAll(store());
  // Far under the 5000 of the other tests, so that giving up does not take five seconds.
  durable::setLockWait(std::chrono::milliseconds(200));
  fixture::ForeignLock other(store());
  QVERIFY(other.locked());
  const durable::Status status = kept.keep(replacedA(), 5);
  QVERIFY(!status.ok());
  QCOMPARE(status.error().kind, durable::Error::Kind::Busy);
  // Released before the last keep(), whose success shows that giving up left nothing locked.
  QVERIFY(other.release());
  QCOMPARE(fixture::readAll(store()), before);
  QVERIFY(kept.keep(replacedA(), 5).ok());
}

void KeptNotesTest::nothingIsKeptWithoutAHome() {
  const QByteArray home = qgetenv("HOME");
  qunsetenv("XDG_STATE_HOME");
  // Both have to be unset, as the state folder is looked for under HOME when XDG_STATE_HOME is
  // missing. HOME is put back below; XDG_STATE_HOME is set again by init().
  qunsetenv("HOME");
  const KeptNotes kept(notesFile());
  QVERIFY(!kept.storePath());
  const durable::Status status = kept.keep(deletedB(), 5);
  QVERIFY(!kept.list().ok());
  qputenv("HOME", home);
  QVERIFY(!status.ok());
  QVERIFY2(status.error().message().contains(QStringLiteral("no home folder")), qPrintable(status.error().message()));
  QCOMPARE(fixture::entriesOf(m_dir->path()), QStringList{"notes.jtf"});
}

void KeptNotesTest::roomIsLeftOnTheDisk_data() {
  QTest::addColumn<quint64>("total");
  QTest::addColumn<quint64>("available");
  QTest::addColumn<quint64>("bytes");
  QTest::addColumn<int>("percent");
  QTest::addColumn<bool>("room");
  QTest::newRow("plenty") << quint64(1000) << quint64(500) << quint64(10) << 5 << true;
  // What is left after the write counts: 60 - 10 = 50 is just 5 % of 1000, while 59 - 10 = 49 in
  // the next row is under it.
  QTest::newRow("exactly 5 % left") << quint64(1000) << quint64(60) << quint64(10) << 5 << true;
  QTest::newRow("a byte under 5 %") << quint64(1000) << quint64(59) << quint64(10) << 5 << false;
  // In quint64, 5 - 10 wraps round to a huge number, and a plain subtraction would see plenty of
  // room.
  QTest::newRow("more than is free") << quint64(1000) << quint64(5) << quint64(10) << 0 << false;
  QTest::newRow("0 % lets the disk fill") << quint64(1000) << quint64(10) << quint64(10) << 0 << true;
  QTest::newRow("a disk of 100 TB") << quint64(100e12) << quint64(6e12) << quint64(329e6) << 5 << true;
}

void KeptNotesTest::roomIsLeftOnTheDisk() {
  QFETCH(quint64, total);
  QFETCH(quint64, available);
  QFETCH(quint64, bytes);
  QFETCH(int, percent);
  QFETCH(bool, room);
  QCOMPARE(history::leavesRoom(total, available, bytes, percent), room);
}

// A state folder on a small file system of its own, filled to under 5 %.
void KeptNotesTest::aNearlyFullDiskKeepsNothing() {
  if (::geteuid() != 0)
    QSKIP("mounting a small file system needs root");
  const QString state = m_dir->filePath(QStringLiteral("state"));
  QVERIFY(QDir().mkpath(state));
  if (::mount("tmpfs", QFile::encodeName(state).constData(), "tmpfs", 0, "size=2m") != 0)
    QSKIP("tmpfs cannot be mounted here");
  Unmount unmount{state};
  const KeptNotes kept(notesFile());
  QVERIFY(kept.keep(deletedB(), 5).ok());
  const QByteArray before = fixture::readAll(store());
  {
    QFile filler(state + QStringLiteral("/filler"));
    // 2 MB is 2097152 bytes and 95 % of it 1992294; with two entries taken off, the filler fits
    // beside the entry already kept. The block ends before the next keep(), since closing the file
    // writes out what QFile still holds.
    QVERIFY(filler.open(QIODevice::WriteOnly));
    QVERIFY(filler.write(QByteArray(2 * 1024 * 1024 * 95 / 100 - 2 * kEntry, 'f')) > 0);
  }
  const durable::Status status = kept.keep(replacedA(), 5);
  QVERIFY(!status.ok());
  QVERIFY2(status.error().message().contains(QStringLiteral("5 % of the disk")), qPrintable(status.error().message()));
  QCOMPARE(fixture::readAll(store()), before);
  // The share is a setting.
  QVERIFY(kept.keep(replacedA(), 0).ok());
}

QTEST_GUILESS_MAIN(KeptNotesTest)
#include "tst_keptnotes.moc"
