// The rollback journal of changes made in place, and the crash states of
// every change enumerated rather than sampled: a power cut at each flush,
// with only what was flushed before it on disk; a journal torn while it was
// written; a crash at each call of the rollback itself; readers that wait
// for a change, or give Kind::Busy at once; and a listing beside another
// process's updates, which never sees a record half written.

#include "notesfixture.h"

#include "filelock.h"
#include "notesfile.h"
#include "noterec.h"
#include "sysio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>

using namespace notesfile;
using fixture::kRecord;
using fixture::note;
using fixture::record;
using fixture::recordAt;
using sysio::Call;

namespace {

enum class Change { Replace, ReplacePieces, DeleteInPlace, DeleteByRewrite, AddOne, AddThree, Copy };

}  // namespace

Q_DECLARE_METATYPE(Change)

namespace {

using namespace std::chrono_literals;

const char* const kJournal = ".notes.jtf.journal";

QString lettersOf(int n) {
  QString text;
  for (int i = 0; i < n; ++i)
    text.append(QChar(u'a' + static_cast<char16_t>(i % 26)));
  return text;
}

// Ten notes, each of one letter; notes 4 and 5 are taken for the two pieces
// of one long note.
QByteArray tenNotes() {
  QByteArray bytes;
  for (int p = 1; p <= 10; ++p)
    bytes += note(static_cast<qint16>(p), static_cast<char>('a' + p - 1));
  return bytes;
}

Status run(Change change, const QString& path) {
  switch (change) {
    case Change::Replace:
      return replacenote(path, 9, QStringLiteral("Changed"), QStringLiteral("changed"));
    case Change::ReplacePieces:
      return replacepieces(path, {{4, {}}, {5, {}}}, QStringLiteral("Long"), lettersOf(15000));
    case Change::DeleteInPlace:
      return deletenote(path, 9);
    case Change::DeleteByRewrite:
      return deletenote(path, 2);
    case Change::AddOne:
      return appendpieces(path, QStringLiteral("New"), QStringLiteral("new"));
    case Change::AddThree:
      return appendpieces(path, QStringLiteral("Long"), lettersOf(25000));
    case Change::Copy:
      return copynotesfile(path, QFileInfo(path).absolutePath() + QStringLiteral("/copy.jtf"));
  }
  return {};
}

QString changedFile(Change change, const QString& notes) {
  return change == Change::Copy ? QFileInfo(notes).absolutePath() + QStringLiteral("/copy.jtf") : notes;
}

// What a change makes of tenNotes(), built by hand.
QByteArray changedNotes(Change change) {
  const QByteArray before = tenNotes();
  const QByteArray today = fitField(todaytext(), 10).toLatin1();
  const auto without = [&](int gone) {
    QByteArray kept;
    for (int p = 1; p <= 10; ++p) {
      if (p == gone)
        continue;
      QByteArray rec = recordAt(before, p);
      rec[0] = static_cast<char>(kept.size() / kRecord + 1);
      kept += rec;
    }
    return kept;
  };
  switch (change) {
    case Change::Replace: {
      QByteArray after = before;
      after.replace(8 * kRecord, kRecord, record(9, "09/09/29", "changed", "Changed"));
      return after;
    }
    case Change::ReplacePieces: {
      QByteArray after = before;
      const QString text = lettersOf(15000);
      after.replace(3 * kRecord, kRecord, record(4, "04/04/24", text.left(10000).toLatin1(), "[1] Long"));
      after.replace(4 * kRecord, kRecord, record(5, "05/05/25", text.mid(10000).toLatin1(), "[2] Long"));
      return after;
    }
    case Change::DeleteInPlace:
      return without(9);
    case Change::DeleteByRewrite:
      return without(2);
    case Change::AddOne:
      return before + record(11, today, "new", "[1] New");
    case Change::AddThree: {
      QByteArray after = before;
      const QString text = lettersOf(25000);
      for (int k = 1; k <= 3; ++k)
        after += record(static_cast<qint16>(10 + k), today, text.mid((k - 1) * 10000, 10000).toLatin1(),
                        pieceTitle(k, QStringLiteral("Long")).toLatin1());
      return after;
    }
    case Change::Copy:
      return before;
  }
  return {};
}

const char* nameOf(Change change) {
  static const char* const names[] = {"update",          "update of a note in pieces", "delete in place",
                                      "delete by rewrite", "add one piece",            "add three pieces",
                                      "Save File As"};
  return names[static_cast<int>(change)];
}

// The files of a folder: name and bytes.
using Image = std::map<QString, QByteArray>;

ino_t inodeOf(const QString& path) {
  struct ::stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// What a power cut would leave of one folder, followed through the fault
// layer's watcher: a file's bytes reach the disk with a flush of the file, a
// name (made, renamed or removed) with a flush of the folder, and whatever
// was not flushed is lost. images() holds, for each flush, what the disk
// held just before it, and last what it held at the end.
class PowerCuts {
 public:
  explicit PowerCuts(const QString& folder) : m_folder(folder), m_folderInode(inodeOf(folder)) {
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
      const ino_t inode = inodeOf(folder + '/' + name);
      m_names[name] = inode;
      m_bytes[inode] = fixture::readAll(folder + '/' + name);
    }
  }

  void watch(Call call, int fd) {
    if (call != Call::SyncData && call != Call::SyncDir)
      return;
    struct ::stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
      return;
    m_images.push_back(image());
    if (call == Call::SyncData) {
      m_bytes[info.st_ino] = fixture::readAll(QStringLiteral("/proc/self/fd/%1").arg(fd));
    } else if (info.st_ino == m_folderInode) {
      m_names.clear();
      for (const QString& name : QDir(m_folder).entryList(QDir::Files | QDir::Hidden))
        m_names[name] = inodeOf(m_folder + '/' + name);
    }
  }

  std::vector<Image> images() const {
    std::vector<Image> all = m_images;
    all.push_back(image());
    return all;
  }

 private:
  Image image() const {
    Image files;
    for (const auto& [name, inode] : m_names) {
      const auto bytes = m_bytes.find(inode);
      files[name] = bytes != m_bytes.end() ? bytes->second : QByteArray();
    }
    return files;
  }

  QString m_folder;
  ino_t m_folderInode;
  std::map<QString, ino_t> m_names;
  std::map<ino_t, QByteArray> m_bytes;
  std::vector<Image> m_images;
};

bool restore(const QString& folder, const Image& image) {
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
    if (!QFile::remove(folder + '/' + name))
      return false;
  }
  for (const auto& [name, bytes] : image) {
    if (!fixture::writeAll(folder + '/' + name, bytes))
      return false;
  }
  return true;
}

