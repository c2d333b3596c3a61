// Failures of every kind, real and injected: a folder that cannot be
// written, a full disk, a scratch file that cannot be made, a failure at each
// system call of every operation, and a crash at each of them. After each,
// no note may be lost or changed, no scratch file may stay behind, and the
// error must name the file and the system's reason.

#include "notesfixture.h"

#include "notesfile.h"
#include "noterec.h"
#include "sysio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace notesfile;
using fixture::kRecord;
using fixture::note;
using fixture::record;
using fixture::recordAt;
using sysio::Call;
using fixture::Unmount;

namespace {

// Delete takes note 2 of 3, which rewrites the file through a replacement
// file; DeleteLast note 3 of 3, which moves nothing and is made in place.
enum class Operation { List, Read, Replace, Delete, DeleteLast, AddOne, AddThree, Copy, CopyOver };
// Something that opens like a file but is none.
enum class Kind { NamedPipe, Folder, DeviceNode, DevNull, DevZero };

}  // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(durable::sysio::Call)
Q_DECLARE_METATYPE(Kind)

namespace {

const QString kLongText = [] {
  QString text;
  for (int i = 0; i < 25000; ++i)
    text.append(QChar(u'a' + static_cast<char16_t>(i % 26)));
  return text;
}();

QByteArray threeNotes() { return note(1, 'a') + note(2, 'b') + note(3, 'c'); }

bool isCopy(Operation op) { return op == Operation::Copy || op == Operation::CopyOver; }
// The changes made through a replacement file, renamed into place.
bool isRewrite(Operation op) { return op == Operation::Delete || isCopy(op); }
bool isAdd(Operation op) { return op == Operation::AddOne || op == Operation::AddThree; }
// The changes made in place under the journal, adds aside.
bool isInPlace(Operation op) { return op == Operation::Replace || op == Operation::DeleteLast; }
// The changes of one note in the notes file.
bool changesANote(Operation op) { return op == Operation::Replace || op == Operation::Delete || op == Operation::DeleteLast; }

QString copyTarget(const QString& notes) { return QFileInfo(notes).absolutePath() + QStringLiteral("/copy.jtf"); }

// The file a rewrite or a copy puts in place.
QString changedFile(Operation op, const QString& notes) { return isCopy(op) ? copyTarget(notes) : notes; }

// What a copy over an existing file finds there: that file is locked and replaced.
const QByteArray kOlderCopy = QByteArray(2 * 10052, 'o');

// Where a copy goes: nothing, or an older file for a copy over it.
bool prepareTarget(Operation op, const QString& notes) {
  QFile::remove(copyTarget(notes));
  return op != Operation::CopyOver || fixture::writeAll(copyTarget(notes), kOlderCopy);
}

Status run(Operation op, const QString& path) {
  switch (op) {
    case Operation::List: {
      auto listed = listnotes(path);
      return listed ? Status() : Status(listed.error());
    }
    case Operation::Read: {
      auto read = readnote(path, 2);
      return read ? Status() : Status(read.error());
    }
    case Operation::Replace:
      return replacenote(path, 2, QStringLiteral("Changed"), QStringLiteral("changed"));
    case Operation::Delete:
      return deletenote(path, 2);
    case Operation::DeleteLast:
      return deletenote(path, 3);
    case Operation::AddOne:
      return appendpieces(path, QStringLiteral("New"), QStringLiteral("new"));
    case Operation::AddThree:
      return appendpieces(path, QStringLiteral("Long"), kLongText);
    case Operation::Copy:
    case Operation::CopyOver:
      return copynotesfile(path, copyTarget(path));
  }
  return {};
}

// The new contents of the changed file after a change that completed: note 2
// changed, or note 2 or 3 left out (a shorter last piece then completed with
// zero bytes).
QByteArray rewritten(Operation op, const QByteArray& before) {
  if (op == Operation::Replace) {
    QByteArray changed = before;
    changed.replace(kRecord + 12, 10000, QByteArray("changed").leftJustified(10000, ' '));
    changed.replace(kRecord + 10012, 40, QByteArray("Changed").leftJustified(40, ' '));
    return changed;
  }
  QByteArray whole = before;
  whole.append(QByteArray((kRecord - whole.size() % kRecord) % kRecord, '\0'));
  if (op == Operation::Delete || op == Operation::DeleteLast) {
    const int gone = op == Operation::Delete ? 2 : 3;
    QByteArray kept;
    for (int p = 1; p <= fixture::wholeRecords(whole.size()); ++p) {
      QByteArray rec = recordAt(whole, p);
      if (p == gone || fixture::numAt(whole, p) <= 0)
        continue;
      const int num = fixture::wholeRecords(kept.size()) + 1;
      rec[0] = static_cast<char>(num);
      rec[1] = 0;
      kept += rec;
    }
    return kept;
  }
  return before;
}

// The records an add appends, in order.
QList<QByteArray> addedPieces(Operation op, int firstPosition) {
  const QByteArray today = fitField(todaytext(), 10).toLatin1();
  if (op == Operation::AddOne)
    return {record(static_cast<qint16>(firstPosition), today, "new", "[1] New")};
  QList<QByteArray> pieces;
  for (int k = 1; k <= 3; ++k) {
    pieces.append(record(static_cast<qint16>(firstPosition + k - 1), today, kLongText.mid((k - 1) * 10000, 10000).toLatin1(),
                         pieceTitle(k, QStringLiteral("Long")).toLatin1()));
  }
  return pieces;
}

// How many whole pieces of the add follow the old contents, or -1 when the
// file is not the old contents followed by whole pieces.
int piecesAfter(Operation op, const QByteArray& before, const QByteArray& after) {
  if (!after.startsWith(before) || (after.size() - before.size()) % kRecord != 0)
    return -1;
  const QList<QByteArray> pieces = addedPieces(op, fixture::wholeRecords(before.size()) + 1);
  const int added = fixture::wholeRecords(after.size() - before.size());
  if (added > pieces.size())
    return -1;
  for (int k = 0; k < added; ++k) {
    if (after.mid(before.size() + k * kRecord, kRecord) != pieces[k])
      return -1;
  }
  return added;
}

QString describe(const Status& status) { return !status.ok() ? status.error().message() : QStringLiteral("no error"); }

const char* callName(Call call) {
  switch (call) {
    case Call::Open: return "open";
    case Call::MakeScratch: return "mkostemp";
    case Call::Stat: return "fstat";
    case Call::Access: return "faccessat";
    case Call::Read: return "pread";
    case Call::Write: return "pwrite";
    case Call::Map: return "mmap";
    case Call::Truncate: return "ftruncate";
    case Call::SyncData: return "fdatasync";
    case Call::SyncDir: return "fsync of the folder";
    case Call::Chmod: return "fchmod";
    case Call::Chown: return "fchown";
    case Call::Close: return "close";
    case Call::Rename: return "rename";
    case Call::Unlink: return "unlink";
    case Call::Lock: return "flock";
    case Call::Clone: return "ioctl FICLONE";
    case Call::CopyRange: return "copy_file_range";
    case Call::Link: return "linkat";
    case Call::FreeSpace: return "statvfs";
    case Call::Seek: return "lseek";
    case Call::MakeFolder: return "mkdir";
  }
  return "?";
}

// The system calls an operation makes when nothing fails.
QList<Call> callsOf(Operation op, const QString& path, const QByteArray& before) {
  if (!fixture::writeAll(path, before))
    return {};
  if (!prepareTarget(op, path))
    return {};
  QList<Call> calls;
  sysio::setFaultHook([&calls](Call call) {
    calls.append(call);
    return 0;
  });
  const Status status = run(op, path);
  sysio::setFaultHook({});
  if (!status.ok())
    return {};
  return calls;
}

// Fills the file system with one file of whole pages, leaving nothing free.
bool fillUp(const QString& filler) {
  const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return false;
  const QByteArray page(4096, 'F');
  while (::write(fd, page.constData(), page.size()) == page.size()) {
  }
  const int error = errno;
  ::close(fd);
  return error == ENOSPC;
}

const char* nameOf(Operation op) {
  static const char* const names[] = {"list",          "read",          "replace",
                                      "delete",        "delete the last", "add one piece",
                                      "add three pieces", "copy",        "copy over a file"};
  return names[static_cast<int>(op)];
}

void addOperationRows(std::initializer_list<Operation> ops) {
  QTest::addColumn<Operation>("op");
  for (const Operation op : ops)
    QTest::newRow(nameOf(op)) << op;
}

}  // namespace

class FailuresTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void errorsNameFileAndReason_data();
  void errorsNameFileAndReason();
  void onlyARegularFileIsANotesFile_data();
  void onlyARegularFileIsANotesFile();
  void aLinkToANotesFileIsOne_data();
  void aLinkToANotesFileIsOne();
  void aCopyGoesOnlyOverARegularFile_data();
  void aCopyGoesOnlyOverARegularFile();
  void readOnlyFolder_data();
  void readOnlyFolder();
  void readOnlyNotesFileCanStillBeRead();
  void fullDisk();
  void scratchFileCannotBeMade();
  void aFileInTheWayOfTheJournal_data();
  void aFileInTheWayOfTheJournal();

  void changesAreFlushedBeforeTheyReport_data();
  void changesAreFlushedBeforeTheyReport();
  void failureAtEachCall_data();
  void failureAtEachCall();
  void aFailureAfterThePointOfNoReturnIsAWarning_data();
  void aFailureAfterThePointOfNoReturnIsAWarning();
  void failureAtEachCallOfAnOddFile_data();
  void failureAtEachCallOfAnOddFile();
  void crashAtEachCall_data();
  void crashAtEachCall();

 private:
  void checkFailureAtEachCall(Operation op, const QByteArray& before);
  QString path() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }

  std::unique_ptr<QTemporaryDir> m_dir;
};

void FailuresTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
}

void FailuresTest::cleanup() {
  sysio::setFaultHook({});
  m_dir.reset();
}

void FailuresTest::errorsNameFileAndReason_data() {
  QTest::addColumn<Operation>("op");
  QTest::addColumn<QString>("where");
  QTest::addColumn<int>("reason");
  for (const Operation op : {Operation::List, Operation::Read, Operation::Replace, Operation::Delete,
                             Operation::AddOne, Operation::AddThree}) {
    QTest::addRow("%s, missing folder", nameOf(op)) << op << "missing/notes.jtf" << ENOENT;
    QTest::addRow("%s, a folder in its place", nameOf(op)) << op << "folder.jtf" << 0;
  }
}

