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
#include <optional>
#include <thread>

using namespace notesfile;
using fixture::kRecord;
using fixture::note;
using fixture::record;
using fixture::recordAt;
using sysio::Call;

namespace {

enum class Change { Add, Replace, Delete, CopyOnto };
// What the other window did after this one listed the file.
enum class Other { DeletedTheFirst, UpdatedTheNote };

}  // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Other)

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

  void aStaleChangeIsRefused_data();
  void aStaleChangeIsRefused();
  void theCheckIsMadeUnderTheLock_data();
  void theCheckIsMadeUnderTheLock();
  void aStaleChangeIsRefusedAcrossProcesses();
  void randomChangesFromSeveralProcesses();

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
  std::unique_ptr<fixture::ForeignLock> program;
  if (sameProcess) {
    window = std::make_unique<WindowLock>(path());
    QVERIFY(window->locked());
  } else {
    program = std::make_unique<fixture::ForeignLock>(path());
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
  fixture::ForeignLock program(notes, 300ms, [&] { (void)fixture::writeAll(notes, four); });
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

void ConcurrencyTest::aStaleChangeIsRefused_data() {
  QTest::addColumn<bool>("deleting");
  QTest::addColumn<bool>("wholeRecord");
  QTest::addColumn<Other>("other");
  QTest::addColumn<int>("position");
  for (const bool deleting : {false, true}) {
    for (const bool whole : {false, true}) {
      const char* what = deleting ? "delete" : "replace";
      const char* by = whole ? "the record" : "the listed fields";
      QTest::addRow("%s by %s, the first note deleted", what, by) << deleting << whole << Other::DeletedTheFirst << 2;
      QTest::addRow("%s by %s, the note updated", what, by) << deleting << whole << Other::UpdatedTheNote << 2;
      QTest::addRow("%s by %s, the last note now past the end", what, by)
          << deleting << whole << Other::DeletedTheFirst << 3;
    }
  }
}

void ConcurrencyTest::aStaleChangeIsRefused() {
  // Window A lists the file and shows a note; window B then changes the
  // file; A's change, made with what it showed, must be refused.
  QFETCH(bool, deleting);
  QFETCH(bool, wholeRecord);
  QFETCH(Other, other);
  QFETCH(int, position);
  const auto expectation = [&](int at) -> std::optional<RecordCheck> {
    auto listed = listnotes(path());
    auto bytes = readrecord(path(), at);
    if (!listed || !bytes || static_cast<int>(listed.value().notes.size()) < at)
      return std::nullopt;
    return RecordCheck{at, wholeRecord ? bytes.value() : listed.value().notes[at - 1].keyBytes()};
  };
  const auto changeOfA = [&](const RecordCheck& check) {
    return deleting ? deletenote(path(), check) : replacenote(path(), check, QStringLiteral("A's"), QStringLiteral("a"));
  };
  const std::optional<RecordCheck> shown = expectation(position);
  QVERIFY(shown);

  const Status ofB = other == Other::DeletedTheFirst
                         ? deletenote(path(), 1)
                         : replacenote(path(), position, QStringLiteral("B's"), QStringLiteral("b"));
  QVERIFY2(ofB.ok(), qPrintable(describe(ofB)));
  const QByteArray afterB = fixture::readAll(path());

  const Status ofA = changeOfA(*shown);
  QVERIFY2(!ofA.ok(), "a change from an out-of-date listing was made");
  QCOMPARE(ofA.error().kind, Error::Kind::Changed);
  QVERIFY2(ofA.error().message().contains(path()), qPrintable(ofA.error().message()));
  QCOMPARE(fixture::readAll(path()), afterB);
  QCOMPARE(entries(), (QStringList{"notes.jtf", "source.jtf"}));

  // Listed again, the note now at the position can be changed.
  if (const std::optional<RecordCheck> fresh = expectation(2)) {
    const Status again = changeOfA(*fresh);
    QVERIFY2(again.ok(), qPrintable(describe(again)));
    QVERIFY(fixture::readAll(path()) != afterB);
  }
}

void ConcurrencyTest::theCheckIsMadeUnderTheLock_data() {
  QTest::addColumn<bool>("deleting");
  QTest::addColumn<bool>("wholeRecord");
  QTest::newRow("replace by the listed fields") << false << false;
  QTest::newRow("replace by the record") << false << true;
  QTest::newRow("delete by the listed fields") << true << false;
  QTest::newRow("delete by the record") << true << true;
}

void ConcurrencyTest::theCheckIsMadeUnderTheLock() {
  // Another program writes note 2 over just before this change gets the
  // lock: a check made before the lock would have passed.
  QFETCH(bool, deleting);
  QFETCH(bool, wholeRecord);
  const QString notes = path();
  auto listed = listnotes(notes);
  QVERIFY(listed.ok());
  const RecordCheck check{2, wholeRecord ? note(2, 'b') : listed.value().notes[1].keyBytes()};
  const QByteArray overwritten = note(1, 'a') + note(2, 'x') + note(3, 'c');
  sysio::setFaultHook(onceAt(Call::Lock, [&] { (void)fixture::writeAll(notes, overwritten); }));
  const Status status = deleting ? deletenote(notes, check) : replacenote(notes, check, QStringLiteral("A's"), "a");
  sysio::setFaultHook({});
  QVERIFY2(!status.ok(), "changed a note that another program had changed");
  QCOMPARE(status.error().kind, Error::Kind::Changed);
  QCOMPARE(fixture::readAll(notes), overwritten);
  QCOMPARE(entries(), (QStringList{"notes.jtf", "source.jtf"}));
}

void ConcurrencyTest::aStaleChangeIsRefusedAcrossProcesses() {
  const QString notes = path();
  auto shown = readrecord(notes, 2);
  QVERIFY(shown.ok());
  QCOMPARE(inChild([&] { return deletenote(notes, 1).ok() ? 0 : 1; }), 0);
  const QByteArray afterOther = note(1, 'b') + note(2, 'c');
  QCOMPARE(fixture::readAll(notes), afterOther);

  const Status replaced = replacenote(notes, RecordCheck{2, shown.value()}, QStringLiteral("A's"), "a");
  QVERIFY(!replaced.ok());
  QCOMPARE(replaced.error().kind, Error::Kind::Changed);
  const Status deleted = deletenote(notes, RecordCheck{2, shown.value()});
  QVERIFY(!deleted.ok());
  QCOMPARE(deleted.error().kind, Error::Kind::Changed);
  QCOMPARE(fixture::readAll(notes), afterOther);
}

namespace {

constexpr int kStressProcesses = 4;
constexpr auto kStressTime = 1500ms;
constexpr int kStressInitialNotes = 12;

QString initialText(int i) { return QStringLiteral("init-%1").arg(i); }

// One process of the stress run: lists, picks a note, reads it and changes
// it with the check, or adds, until the deadline. Every change it is told
// succeeded goes to its log, one line each: "A text", "U old new", "D old",
// and "R" for a change refused as stale. Any other failure is "E message".
int stressProcess(const QString& notes, quint32 seed, int process, const QString& logPath,
                  std::chrono::steady_clock::time_point deadline) {
  QFile log(logPath);
  if (!log.open(QIODevice::WriteOnly))
    return 2;
  const auto line = [&](const QString& text) { log.write((text + QLatin1Char('\n')).toUtf8()); };
  const auto failed = [&](const QString& what, const Error& error) {
    line(QStringLiteral("E %1: %2").arg(what, error.message()));
    log.close();
    return 1;
  };
  QRandomGenerator random(seed + static_cast<quint32>(process));
  for (int n = 1; std::chrono::steady_clock::now() < deadline; ++n) {
    auto listed = listnotes(notes);
    if (!listed)
      return failed(QStringLiteral("list"), listed.error());
    const std::vector<ListedNote>& shown = listed.value().notes;
    const int choice = shown.empty() ? 0 : static_cast<int>(random.bounded(3));
    const QString text = QStringLiteral("p%1-%2").arg(process).arg(n);
    if (choice == 0) {
      if (const Status added = appendpieces(notes, QStringLiteral("add ") + text, text); !added.ok())
        return failed(QStringLiteral("add"), added.error());
      line(QStringLiteral("A ") + text);
      continue;
    }
    const ListedNote& chosen = shown[random.bounded(static_cast<quint32>(shown.size()))];
    auto bytes = readrecord(notes, chosen.position);
    if (!bytes) {
      if (bytes.error().reason.startsWith(QStringLiteral("there is no note")))
        continue;  // the file became shorter since the listing
      return failed(QStringLiteral("read"), bytes.error());
    }
    const QString old = withoutTrailingSpaces(decodeRecord(bytes.value().constData()).content);
    const RecordCheck check{chosen.position, bytes.value()};
    const Status status = choice == 1 ? replacenote(notes, check, QStringLiteral("upd ") + text, text)
                                      : deletenote(notes, check);
    if (status.ok())
      line(choice == 1 ? QStringLiteral("U %1 %2").arg(old, text) : QStringLiteral("D ") + old);
    else if (status.error().kind == Error::Kind::Changed)
      line(QStringLiteral("R"));
    else
      return failed(choice == 1 ? QStringLiteral("update") : QStringLiteral("delete"), status.error());
  }
  log.close();
  return 0;
}

}  // namespace

void ConcurrencyTest::randomChangesFromSeveralProcesses() {
  bool given = false;
  const quint32 seed = qEnvironmentVariable("JOTTERLY_STRESS_SEED").toUInt(&given);
  const quint32 used = given ? seed : QRandomGenerator::system()->generate();
  std::printf("stress seed %u (JOTTERLY_STRESS_SEED=%u replays its choices)\n", used, used);
  std::fflush(stdout);

  const QString notes = path();
  QByteArray start;
  for (int i = 1; i <= kStressInitialNotes; ++i)
    start += record(static_cast<qint16>(i), "01/01/21", initialText(i).toLatin1(), ("title " + initialText(i)).toLatin1());
  QVERIFY(fixture::writeAll(notes, start));

  const auto deadline = std::chrono::steady_clock::now() + kStressTime;
  QList<pid_t> children;
  for (int k = 0; k < kStressProcesses; ++k) {
    const QString log = m_dir->filePath(QStringLiteral("log-%1").arg(k));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0)
      ::_exit(stressProcess(notes, used, k, log, deadline));
    children.append(child);
  }
  QStringList failures;
  for (int k = 0; k < kStressProcesses; ++k) {
    int status = 0;
    if (::waitpid(children[k], &status, 0) != children[k] || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failures.append(QStringLiteral("process %1 failed: %2").arg(k).arg(
          QString::fromUtf8(fixture::readAll(m_dir->filePath(QStringLiteral("log-%1").arg(k)))).section('\n', -2)));
  }
  QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));

  // The model: every note the file should hold, by its text (each is unique),
  // with the note it grew from by updates, the first of which was an initial
  // note or an add.
  struct Expected {
    QString title;
    QString root;  // the initial note or the add it grew from
  };
  QHash<QString, Expected> made;
  QHash<QString, QString> updatedFrom;  // new text -> old text
  QHash<QString, int> addOrder;         // added text -> its place among the process's adds
  QHash<QString, int> addProcess;
  for (int i = 1; i <= kStressInitialNotes; ++i)
    made.insert(initialText(i), {QStringLiteral("title ") + initialText(i), initialText(i)});
  QList<QStringList> consuming;
  int acknowledged = 0;
  int refused = 0;
  for (int k = 0; k < kStressProcesses; ++k) {
    const QStringList lines =
        QString::fromUtf8(fixture::readAll(m_dir->filePath(QStringLiteral("log-%1").arg(k)))).split('\n', Qt::SkipEmptyParts);
    int adds = 0;
    for (const QString& entry : lines) {
      const QStringList word = entry.split(' ');
      if (word[0] == "R") {
        ++refused;
        continue;
      }
      ++acknowledged;
      if (word[0] == "A") {
        made.insert(word[1], {QStringLiteral("[1] add ") + word[1], word[1]});
        addOrder.insert(word[1], ++adds);
        addProcess.insert(word[1], k);
      } else if (word[0] == "U") {
        made.insert(word[2], {QStringLiteral("upd ") + word[2], QString()});
        updatedFrom.insert(word[2], word[1]);
        consuming.append(word);
      } else {
        consuming.append(word);
      }
    }
  }
  QSet<QString> gone;
  for (const QStringList& word : consuming) {
    const QString& old = word[1];
    QVERIFY2(made.contains(old), qPrintable(QStringLiteral("%1 acknowledged for a note never made").arg(word.join(' '))));
    QVERIFY2(!gone.contains(old), qPrintable(QStringLiteral("%1 was deleted or updated twice").arg(old)));
    gone.insert(old);
  }
  const auto rootOf = [&](QString text) {
    while (updatedFrom.contains(text))
      text = updatedFrom.value(text);
    return text;
  };
  const QString today = todaytext();

  const QByteArray after = fixture::readAll(notes);
  QCOMPARE(after.size() % kRecord, 0);
  QSet<QString> found;
  int lastInitial = 0;
  bool sawAdd = false;
  QHash<int, int> lastAddOf;
  for (int p = 1; p <= fixture::wholeRecords(after.size()); ++p) {
    const noterec rec = decodeRecord(recordAt(after, p).constData());
    const QString text = withoutTrailingSpaces(rec.content);
    const QString where = QStringLiteral("record %1 (%2)").arg(p).arg(text);
    QVERIFY2(rec.num == p, qPrintable(where + QStringLiteral(" is numbered %1").arg(rec.num)));
    QVERIFY2(made.contains(text) && !gone.contains(text), qPrintable(where + " should not be there"));
    QVERIFY2(!found.contains(text), qPrintable(where + " is there twice"));
    found.insert(text);
    QCOMPARE(withoutTrailingSpaces(rec.title), made.value(text).title);
    const QString root = rootOf(text);
    const bool initial = root.startsWith(QStringLiteral("init-"));
    QCOMPARE(withoutTrailingSpaces(rec.created), initial ? QStringLiteral("01/01/21") : today);
    // Changes keep the order of the notes, and adds go at the end.
    if (initial) {
      const int index = root.mid(5).toInt();
      QVERIFY2(!sawAdd && index > lastInitial, qPrintable(where + " is out of order"));
      lastInitial = index;
    } else {
      sawAdd = true;
      const int process = addProcess.value(root);
      QVERIFY2(addOrder.value(root) > lastAddOf.value(process), qPrintable(where + " is out of order"));
      lastAddOf.insert(process, addOrder.value(root));
    }
  }
  for (auto it = made.cbegin(); it != made.cend(); ++it)
    QVERIFY2(gone.contains(it.key()) || found.contains(it.key()), qPrintable(it.key() + " is missing"));
  std::printf("%d changes acknowledged, %d refused as stale, %d notes at the end\n", acknowledged, refused,
              static_cast<int>(found.size()));
  QVERIFY2(acknowledged >= 20, "too few changes to tell anything");
}

QTEST_GUILESS_MAIN(ConcurrencyTest)
#include "tst_concurrency.moc"