QString describe(const Status& status) { return status.ok() ? QStringLiteral("no error") : status.error().message(); }

// Runs job in a child process killed at its nth call through the fault
// layer; true when it was killed there, false when it ended first.
bool killedAtCall(int n, const std::function<void()>& job) {
  const pid_t child = ::fork();
  if (child < 0)
    return false;
  if (child == 0) {
    int seen = 0;
    sysio::setFaultHook([&](Call) {
      if (++seen == n)
        ::kill(::getpid(), SIGKILL);
      return 0;
    });
    job();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

int callsOf(const std::function<void()>& job) {
  int calls = 0;
  sysio::setFaultHook([&](Call) {
    ++calls;
    return 0;
  });
  job();
  sysio::setFaultHook({});
  return calls;
}

}  // namespace

class JournalTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void aPowerCutAtEachFlush_data();
  void aPowerCutAtEachFlush();
  void aJournalIsRolledBackOrDiscarded_data();
  void aJournalIsRolledBackOrDiscarded();
  void aCrashDuringTheRollback();
  void aPowerCutDuringTheRollback();
  void aReaderWaitsForTheChangeOrIsBusy_data();
  void aReaderWaitsForTheChangeOrIsBusy();
  void aReaderWaitsForTheRollback();
  void aReaderThatMayNotWrite();
  void listingsBesideUpdatesNeverSeeAMixedRecord();
  void piecesAreUpdatedTogether();
  void aJournalWithoutItsFileIsNotAppliedToACopy();

 private:
  QString path() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  QString journal() const { return m_dir->filePath(QLatin1String(kJournal)); }
  // Leaves the journal and the file as a change killed right after its first
  // write into the file leaves them.
  bool leaveJournalOf(Change change);

  std::unique_ptr<QTemporaryDir> m_dir;
};

void JournalTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  QVERIFY(fixture::writeAll(path(), tenNotes()));
}

void JournalTest::cleanup() {
  sysio::setFaultHook({});
  sysio::setCallWatcher({});
  durable::setLockWait(5000ms);
  m_dir.reset();
}

void JournalTest::aPowerCutAtEachFlush_data() {
  QTest::addColumn<Change>("change");
  for (const Change change : {Change::Replace, Change::ReplacePieces, Change::DeleteInPlace, Change::DeleteByRewrite,
                              Change::AddOne, Change::AddThree, Change::Copy})
    QTest::newRow(nameOf(change)) << change;
}