void FailuresTest::errorsNameFileAndReason() {
  QFETCH(Operation, op);
  QFETCH(QString, where);
  QFETCH(int, reason);
  QVERIFY(QDir(m_dir->path()).mkdir("folder.jtf"));
  const QString target = m_dir->filePath(where);
  const QStringList before = fixture::entriesOf(m_dir->path());

  const Status failed = run(op, target);
  QVERIFY(!failed.ok());
  QVERIFY2(failed.error().message().startsWith("Could not ") && failed.error().message().contains(target),
           qPrintable(failed.error().message()));
  if (reason != 0)
    QVERIFY2(fixture::namesPathAndReason(failed.error(), target, reason), qPrintable(failed.error().message()));
  else
    QVERIFY2(!failed.error().reason.isEmpty(), qPrintable(failed.error().message()));
  QCOMPARE(fixture::entriesOf(m_dir->path()), before);
  QVERIFY(fixture::entriesOf(m_dir->filePath("folder.jtf")).isEmpty());
}

namespace {

// Makes a thing of that kind in folder, or names one of the system's;
// gives the path the operations are to be tried on.
QString makeKind(Kind kind, const QString& folder) {
  const QString path = folder + QStringLiteral("/notes.jtf");
  const QByteArray native = QFile::encodeName(path);
  switch (kind) {
    case Kind::NamedPipe:
      return ::mkfifo(native.constData(), 0644) == 0 ? path : QString();
    case Kind::Folder:
      return QDir().mkdir(path) ? path : QString();
    case Kind::DeviceNode:  // the device of /dev/null, here
      return ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? path : QString();
    case Kind::DevNull:
      return QStringLiteral("/dev/null");
    case Kind::DevZero:
      return QStringLiteral("/dev/zero");
  }
  return {};
}

QString reasonOf(Kind kind) {
  switch (kind) {
    case Kind::NamedPipe:
      return QStringLiteral("it is a named pipe, not a regular file");
    case Kind::Folder:
      return fixture::reasonFor(EISDIR);
    default:
      return QStringLiteral("it is a device, not a regular file");
  }
}

mode_t typeOf(const QString& path) {
  struct ::stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

}  // namespace

void FailuresTest::onlyARegularFileIsANotesFile_data() {
  QTest::addColumn<Kind>("kind");
  QTest::addColumn<Operation>("op");
  const std::pair<Kind, const char*> kinds[] = {{Kind::NamedPipe, "a named pipe"},
                                                {Kind::Folder, "a folder"},
                                                {Kind::DeviceNode, "a device node"},
                                                {Kind::DevNull, "/dev/null"},
                                                {Kind::DevZero, "/dev/zero"}};
  for (const auto& [kind, name] : kinds) {
    for (const Operation op : {Operation::List, Operation::Read, Operation::Replace, Operation::Delete,
                               Operation::AddOne, Operation::Copy})
      QTest::addRow("%s, %s", name, nameOf(op)) << kind << op;
  }
}

void FailuresTest::onlyARegularFileIsANotesFile() {
  // A named pipe opened without O_NONBLOCK waits for a writer for ever, and
  // /dev/zero read as an empty notes file; each must be refused, at once.
  QFETCH(Kind, kind);
  QFETCH(Operation, op);
  if (kind == Kind::DeviceNode && ::geteuid() != 0)
    QSKIP("making a device node needs root");
  const QString notes = makeKind(kind, m_dir->path());
  QVERIFY2(!notes.isEmpty(), qPrintable(fixture::reasonFor(errno)));
  const mode_t type = typeOf(notes);
  const QStringList entries = fixture::entriesOf(m_dir->path());

  ::alarm(10);  // a wait without end ends the test
  const Status status = op == Operation::Copy ? copynotesfile(notes, copyTarget(m_dir->filePath("notes.jtf")))
                                              : run(op, notes);
  ::alarm(0);
  QVERIFY2(!status.ok(), "taken for a notes file");
  const QString message = status.error().message();
  const QString named = op == Operation::Copy ? copyTarget(m_dir->filePath("notes.jtf")) : notes;
  QVERIFY2(message.contains(named) && message.contains(reasonOf(kind)), qPrintable(message));
  QCOMPARE(fixture::entriesOf(m_dir->path()), entries);
  QCOMPARE(typeOf(notes), type);
}

void FailuresTest::aLinkToANotesFileIsOne_data() {
  addOperationRows({Operation::List, Operation::Read, Operation::Replace, Operation::Delete, Operation::AddOne,
                    Operation::Copy});
}

void FailuresTest::aLinkToANotesFileIsOne() {
  QFETCH(Operation, op);
  const QString real = m_dir->filePath("real.jtf");
  QVERIFY(fixture::writeAll(real, threeNotes()));
  QVERIFY(QFile::link(real, path()));
  const Status status = run(op, path());
  QVERIFY2(status.ok(), qPrintable(describe(status)));
  QCOMPARE(typeOf(path()), mode_t(S_IFLNK));
  if (changesANote(op))
    QCOMPARE(fixture::readAll(real), rewritten(op, threeNotes()));
  else if (isAdd(op))
    QCOMPARE(piecesAfter(op, threeNotes(), fixture::readAll(real)), 1);
  else
    QCOMPARE(fixture::readAll(real), threeNotes());
  if (isCopy(op))
    QCOMPARE(fixture::readAll(copyTarget(path())), threeNotes());
}

void FailuresTest::aCopyGoesOnlyOverARegularFile_data() {
  QTest::addColumn<Kind>("kind");
  QTest::newRow("a named pipe") << Kind::NamedPipe;
  QTest::newRow("a folder") << Kind::Folder;
  QTest::newRow("a device node") << Kind::DeviceNode;
}

void FailuresTest::aCopyGoesOnlyOverARegularFile() {
  // A rename would put the copy in the place of a pipe or a device.
  QFETCH(Kind, kind);
  if (kind == Kind::DeviceNode && ::geteuid() != 0)
    QSKIP("making a device node needs root");
  const QString place = m_dir->filePath("place");
  QVERIFY(QDir().mkdir(place));
  const QString target = makeKind(kind, place);
  QVERIFY2(!target.isEmpty(), qPrintable(fixture::reasonFor(errno)));
  const mode_t type = typeOf(target);
  QVERIFY(fixture::writeAll(path(), threeNotes()));

  ::alarm(10);
  const Status status = copynotesfile(path(), target);
  ::alarm(0);
  QVERIFY2(!status.ok(), "copied over what is no regular file");
  QVERIFY2(status.error().message().contains(target) && status.error().message().contains(reasonOf(kind)),
           qPrintable(status.error().message()));
  QCOMPARE(typeOf(target), type);
  QCOMPARE(fixture::entriesOf(place), QStringList{"notes.jtf"});
  QCOMPARE(fixture::readAll(path()), threeNotes());
}

void FailuresTest::readOnlyFolder_data() {
  addOperationRows({Operation::List, Operation::Replace, Operation::Delete, Operation::AddOne, Operation::Copy});
}

void FailuresTest::readOnlyFolder() {
  QFETCH(Operation, op);
  // The temporary folder is open to everyone so that the unprivileged child
  // can reach into it; the folder of the notes file is read-only.
  QVERIFY(QFile::setPermissions(m_dir->path(), QFile::Permissions(0x7755)));
  const QString locked = m_dir->filePath("locked");
  QVERIFY(QDir().mkdir(locked));
  const QString notes = locked + "/notes.jtf";
  const QString missing = locked + "/new.jtf";
  QVERIFY(fixture::writeAll(notes, threeNotes()));
  // Rewrites may write the notes file itself; an add may not.
  const QFile::Permissions writable(0x6666);
  const QFile::Permissions readable(0x4444);
  QVERIFY(QFile::setPermissions(notes, op == Operation::AddOne ? readable : writable));
  QVERIFY(QFile::setPermissions(locked, QFile::Permissions(0x5555)));

  const QString target = op == Operation::List ? missing : changedFile(op, notes);
  const std::optional<QString> outcome = fixture::runUnprivileged([&]() -> std::optional<QString> {
    if (!listnotes(notes).ok())
      return QStringLiteral("the unprivileged child cannot reach the notes file");
    const Status status = run(op, target);
    return !status.ok() ? std::optional<QString>(status.error().message()) : std::nullopt;
  });
  QVERIFY(QFile::setPermissions(locked, QFile::Permissions(0x7755)));

  QVERIFY2(outcome, "the change was made in a read-only place");
  if (outcome->startsWith(fixture::kNoChild))
    QSKIP(qPrintable(*outcome));
  QVERIFY2(outcome->contains(target) && outcome->contains(fixture::reasonFor(EACCES)), qPrintable(*outcome));
  QCOMPARE(fixture::readAll(notes), threeNotes());
  QCOMPARE(fixture::entriesOf(locked), QStringList{"notes.jtf"});
  QVERIFY(!QFileInfo::exists(copyTarget(notes)));
}

void FailuresTest::readOnlyNotesFileCanStillBeRead() {
  QVERIFY(QFile::setPermissions(m_dir->path(), QFile::Permissions(0x7755)));
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  QVERIFY(QFile::setPermissions(path(), QFile::Permissions(0x4444)));
  QVERIFY(QFile::setPermissions(m_dir->path(), QFile::Permissions(0x5555)));
  const std::optional<QString> outcome = fixture::runUnprivileged([&]() -> std::optional<QString> {
    auto listed = listnotes(path());
    if (!listed)
      return listed.error().message();
    if (listed.value().positions() != QList<int>{1, 2, 3})
      return QStringLiteral("wrong listing");
    auto read = readnote(path(), 3);
    if (!read)
      return read.error().message();
    if (read.value().title != fitField(u"title c", 40))
      return QStringLiteral("wrong note");
    return std::nullopt;
  });
  QVERIFY(QFile::setPermissions(m_dir->path(), QFile::Permissions(0x7700)));
  if (outcome && outcome->startsWith(fixture::kNoChild))
    QSKIP(qPrintable(*outcome));
  QVERIFY2(!outcome, qPrintable(outcome.value_or(QString())));
}

void FailuresTest::fullDisk() {
  if (::geteuid() != 0)
    QSKIP("mounting a small file system needs root");
  const QString mountPoint = m_dir->filePath("small");
  QVERIFY(QDir().mkdir(mountPoint));
  if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m,mode=0755") != 0)
    QSKIP(qPrintable(QStringLiteral("could not mount a tmpfs: ") + fixture::reasonFor(errno)));
  const Unmount unmount{mountPoint};

  const QString notes = mountPoint + "/notes.jtf";
  const QByteArray before = threeNotes() + note(4, 'd') + note(5, 'e');  // 50260 bytes, 2988 short of 13 pages
  QVERIFY(fixture::writeAll(notes, before));
  const QString filler = mountPoint + "/filler";
  QVERIFY(fillUp(filler));
  const QStringList entries{"filler", "notes.jtf"};

  for (const Operation op : {Operation::Replace, Operation::Delete, Operation::AddOne, Operation::AddThree}) {
    const Status failed = run(op, notes);
    QVERIFY2(!failed.ok(), "a change succeeded on a full disk");
    QVERIFY2(fixture::namesPathAndReason(failed.error(), notes, ENOSPC), qPrintable(failed.error().message()));
    // The add began its first piece in the last page's slack and had to take it back.
    QCOMPARE(fixture::readAll(notes), before);
    QCOMPARE(fixture::entriesOf(mountPoint), entries);
  }

  // Room for one more piece but not for two: an add is whole or not at
  // all, so the first piece is taken back with the rest.
  QFile fill(filler);
  QVERIFY(fill.resize(fill.size() - 4 * 4096));
  const Status failed = run(Operation::AddThree, notes);
  QVERIFY(!failed.ok());
  QVERIFY2(fixture::namesPathAndReason(failed.error(), notes, ENOSPC), qPrintable(failed.error().message()));
  QCOMPARE(fixture::readAll(notes), before);
  QCOMPARE(fixture::entriesOf(mountPoint), entries);
}

void FailuresTest::scratchFileCannotBeMade() {
  // The remains of an earlier rewrite, under a name like the scratch files':
  // the failed rewrite must not take them for its own.
  const QString leftover = m_dir->filePath(".notes.jtf.saving-Ab12Cd");
  QVERIFY(fixture::writeAll(leftover, "the only copy of something"));
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  sysio::setFaultHook([](Call call) { return call == Call::MakeScratch ? EEXIST : 0; });
  for (const Operation op : {Operation::Delete, Operation::CopyOver}) {
    QVERIFY(prepareTarget(op, path()));
    const Status failed = run(op, path());
    QVERIFY(!failed.ok());
    QVERIFY2(fixture::namesPathAndReason(failed.error(), changedFile(op, path()), EEXIST),
             qPrintable(failed.error().message()));
  }
  sysio::setFaultHook({});
  QCOMPARE(fixture::readAll(path()), threeNotes());
  QCOMPARE(fixture::readAll(copyTarget(path())), kOlderCopy);
  QCOMPARE(fixture::readAll(leftover), QByteArray("the only copy of something"));
  QCOMPARE(fixture::entriesOf(m_dir->path()), (QStringList{".notes.jtf.saving-Ab12Cd", "copy.jtf", "notes.jtf"}));
}

void FailuresTest::aFileInTheWayOfTheJournal_data() {
  addOperationRows({Operation::Replace, Operation::DeleteLast, Operation::AddOne});
}

void FailuresTest::aFileInTheWayOfTheJournal() {
  // A file of the user's under the journal's name, which is no journal: it
  // is neither applied nor removed, and a change that needs the name is
  // refused with a message saying what is in the way.
  QFETCH(Operation, op);
  const QString user = m_dir->filePath(".notes.jtf.journal");
  QVERIFY(fixture::writeAll(user, "a file of the user's"));
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  auto listed = listnotes(path());
  QVERIFY2(listed.ok(), qPrintable(listed ? QString() : listed.error().message()));
  QCOMPARE(listed.value().notes.size(), std::size_t(3));
  const Status refused = run(op, path());
  QVERIFY(!refused.ok());
  QVERIFY2(refused.error().message().contains(path()) && refused.error().message().contains(".notes.jtf.journal"),
           qPrintable(refused.error().message()));
  QCOMPARE(fixture::readAll(path()), threeNotes());
  QCOMPARE(fixture::readAll(user), QByteArray("a file of the user's"));
  // A rewrite needs no journal.
  QVERIFY(run(Operation::Delete, path()).ok());
  QCOMPARE(fixture::readAll(path()), rewritten(Operation::Delete, threeNotes()));
  QCOMPARE(fixture::readAll(user), QByteArray("a file of the user's"));
}

namespace {

// A system call as a test watching them sees it: the call and the file it
// was made on (its inode, 0 for a call by path).
struct SeenCall {
  Call call;
  ino_t inode;
};

QList<SeenCall> watchedCallsOf(Operation op, const QString& path, const QByteArray& before) {
  QList<SeenCall> calls;
  if (!fixture::writeAll(path, before) || !prepareTarget(op, path))
    return calls;
  sysio::setCallWatcher([&calls](Call call, int fd) {
    struct ::stat info {};
    calls.append({call, fd >= 0 && ::fstat(fd, &info) == 0 ? info.st_ino : ino_t(0)});
  });
  const Status status = run(op, path);
  sysio::setCallWatcher({});
  if (!status.ok())
    calls.clear();
  return calls;
}

ino_t inodeOf(const QString& path) {
  struct ::stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

qsizetype indexOf(const QList<SeenCall>& calls, Call call, ino_t inode, qsizetype from = 0) {
  for (qsizetype i = from; i < calls.size(); ++i) {
    if (calls[i].call == call && (inode == 0 || calls[i].inode == inode))
      return i;
  }
  return -1;
}

qsizetype lastIndexOf(const QList<SeenCall>& calls, Call call, ino_t inode) {
  for (qsizetype i = calls.size() - 1; i >= 0; --i) {
    if (calls[i].call == call && calls[i].inode == inode)
      return i;
  }
  return -1;
}

}  // namespace

void FailuresTest::changesAreFlushedBeforeTheyReport_data() {
  addOperationRows({Operation::Replace, Operation::Delete, Operation::DeleteLast, Operation::AddOne,
                    Operation::AddThree, Operation::Copy, Operation::CopyOver});
}

void FailuresTest::changesAreFlushedBeforeTheyReport() {
  QFETCH(Operation, op);
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  const ino_t notes = inodeOf(path());
  const QList<SeenCall> calls = watchedCallsOf(op, path(), threeNotes());
  QVERIFY(!calls.isEmpty());
  const ino_t folder = inodeOf(m_dir->path());
  if (isRewrite(op)) {
    const qsizetype rename = indexOf(calls, Call::Rename, 0);
    QVERIFY(rename >= 0);
    const qsizetype lastWrite = lastIndexOf(calls, Call::Write, calls[indexOf(calls, Call::Write, 0)].inode);
    const ino_t scratch = calls[lastWrite].inode;
    QVERIFY(scratch != notes);
    const qsizetype lastSync = lastIndexOf(calls, Call::SyncData, scratch);
    QVERIFY2(lastSync > lastWrite, "the last write is not flushed");
    QVERIFY2(rename > lastSync, "renamed before the new contents were on disk");
    QVERIFY2(indexOf(calls, Call::SyncDir, folder, rename) > rename, "the folder is not flushed after the rename");
    QCOMPARE(std::count_if(calls.begin(), calls.end(), [](const SeenCall& c) { return c.call == Call::Rename; }), 1);
    QVERIFY2(indexOf(calls, Call::Write, notes) < 0, "a rewrite wrote into the notes file");
    return;
  }
  // In place: the journal whole on disk and its name too before the notes
  // file is touched; the notes file on disk before the journal is removed;
  // the removal on disk before the change reports.
  const qsizetype firstWrite = indexOf(calls, Call::Write, 0);
  QVERIFY(firstWrite >= 0);
  const ino_t journal = calls[firstWrite].inode;
  QVERIFY2(journal != notes, "the notes file was written before its journal");
  // A delete of the last note only cuts the file short.
  qsizetype firstNotesWrite = indexOf(calls, Call::Write, notes);
  const qsizetype firstCut = indexOf(calls, Call::Truncate, notes);
  if (firstNotesWrite < 0 || (firstCut >= 0 && firstCut < firstNotesWrite))
    firstNotesWrite = firstCut;
  QVERIFY(firstNotesWrite >= 0);
  const qsizetype journalSync = lastIndexOf(calls, Call::SyncData, journal);
  QVERIFY2(journalSync > lastIndexOf(calls, Call::Write, journal), "the journal's last write is not flushed");
  QVERIFY2(journalSync < firstNotesWrite, "the notes file was written before its journal was on disk");
  const qsizetype folderSync = indexOf(calls, Call::SyncDir, folder, journalSync);
  QVERIFY2(folderSync >= 0 && folderSync < firstNotesWrite, "the journal's name was not on disk before the change");
  const qsizetype notesSync = lastIndexOf(calls, Call::SyncData, notes);
  QVERIFY2(notesSync > lastIndexOf(calls, Call::Write, notes), "the notes file's last write is not flushed");
  QVERIFY2(lastIndexOf(calls, Call::Truncate, notes) < notesSync, "the file's new length is not flushed");
  const qsizetype removal = indexOf(calls, Call::Unlink, folder, notesSync);
  QVERIFY2(removal > notesSync, "the journal was not removed after the notes file was on disk");
  QVERIFY2(indexOf(calls, Call::Unlink, folder) == removal, "the journal was removed before the change was on disk");
  QVERIFY2(indexOf(calls, Call::SyncDir, folder, removal) > removal, "the journal's removal is not flushed");
  QVERIFY(fixture::entriesOf(m_dir->path()) == QStringList{"notes.jtf"});
}

void FailuresTest::failureAtEachCall_data() {
  addOperationRows({Operation::List, Operation::Read, Operation::Replace, Operation::Delete, Operation::DeleteLast,
                    Operation::AddOne, Operation::AddThree, Operation::Copy, Operation::CopyOver});
}

void FailuresTest::failureAtEachCall() {
  QFETCH(Operation, op);
  checkFailureAtEachCall(op, threeNotes());
}

namespace {

// The call after which a change has happened: the rename of a rewrite, the
// removal of the journal of a change made in place.
Call pointOfNoReturn(Operation op) { return isRewrite(op) ? Call::Rename : Call::Unlink; }

}  // namespace

void FailuresTest::aFailureAfterThePointOfNoReturnIsAWarning_data() {
  QTest::addColumn<Operation>("op");
  QTest::addColumn<Call>("failing");
  for (const Operation op : {Operation::Delete, Operation::Copy, Operation::CopyOver}) {
    QTest::addRow("%s, the folder's flush", nameOf(op)) << op << Call::SyncDir;
    QTest::addRow("%s, closing the new file", nameOf(op)) << op << Call::Close;
  }
  for (const Operation op : {Operation::Replace, Operation::DeleteLast, Operation::AddOne})
    QTest::addRow("%s, the folder's flush", nameOf(op)) << op << Call::SyncDir;
}

void FailuresTest::aFailureAfterThePointOfNoReturnIsAWarning() {
  // Once the new file is in place, or the journal gone, the change has
  // happened: the message must not invite the user to make it again, only
  // say it may not be on disk.
  QFETCH(Operation, op);
  QFETCH(Call, failing);
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  QVERIFY(prepareTarget(op, path()));
  bool past = false;
  bool failed = false;
  sysio::setFaultHook([&](Call call) {
    past |= call == pointOfNoReturn(op);
    if (past && call == failing && !failed) {
      failed = true;
      return EIO;
    }
    return 0;
  });
  const Status status = run(op, path());
  sysio::setFaultHook({});
  QVERIFY(failed);
  QVERIFY2(status.ok(), qPrintable(describe(status)));
  QVERIFY2(status.warning(), "the failure after the change was not reported");
  const QString changed = changedFile(op, path());
  QVERIFY2(fixture::namesPathAndReason(*status.warning(), changed, EIO), qPrintable(status.warning()->message()));
  if (isAdd(op))
    QCOMPARE(piecesAfter(op, threeNotes(), fixture::readAll(changed)), 1);
  else
    QCOMPARE(fixture::readAll(changed), isCopy(op) ? threeNotes() : rewritten(op, threeNotes()));
  const QStringList entries = isCopy(op) ? QStringList{"copy.jtf", "notes.jtf"} : QStringList{"notes.jtf"};
  QCOMPARE(fixture::entriesOf(m_dir->path()), entries);
}

void FailuresTest::failureAtEachCallOfAnOddFile_data() {
  addOperationRows({Operation::Replace, Operation::Delete, Operation::DeleteLast, Operation::AddOne});
}

void FailuresTest::failureAtEachCallOfAnOddFile() {
  // A file this program did not write, with a shorter last piece: an add
  // that fails leaves it exactly as it was, the shorter piece too; a rewrite
  // completes the piece with zeros at most, and takes back nothing else.
  QFETCH(Operation, op);
  QByteArray before = threeNotes() + note(4, 'd').left(3000);
  if (isAdd(op)) {
    // A success completes the last piece and adds one; a failure leaves
    // the old bytes.
    const QList<Call> calls = callsOf(op, path(), before);
    QVERIFY(!calls.isEmpty());
    for (int n = 1; n <= calls.size(); ++n) {
      QVERIFY(fixture::writeAll(path(), before));
      int seen = 0;
      sysio::setFaultHook([&](Call) { return ++seen == n ? EIO : 0; });
      const Status status = run(op, path());
      sysio::setFaultHook({});
      const QByteArray after = fixture::readAll(path());
      const QByteArray completed = before + QByteArray(kRecord - 3000, '\0');
      const bool old = after == before || after == completed;
      const int added = piecesAfter(op, completed, after);
      QVERIFY2(old || added >= 0, qPrintable(QStringLiteral("%1 failing: the file has %2 bytes")
                                                 .arg(callName(calls[n - 1]))
                                                 .arg(after.size())));
      if (status.ok())
        QCOMPARE(added, 1);
      else  // cut back to its old length, not merely to a whole record
        QVERIFY2(after == before, qPrintable(QStringLiteral("%1 failing: the file has %2 bytes")
                                                 .arg(callName(calls[n - 1]))
                                                 .arg(after.size())));
    }
    return;
  }
  checkFailureAtEachCall(op, before);
}

void FailuresTest::checkFailureAtEachCall(Operation op, const QByteArray& before) {
  const QList<Call> calls = callsOf(op, path(), before);
  QVERIFY(!calls.isEmpty());
  const QString changed = changedFile(op, path());
  const qsizetype noReturn = isRewrite(op) || isInPlace(op) || isAdd(op) ? calls.indexOf(pointOfNoReturn(op)) : -1;
  const QByteArray renewed = isCopy(op) ? before : rewritten(op, before);
  const QStringList entriesBefore =
      op == Operation::CopyOver ? QStringList{"copy.jtf", "notes.jtf"} : QStringList{"notes.jtf"};
  const QStringList entriesAfter = isCopy(op) ? QStringList{"copy.jtf", "notes.jtf"} : entriesBefore;
  bool syncFailed = false;
  bool lastWriteFailed = false;

  for (int n = 1; n <= calls.size(); ++n) {
    const Call failing = calls[n - 1];
    const QByteArray where = QByteArray("failing call ") + QByteArray::number(n) + " (" + callName(failing) + ")";
    QVERIFY(fixture::writeAll(path(), before));
    QVERIFY(prepareTarget(op, path()));
    int seen = 0;
    sysio::setFaultHook([&](Call) { return ++seen == n ? EIO : 0; });
    const Status status = run(op, path());
    sysio::setFaultHook({});
    // A failure the operation went on past is one it may go past: a close,
    // or one after the change happened, told as a warning.
    QVERIFY2(seen == calls.size() || !status.ok() || status.warning() || failing == Call::Close, where.constData());
    const bool past = noReturn >= 0 && n - 1 > noReturn;

    // A copy's errors name the copy, whichever file failed.
    if (!status.ok())
      QVERIFY2(fixture::namesPathAndReason(status.error(), changed, EIO), qPrintable(where + ": " + status.error().message()));
    if (isAdd(op)) {
      const QByteArray after = fixture::readAll(path());
      const int added = piecesAfter(op, before, after);
      QVERIFY2(added >= 0, qPrintable(where + ": the file does not end on a whole note, " + describe(status)));
      if (status.ok())
        QCOMPARE(added, static_cast<int>(addedPieces(op, 1).size()));
      // An add is whole or not at all: a failure, the last flush's too, takes
      // back every piece, so that its message is true.
      else
        QVERIFY2(added == 0, qPrintable(where + QStringLiteral(": %1 pieces stayed after ").arg(added) + describe(status)));
      if (failing == Call::SyncData && !status.ok())
        syncFailed = true;
      QCOMPARE(fixture::entriesOf(m_dir->path()), entriesBefore);
    } else if (isRewrite(op) || isInPlace(op)) {
      // What a failure leaves is the old contents, what a success the new;
      // a copy that failed leaves no file where there was none.
      if (status.ok())
        QVERIFY2(fixture::readAll(changed) == renewed, qPrintable(where + ": succeeded with other contents"));
      else if (op == Operation::Copy)
        QVERIFY2(!QFileInfo::exists(changed), where.constData());
      else
        QVERIFY2(fixture::readAll(changed) == (op == Operation::CopyOver ? kOlderCopy : before),
                 qPrintable(where + ": " + describe(status)));
      if (isCopy(op))
        QCOMPARE(fixture::readAll(path()), before);
      // Once the change has happened, what fails after it is at most a warning.
      if (past)
        QVERIFY2(status.ok(), qPrintable(where + ": a change that happened was reported as a failure"));
      if (!status.ok()) {
        syncFailed |= failing == Call::SyncData;
        lastWriteFailed |= failing == Call::Write && n - 1 == calls.lastIndexOf(Call::Write);
      }
      QVERIFY2(fixture::entriesOf(m_dir->path()) == (status.ok() ? entriesAfter : entriesBefore),
               qPrintable(where + ": " + fixture::entriesOf(m_dir->path()).join(' ')));
    } else {
      QCOMPARE(fixture::readAll(path()), before);
      QCOMPARE(fixture::entriesOf(m_dir->path()), entriesBefore);
    }
  }
  if (isRewrite(op) || isInPlace(op))
    QVERIFY2(syncFailed && lastWriteFailed, "the last write and the flush were not among the calls failed");
  if (isAdd(op))
    QVERIFY2(syncFailed, "the flush was not among the calls failed");
}

void FailuresTest::crashAtEachCall_data() {
  addOperationRows({Operation::Replace, Operation::Delete, Operation::DeleteLast, Operation::AddOne,
                    Operation::AddThree, Operation::Copy, Operation::CopyOver});
}

void FailuresTest::crashAtEachCall() {
  // The process killed at each system call of a change, one run each: once
  // the next listing has rolled back any journal the change left, the file
  // reads as the old contents or the new, byte for byte, and the new once
  // the change has happened.
  QFETCH(Operation, op);
  const QByteArray before = threeNotes();
  const QList<Call> calls = callsOf(op, path(), before);
  QVERIFY(!calls.isEmpty());
  const qsizetype noReturn = calls.indexOf(pointOfNoReturn(op));
  QVERIFY(noReturn >= 0);
  const QString changed = changedFile(op, path());
  const QByteArray old = op == Operation::CopyOver ? kOlderCopy : (op == Operation::Copy ? QByteArray() : before);
  bool sawOld = false;
  bool sawNew = false;
  bool sawJournal = false;

  for (int n = 1; n <= calls.size(); ++n) {
    const QByteArray where = QByteArray("crash at call ") + QByteArray::number(n) + " (" + callName(calls[n - 1]) + ")";
    QVERIFY(fixture::writeAll(path(), before));
    QVERIFY(prepareTarget(op, path()));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      int seen = 0;
      sysio::setFaultHook([&](Call) {
        if (++seen == n)
          ::kill(::getpid(), SIGKILL);
        return 0;
      });
      (void)run(op, path());
      ::_exit(0);
    }
    int wstatus = 0;
    QCOMPARE(::waitpid(child, &wstatus, 0), child);
    QVERIFY2(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL, where.constData());

    sawJournal |= QFileInfo::exists(m_dir->filePath(".notes.jtf.journal"));
    auto listed = listnotes(path());
    QVERIFY2(listed.ok(), qPrintable(where + ": " + (listed ? QString() : listed.error().message())));
    QVERIFY2(!QFileInfo::exists(m_dir->filePath(".notes.jtf.journal")), qPrintable(where + ": the journal stayed"));
    const QByteArray after = fixture::readAll(changed);
    if (isAdd(op)) {
      const int pieces = piecesAfter(op, before, after);
      QVERIFY2(pieces == 0 || pieces == static_cast<int>(addedPieces(op, 4).size()),
               qPrintable(where + QStringLiteral(": %1 pieces of the add are there").arg(pieces)));
      sawOld |= pieces == 0;
      sawNew |= pieces > 0;
      if (n - 1 > noReturn)
        QVERIFY2(pieces > 0, qPrintable(where + ": the add was lost after it was made"));
    } else {
      const bool isOld = op == Operation::Copy ? !QFileInfo::exists(changed) : after == old;
      const bool isNew = after == (isCopy(op) ? before : rewritten(op, before));
      QVERIFY2(isOld || isNew, qPrintable(where + ": the file is neither old nor new"));
      if (n - 1 > noReturn)
        QVERIFY2(isNew, qPrintable(where + ": the change was lost after it was made"));
      sawOld |= isOld;
      sawNew |= isNew;
    }
    if (isCopy(op))
      QCOMPARE(fixture::readAll(path()), before);
    // A crash may leave its scratch file; it is hidden beside the notes file
    // and holds nothing that is not also in the notes file.
    for (const QString& name : fixture::entriesOf(m_dir->path())) {
      if (name == "notes.jtf" || (isCopy(op) && name == "copy.jtf"))
        continue;
      QVERIFY2(name.startsWith(".notes.jtf.saving-") || name.startsWith(".copy.jtf.saving-"), qPrintable(name));
      QVERIFY(QFile::remove(m_dir->filePath(name)));
    }
  }
  QVERIFY(sawOld);
  QVERIFY(sawNew);
  // A change in place left its journal at some of the crashes, and the
  // listing rolled it back.
  QCOMPARE(sawJournal, !isRewrite(op));
}

QTEST_GUILESS_MAIN(FailuresTest)
#include "tst_failures.moc"
