// The observers of a notes file's changes: told under the change's lock,
// before anything is written, of exactly the bytes the change writes over
// or cuts away, and told again once it is made or undone; told nothing of a
// change refused, of another file, or once their handle is dropped.

#include "notesfixture.h"

#include "changeobserver.h"
#include "deletion.h"
#include "notesfile.h"
#include "sysio.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>

using namespace notesfile;
using fixture::kRecord;
using fixture::note;

namespace {

enum class Change { Replace, ReplacePieces, Add, DeleteLast, DeleteInPlace, DeleteByRewrite, Insert, Append };

// What an observer saw.
struct Seen {
  int aheads = 0;
  int afters = 0;
  QByteArray fileAhead;  // read through the change's descriptor, ahead of it
  std::vector<std::pair<qint64, qint64>> overwritten;
  bool lockedAhead = false;
  bool lockedAfter = false;
  QString path;
};

// Whether another open of the file would have to wait for its lock.
bool lockedElsewhere(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

class Recorder : public ChangeObserver {
 public:
  explicit Recorder(Seen& seen) : m_seen(seen) {}
  void aheadOf(const ChangeAhead& change) override {
    ++m_seen.aheads;
    m_seen.path = change.path;
    m_seen.overwritten = change.overwritten;
    m_seen.lockedAhead = lockedElsewhere(change.path);
    struct ::stat info {};
    ::fstat(change.descriptor, &info);
    m_seen.fileAhead = QByteArray(info.st_size, '\0');
    (void)::pread(change.descriptor, m_seen.fileAhead.data(), size_t(info.st_size), 0);
  }
  void after(const QString& path) override {
    ++m_seen.afters;
    m_seen.lockedAfter = lockedElsewhere(path);
  }

 private:
  Seen& m_seen;
};

QByteArray fiveNotes() {
  QByteArray bytes;
  for (int p = 1; p <= 5; ++p)
    bytes += note(static_cast<qint16>(p), static_cast<char>('a' + p));
  return bytes;
}

Status run(Change change, const QString& path) {
  switch (change) {
    case Change::Replace:
      return replacenote(path, 2, QStringLiteral("Changed"), QStringLiteral("changed"));
    case Change::ReplacePieces:
      return replacepieces(path, {{2, {}}, {3, {}}}, QStringLiteral("Long"), QString(15000, QLatin1Char('x')));
    case Change::Add:
      return appendpieces(path, QStringLiteral("New"), QStringLiteral("new"));
    case Change::DeleteLast:
      return deletenote(path, RecordCheck{5, {}}, DeleteWay::InPlace);
    case Change::DeleteInPlace:
      return deletenote(path, RecordCheck{2, {}}, DeleteWay::InPlace);
    case Change::DeleteByRewrite:
      return deletenote(path, RecordCheck{2, {}}, DeleteWay::Rewrite);
    case Change::Insert:
      return insertrecord(path, RecordCheck{4, {}}, note(9, 'z'));
    case Change::Append:
      return appendrecord(path, note(9, 'z')).status();
  }
  return {};
}

// Where before and after differ within before's length, as ranges.
std::vector<std::pair<qint64, qint64>> differences(const QByteArray& before, const QByteArray& after) {
  std::vector<std::pair<qint64, qint64>> ranges;
  for (qint64 i = 0; i < before.size(); ++i) {
    if (i < after.size() && before[i] == after[i])
      continue;
    if (!ranges.empty() && ranges.back().first + ranges.back().second == i)
      ++ranges.back().second;
    else
      ranges.emplace_back(i, 1);
  }
  return ranges;
}

bool covered(const std::vector<std::pair<qint64, qint64>>& changed, const std::vector<std::pair<qint64, qint64>>& told) {
  for (const auto& [offset, size] : changed) {
    for (qint64 i = offset; i < offset + size; ++i) {
      bool inside = false;
      for (const auto& [start, length] : told)
        inside = inside || (i >= start && i < start + length);
      if (!inside)
        return false;
    }
  }
  return true;
}

}  // namespace

Q_DECLARE_METATYPE(Change)

class ObserversTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup() { sysio::setFaultHook({}); }

  void toldAheadAndAfterUnderTheLock_data();
  void toldAheadAndAfterUnderTheLock();
  void aChangeThatFailsIsToldItsEnd();
  void nothingToldOfARefusalAnotherFileOrOnceDropped();

 private:
  QString path() const { return m_dir.filePath(QStringLiteral("notes.jtf")); }
  QTemporaryDir m_dir;
};

void ObserversTest::init() {
  QVERIFY(m_dir.isValid());
  QVERIFY(fixture::writeAll(path(), fiveNotes()));
}