void JournalTest::aPowerCutAtEachFlush() {
  // At every flush the change makes, the disk as a power cut would leave
  // it: once the next listing has rolled back any journal, the file is the
  // old contents or the new, byte for byte, and no journal is left.
  QFETCH(Change, change);
  PowerCuts cuts(m_dir->path());
  sysio::setCallWatcher([&](Call call, int fd) { cuts.watch(call, fd); });
  const Status status = run(change, path());
  sysio::setCallWatcher({});
  QVERIFY2(status.ok(), qPrintable(describe(status)));
  const QString changed = changedFile(change, path());
  const QByteArray after = changedNotes(change);
  QCOMPARE(fixture::readAll(changed), after);

  const std::vector<Image> images = cuts.images();
  QVERIFY(images.size() >= 3);
  int olds = 0;
  int news = 0;
  int journals = 0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    const QString where = QStringLiteral("power cut at flush %1 of %2").arg(i + 1).arg(images.size());
    QVERIFY(restore(m_dir->path(), images[i]));
    journals += static_cast<int>(images[i].count(QLatin1String(kJournal)));
    auto listed = listnotes(path());
    QVERIFY2(listed.ok(), qPrintable(where + ": " + (listed ? QString() : listed.error().message())));
    QVERIFY2(!QFileInfo::exists(journal()), qPrintable(where + ": the journal stayed"));
    const QByteArray now = fixture::readAll(changed);
    const bool isOld = change == Change::Copy ? !QFileInfo::exists(changed) : now == tenNotes();
    QVERIFY2(isOld || now == after,
             qPrintable(where + QStringLiteral(": the file is neither old nor new (%1 bytes)").arg(now.size())));
    if (change == Change::Copy)
      QCOMPARE(fixture::readAll(path()), tenNotes());
    olds += isOld;
    news += now == after;
  }
  QVERIFY(olds > 0);
  QVERIFY(news > 0);
  // A change in place flushed its journal first: some cuts found it.
  const bool inPlace = change != Change::DeleteByRewrite && change != Change::Copy;
  QCOMPARE(journals > 0, inPlace);
}

bool JournalTest::leaveJournalOf(Change change) {
  // The first write into the notes file comes after the journal's flushes.
  int calls = 0;
  int firstNotesWrite = 0;
  const ino_t notes = inodeOf(path());
  sysio::setCallWatcher([&](Call call, int fd) {
    ++calls;
    struct ::stat info {};
    if (firstNotesWrite == 0 && (call == Call::Write || call == Call::Truncate) && ::fstat(fd, &info) == 0 &&
        info.st_ino == notes)
      firstNotesWrite = calls;
  });
  const bool ran = run(change, path()).ok();
  sysio::setCallWatcher({});
  if (!ran || firstNotesWrite == 0 || !fixture::writeAll(path(), tenNotes()))
    return false;
  return killedAtCall(firstNotesWrite + 1, [&] { (void)run(change, path()); }) && QFileInfo::exists(journal());
}

void JournalTest::aJournalIsRolledBackOrDiscarded_data() {
  QTest::addColumn<Change>("change");
  QTest::addColumn<QString>("harm");
  for (const Change change : {Change::Replace, Change::DeleteInPlace, Change::AddThree}) {
    QTest::addRow("%s, whole", nameOf(change)) << change << QString();
    QTest::addRow("%s, cut short", nameOf(change)) << change << QStringLiteral("cut");
    QTest::addRow("%s, a byte changed", nameOf(change)) << change << QStringLiteral("byte");
    QTest::addRow("%s, empty", nameOf(change)) << change << QStringLiteral("empty");
  }
}