void ObserversTest::toldAheadAndAfterUnderTheLock_data() {
  QTest::addColumn<Change>("change");
  // What the observer is told is overwritten, as (first record, records);
  // -1 records: none told.
  QTest::addColumn<int>("firstRecord");
  QTest::addColumn<int>("records");
  QTest::newRow("an update writes one record") << Change::Replace << 2 << 1;
  QTest::newRow("an update of two pieces") << Change::ReplacePieces << 2 << 2;
  QTest::newRow("an add overwrites nothing") << Change::Add << 0 << -1;
  QTest::newRow("a put back after the last, the same") << Change::Append << 0 << -1;
  QTest::newRow("a delete of the last note cuts it away") << Change::DeleteLast << 5 << 1;
  QTest::newRow("a delete in place moves the tail") << Change::DeleteInPlace << 2 << 4;
  QTest::newRow("a put back in place moves the tail up") << Change::Insert << 4 << 2;
  QTest::newRow("a rewrite writes a new file, not this one") << Change::DeleteByRewrite << 0 << -1;
}

void ObserversTest::toldAheadAndAfterUnderTheLock() {
  QFETCH(Change, change);
  QFETCH(int, firstRecord);
  QFETCH(int, records);
  Seen seen;
  const auto handle = observeChanges(path(), std::make_shared<Recorder>(seen));
  const QByteArray before = fixture::readAll(path());

  QVERIFY(run(change, path()).ok());
  const QByteArray after = fixture::readAll(path());
  QVERIFY(after != before);
  QCOMPARE(seen.aheads, 1);
  QCOMPARE(seen.afters, 1);
  QCOMPARE(seen.path, path());
  QVERIFY(seen.lockedAhead);
  // (After a rewrite the path names the new file; the lock held is the old one's.)
  QVERIFY(seen.lockedAfter || change == Change::DeleteByRewrite);
  // Ahead of the change, the file the observer reads is still as it was.
  QCOMPARE(seen.fileAhead, before);
  if (records < 0) {
    QVERIFY(seen.overwritten.empty());
  } else {
    qint64 told = 0;
    for (const auto& [offset, size] : seen.overwritten)
      told += size;
    QCOMPARE(seen.overwritten.front().first, (firstRecord - 1) * kRecord);
    QCOMPARE(told, records * kRecord);
  }
  // A rewrite leaves the old file's bytes as they were: nothing to tell.
  if (change != Change::DeleteByRewrite)
    QVERIFY(covered(differences(before, after), seen.overwritten));
}

void ObserversTest::aChangeThatFailsIsToldItsEnd() {
  Seen seen;
  const auto handle = observeChanges(path(), std::make_shared<Recorder>(seen));
  const QByteArray before = fixture::readAll(path());
  // The file's own flush, after the journal's: the change is undone.
  int flushes = 0;
  sysio::setFaultHook([&flushes](sysio::Call call) { return call == sysio::Call::SyncData && ++flushes == 2 ? EIO : 0; });
  QVERIFY(!run(Change::DeleteInPlace, path()).ok());
  sysio::setFaultHook({});
  QCOMPARE(seen.aheads, 1);
  QCOMPARE(seen.afters, 1);
  QVERIFY(seen.lockedAfter);
  QCOMPARE(fixture::readAll(path()), before);
}

void ObserversTest::nothingToldOfARefusalAnotherFileOrOnceDropped() {
  Seen seen;
  auto handle = observeChanges(path(), std::make_shared<Recorder>(seen));
  // Refused by its check before anything is written.
  QCOMPARE(replacenote(path(), RecordCheck{2, note(2, 'q')}, QStringLiteral("T"), QStringLiteral("t")).error().kind,
           Error::Kind::Changed);
  const QString other = m_dir.filePath(QStringLiteral("other.jtf"));
  QVERIFY(fixture::writeAll(other, fiveNotes()));
  QVERIFY(run(Change::Replace, other).ok());
  QCOMPARE(seen.aheads, 0);

  Seen second;
  const auto both = observeChanges(path(), std::make_shared<Recorder>(second));
  QVERIFY(run(Change::Replace, path()).ok());
  QCOMPARE(seen.aheads, 1);
  QCOMPARE(second.aheads, 1);
  handle.reset();
  QVERIFY(run(Change::Add, path()).ok());
  QCOMPARE(seen.aheads, 1);
  QCOMPARE(second.aheads, 2);
  QCOMPARE(second.afters, 2);
}

QTEST_GUILESS_MAIN(ObserversTest)
#include "tst_observers.moc"