void JournalTest::aJournalIsRolledBackOrDiscarded() {
  // A whole journal left by a killed change puts the old contents back. A
  // torn one (a crash while it was written) is discarded and never applied:
  // it is laid here beside the file as the finished change left it, where
  // applying it would take the change back.
  QFETCH(Change, change);
  QFETCH(QString, harm);
  QVERIFY(leaveJournalOf(change));
  QVERIFY(fixture::readAll(path()) != tenNotes());
  QByteArray kept = fixture::readAll(journal());
  QVERIFY(kept.size() >= 40);  // an add keeps only the length
  if (harm == "cut")
    kept.chop(5);
  else if (harm == "byte")
    kept[kept.size() / 2] = static_cast<char>(kept[kept.size() / 2] ^ 0x20);
  else if (harm == "empty")
    kept.clear();
  QVERIFY(QFile::remove(journal()));

  if (harm.isEmpty()) {
    // As the kill left them: the file half changed, the journal whole.
    QVERIFY(fixture::writeAll(journal(), kept));
    QVERIFY(listnotes(path()).ok());
    QCOMPARE(fixture::readAll(path()), tenNotes());
  } else {
    QVERIFY(fixture::writeAll(path(), tenNotes()));
    QVERIFY(run(change, path()).ok());
    QVERIFY(fixture::writeAll(journal(), kept));
    auto listed = listnotes(path());
    QVERIFY2(listed.ok(), qPrintable(listed ? QString() : listed.error().message()));
    QCOMPARE(fixture::readAll(path()), changedNotes(change));
  }
  QCOMPARE(fixture::entriesOf(m_dir->path()), QStringList{"notes.jtf"});
}

void JournalTest::aCrashDuringTheRollback() {
  // The rollback killed at each of its calls: the next listing rolls back
  // again, and the file is the old one.
  QVERIFY(leaveJournalOf(Change::DeleteInPlace));
  const QByteArray torn = fixture::readAll(path());
  const QByteArray kept = fixture::readAll(journal());
  QVERIFY(torn != tenNotes());
  const int calls = callsOf([&] { QVERIFY(listnotes(path()).ok()); });
  QCOMPARE(fixture::readAll(path()), tenNotes());
  QVERIFY(calls > 5);
  int killed = 0;
  for (int n = 1; n <= calls; ++n) {
    QVERIFY(fixture::writeAll(path(), torn));
    QVERIFY(fixture::writeAll(journal(), kept));
    killed += killedAtCall(n, [&] { (void)listnotes(path()); });
    auto listed = listnotes(path());
    QVERIFY2(listed.ok(), qPrintable(QStringLiteral("killed at call %1: %2").arg(n).arg(listed ? QString() : listed.error().message())));
    QVERIFY2(fixture::readAll(path()) == tenNotes(), qPrintable(QStringLiteral("killed at call %1").arg(n)));
    QCOMPARE(fixture::entriesOf(m_dir->path()), QStringList{"notes.jtf"});
  }
  QCOMPARE(killed, calls);
}

void JournalTest::aPowerCutDuringTheRollback() {
  QVERIFY(leaveJournalOf(Change::ReplacePieces));
  PowerCuts cuts(m_dir->path());
  sysio::setCallWatcher([&](Call call, int fd) { cuts.watch(call, fd); });
  QVERIFY(listnotes(path()).ok());
  sysio::setCallWatcher({});
  const std::vector<Image> images = cuts.images();
  QVERIFY(images.size() >= 3);
  for (std::size_t i = 0; i < images.size(); ++i) {
    QVERIFY(restore(m_dir->path(), images[i]));
    QVERIFY(listnotes(path()).ok());
    QVERIFY2(fixture::readAll(path()) == tenNotes(), qPrintable(QStringLiteral("power cut at flush %1").arg(i + 1)));
    QCOMPARE(fixture::entriesOf(m_dir->path()), QStringList{"notes.jtf"});
  }
}

void JournalTest::aReaderWaitsForTheChangeOrIsBusy_data() {
  QTest::addColumn<bool>("waits");
  QTest::newRow("waits") << true;
  QTest::newRow("does not wait") << false;
}

void JournalTest::aReaderWaitsForTheChangeOrIsBusy() {
  // Another program holds the lock as a change does, and changes note 1
  // before it lets go.
  QFETCH(bool, waits);
  const QByteArray changed = note(1, 'z') + tenNotes().mid(kRecord);
  fixture::ForeignLock writer(path(), 300ms, [&] { (void)fixture::writeAll(path(), changed); });
  QVERIFY(writer.locked());
  QElapsedTimer timer;
  timer.start();
  auto listed = listnotes(path(), waits ? Wait::ForWriters : Wait::Never);
  auto read = readrecord(path(), 1, waits ? Wait::ForWriters : Wait::Never);
  const qint64 took = timer.elapsed();
  QVERIFY(writer.release());
  if (waits) {
    QVERIFY2(listed.ok() && read.ok(), "a reader that waits gave up");
    QVERIFY2(took >= 200, qPrintable(QStringLiteral("read after %1 ms").arg(took)));
    QCOMPARE(read.value(), note(1, 'z'));
    QCOMPARE(listed.value().notes.size(), std::size_t(10));
  } else {
    QVERIFY(!listed.ok() && !read.ok());
    QCOMPARE(listed.error().kind, Error::Kind::Busy);
    QCOMPARE(read.error().kind, Error::Kind::Busy);
    QVERIFY2(listed.error().message().contains(path()) && listed.error().message().contains("busy"),
             qPrintable(listed.error().message()));
    QVERIFY2(took < 100, qPrintable(QStringLiteral("waited %1 ms").arg(took)));
  }
}

void JournalTest::aReaderWaitsForTheRollback() {
  // A journal left by a killed change: a reader that may not wait is told
  // the file is busy and reads nothing half changed; one that waits rolls
  // it back and reads the old notes.
  QVERIFY(leaveJournalOf(Change::Replace));
  auto busy = readrecord(path(), 9, Wait::Never);
  QVERIFY(!busy.ok());
  QCOMPARE(busy.error().kind, Error::Kind::Busy);
  QVERIFY(QFileInfo::exists(journal()));
  auto read = readrecord(path(), 9);
  QVERIFY2(read.ok(), qPrintable(read ? QString() : read.error().message()));
  QCOMPARE(read.value(), note(9, 'i'));
  QVERIFY(!QFileInfo::exists(journal()));
  auto again = readrecord(path(), 9, Wait::Never);
  QVERIFY(again.ok());
  QCOMPARE(again.value(), note(9, 'i'));
}

void JournalTest::aReaderThatMayNotWrite() {
  // A reader that may not write the file cannot roll back a whole journal:
  // it says so rather than show a note half changed. A torn journal left
  // the file as it was, and it reads it.
  QVERIFY(leaveJournalOf(Change::Replace));
  const QByteArray kept = fixture::readAll(journal());
  QVERIFY(QFile::setPermissions(m_dir->path(), QFile::Permissions(0x7755)));
  QVERIFY(QFile::setPermissions(path(), QFile::Permissions(0x4444)));
  QVERIFY(QFile::setPermissions(journal(), QFile::Permissions(0x4444)));
  const auto readAs = [&]() -> std::optional<QString> {
    auto read = readrecord(path(), 9);
    if (read.ok())
      return QString::fromLatin1(read.value().mid(10012, 20)).trimmed();
    return QStringLiteral("error: ") + read.error().message();
  };
  const std::optional<QString> whole = fixture::runUnprivileged(readAs);
  if (whole && whole->startsWith(fixture::kNoChild))
    QSKIP(qPrintable(*whole));
  QVERIFY(whole);
  QVERIFY2(whole->startsWith("error: ") && whole->contains(path()) && whole->contains("rolled back"),
           qPrintable(*whole));
  QCOMPARE(fixture::readAll(journal()), kept);

  // Torn, it tells that the file was not touched yet.
  QVERIFY(QFile::setPermissions(path(), QFile::Permissions(0x6644)));
  QVERIFY(QFile::setPermissions(journal(), QFile::Permissions(0x6644)));
  QVERIFY(fixture::writeAll(journal(), kept.left(kept.size() - 3)));
  QVERIFY(fixture::writeAll(path(), tenNotes()));
  QVERIFY(QFile::setPermissions(path(), QFile::Permissions(0x4444)));
  const std::optional<QString> torn = fixture::runUnprivileged(readAs);
  QVERIFY(torn);
  QCOMPARE(*torn, QStringLiteral("title i"));
  QVERIFY(QFile::setPermissions(path(), QFile::Permissions(0x6644)));
}

void JournalTest::listingsBesideUpdatesNeverSeeAMixedRecord() {
  // Another process updates note 5 over and over, each time to a record of
  // one letter throughout, text and title; every listing and every read
  // here must see one letter only, never part of one update and part of
  // the next.
  QByteArray start = tenNotes();
  start.replace(4 * kRecord, kRecord, record(5, "05/05/25", QByteArray(10000, 'A'), QByteArray(40, 'A')));
  QVERIFY(fixture::writeAll(path(), start));
  int stop[2];
  QVERIFY(::pipe(stop) == 0);
  const pid_t writer = ::fork();
  QVERIFY(writer >= 0);
  if (writer == 0) {
    ::close(stop[1]);
    ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
    char byte = 0;
    for (int round = 1; ::read(stop[0], &byte, 1) < 0; ++round) {
      const QChar letter(u'A' + static_cast<char16_t>(round % 26));
      if (!replacenote(path(), 5, QString(40, letter), QString(10000, letter)).ok())
        ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(stop[0]);
  int rounds = 0;
  int changes = 0;
  char last = 'A';
  QElapsedTimer timer;
  timer.start();
  QString wrong;
  while (wrong.isEmpty() && (timer.elapsed() < 2000 || changes < 20) && timer.elapsed() < 20000) {
    ++rounds;
    auto listed = listnotes(path());
    auto read = readrecord(path(), 5);
    if (!listed || !read || listed.value().notes.size() != 10) {
      wrong = QStringLiteral("a read failed");
      break;
    }
    const QString title = listed.value().notes[4].title();
    if (title != QString(40, title[0]))
      wrong = QStringLiteral("listed the title %1").arg(title);
    const QByteArray& bytes = read.value();
    const char letter = bytes[12];
    if (bytes.mid(12, 10000) != QByteArray(10000, letter) || bytes.mid(10012, 40) != QByteArray(40, letter))
      wrong = QStringLiteral("read the text %1... with the title %2")
                  .arg(QString::fromLatin1(bytes.mid(12, 20)), QString::fromLatin1(bytes.mid(10012, 40)));
    changes += letter != last;
    last = letter;
  }
  ::close(stop[1]);
  int status = 0;
  QCOMPARE(::waitpid(writer, &status, 0), writer);
  QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the writer failed");
  QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(rounds).arg(wrong)));
  // Otherwise the test has shown nothing.
  QVERIFY2(changes >= 20, qPrintable(QStringLiteral("only %1 updates were seen in %2 rounds").arg(changes).arg(rounds)));
  qInfo("%d rounds saw %d updates", rounds, changes);
}

void JournalTest::piecesAreUpdatedTogether() {
  QVERIFY(run(Change::ReplacePieces, path()).ok());
  QCOMPARE(fixture::readAll(path()), changedNotes(Change::ReplacePieces));
  // A text of another number of pieces, or a piece that is no longer what
  // was shown, writes nothing.
  const QByteArray after = fixture::readAll(path());
  const Status more = replacepieces(path(), {{4, {}}, {5, {}}}, QStringLiteral("Long"), lettersOf(25000));
  QVERIFY(!more.ok());
  QVERIFY2(more.error().message().contains("3 pieces"), qPrintable(more.error().message()));
  const Status stale = replacepieces(path(), {{4, {}}, {5, note(5, 'e')}}, QStringLiteral("Long"), lettersOf(12000));
  QVERIFY(!stale.ok());
  QCOMPARE(stale.error().kind, Error::Kind::Changed);
  QCOMPARE(fixture::readAll(path()), after);
  // Only the two records are written into the file.
  qint64 written = 0;
  const ino_t notes = inodeOf(path());
  sysio::setCallWatcher([&](Call call, int fd) {
    struct ::stat info {};
    if (call == Call::Write && ::fstat(fd, &info) == 0 && info.st_ino == notes)
      ++written;
  });
  QVERIFY(replacepieces(path(), {{4, {}}, {5, {}}}, QStringLiteral("Short"), lettersOf(10001)).ok());
  sysio::setCallWatcher({});
  QCOMPARE(written, qint64(2));
  const QByteArray now = fixture::readAll(path());
  QCOMPARE(now.size(), 10 * kRecord);
  QCOMPARE(now.left(3 * kRecord), tenNotes().left(3 * kRecord));
  QCOMPARE(now.mid(5 * kRecord), tenNotes().mid(5 * kRecord));
  QCOMPARE(recordAt(now, 5).mid(10012, 10), QByteArray("[2] Short "));
}

void JournalTest::aJournalWithoutItsFileIsNotAppliedToACopy() {
  // The notes file was removed after a crash left its journal; Save File As
  // then makes a new file under its name, which the journal must not touch.
  QVERIFY(leaveJournalOf(Change::Replace));
  QVERIFY(QFile::remove(path()));
  const QString source = m_dir->filePath(QStringLiteral("source.jtf"));
  QByteArray other = tenNotes();
  other.replace(8 * kRecord, kRecord, note(9, 'z'));
  QVERIFY(fixture::writeAll(source, other));
  QVERIFY(copynotesfile(source, path()).ok());
  QVERIFY(listnotes(path()).ok());
  QCOMPARE(fixture::readAll(path()), other);
  QCOMPARE(fixture::entriesOf(m_dir->path()), (QStringList{"notes.jtf", "source.jtf"}));
}

QTEST_GUILESS_MAIN(JournalTest)
#include "tst_journal.moc"
