// Files at the edges of what a notes file can be: more records than num can
// number, huge and sparse files (on ext4 and on tmpfs), a path of 4084
// bytes and a name of 255, where the scratch files and the journal must
// still fit.

#include "notesfixture.h"

#include "notesfile.h"
#include "noterec.h"
#include "replacementfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>

using namespace notesfile;
using namespace notesfile::layout;
using fixture::kRecord;
using fixture::Unmount;

namespace {

constexpr qint64 kRecordBytes = static_cast<qint64>(kRecordSize);
constexpr qint64 kMiB = qint64(1) << 20;
constexpr qint64 kTiB = qint64(1) << 40;

// Writes the listed fields of a record at a position: num, a created of the
// position's digits and a title naming it; the text is left a hole.
bool putSparseNote(int fd, qint64 position, qint16 num) {
  char head[12];
  std::memset(head, ' ', sizeof head);
  const auto value = static_cast<quint16>(num);
  head[0] = static_cast<char>(value & 0xFF);
  head[1] = static_cast<char>(value >> 8);
  const QByteArray digits = QByteArray::number(position % 10000000000LL);
  std::memcpy(head + 2, digits.constData(), static_cast<std::size_t>(std::min<qsizetype>(10, digits.size())));
  const QByteArray title = ("note at " + QByteArray::number(position)).leftJustified(40, ' ');
  const off_t at = static_cast<off_t>((position - 1) * kRecordBytes);
  return ::pwrite(fd, head, sizeof head, at) == sizeof head &&
         ::pwrite(fd, title.constData(), 40, at + static_cast<off_t>(kTitleOffset)) == 40;
}

QByteArray titleOf(qint64 position) { return ("note at " + QByteArray::number(position)).leftJustified(40, ' '); }

qint64 allocatedBytes(const QString& path) {
  struct ::stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_blocks) * 512 : -1;
}

bool isFileSystem(const QString& folder, long magic) {
  struct ::statfs info {};
  return ::statfs(QFile::encodeName(folder).constData(), &info) == 0 && info.f_type == magic;
}

// A folder on tmpfs: /dev/shm, or one mounted here as root; empty when there
// is none.
QString tmpfsFolder(const QString& scratch, Unmount& unmount) {
  if (isFileSystem(QStringLiteral("/dev/shm"), TMPFS_MAGIC) && ::access("/dev/shm", W_OK) == 0)
    return QStringLiteral("/dev/shm");
  const QString mountPoint = scratch + QStringLiteral("/tmpfs");
  if (!QDir().mkpath(mountPoint) ||
      ::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64m,mode=0755") != 0)
    return {};
  unmount.path = mountPoint;
  return mountPoint;
}

QString describe(const Status& status) { return status.ok() ? QStringLiteral("no error") : status.error().message(); }

}  // namespace

class BigFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void recordsPastTheLastNumberAreKept();
  void aHugeSparseFileListsAtTheSpeedOfItsData();
  void aFileTooBigToListIsRefused();
  void holesOnTmpfsGetNoMemory();
  void aPathOf4084Bytes();
  void aNameOf255Bytes();
  void longNamesGetTheirOwnScratchNames();

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
};

void BigFilesTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
}

void BigFilesTest::cleanup() { m_dir.reset(); }

void BigFilesTest::recordsPastTheLastNumberAreKept() {
  // 32770 notes, as another program or a joined file makes them: up to 32767
  // each numbered with its position; past it one numbered as this program
  // writes such a record (32767) and two with their positions wrapped to 16
  // bits, as earlier versions wrote them (-32768 at 32768, -32766 at 32770).
  const QString path = m_dir->filePath(QStringLiteral("big.jtf"));
  constexpr int kNotes = 32770;
  {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QVERIFY(::ftruncate(fd, kNotes * kRecordBytes) == 0);
    for (int p = 1; p <= kNotes; ++p) {
      const qint16 num = p == 32769 ? qint16(32767) : static_cast<qint16>(p);
      QVERIFY(putSparseNote(fd, p, num));
    }
    ::close(fd);
  }
  auto listed = listnotes(path);
  QVERIFY2(listed.ok(), qPrintable(listed ? QString() : listed.error().message()));
  QCOMPARE(listed.value().notes.size(), std::size_t(kNotes));
  QCOMPARE(listed.value().notes.back().position, kNotes);
  QCOMPARE(listed.value().notes[32767].num(), qint16(-32768));

  // A delete far from the end rewrites the file, one near it moves the end;
  // either keeps every other record byte for byte, numbered 1, 2, 3 ... as
  // far as num goes and 32767 past that, never a negative number.
  QByteArray expected = fixture::readAll(path);
  int count = kNotes;
  for (const int gone : {100, 32769, 32768}) {
    expected.remove(qsizetype(gone - 1) * kRecord, kRecord);
    --count;
    for (int p = gone; p <= count; ++p) {
      const auto num = static_cast<quint16>(numberFor(p));
      expected[qsizetype(p - 1) * kRecord] = static_cast<char>(num & 0xFF);
      expected[qsizetype(p - 1) * kRecord + 1] = static_cast<char>(num >> 8);
    }
    const Status deleted = deletenote(path, gone);
    QVERIFY2(deleted.ok(), qPrintable(describe(deleted)));
    const QByteArray now = fixture::readAll(path);
    QCOMPARE(now.size(), expected.size());
    QVERIFY2(now == expected, qPrintable(QStringLiteral("after deleting the note at %1").arg(gone)));
    auto again = listnotes(path);
    QVERIFY(again.ok());
    QCOMPARE(again.value().notes.size(), std::size_t(count));
    QCOMPARE(again.value().notes.back().title(), QString::fromLatin1(expected.right(40)));
  }
  QCOMPARE(fixture::entriesOf(m_dir->path()), QStringList{"big.jtf"});
}

void BigFilesTest::aHugeSparseFileListsAtTheSpeedOfItsData() {
  // 15 TiB, which ext4 allows a file, holding four notes: one at each end,
  // two at its middle. It lists at once and in little memory, and a change
  // of it costs what it changes.
  if (!isFileSystem(m_dir->path(), EXT4_SUPER_MAGIC))
    QSKIP("the temporary folder is not on ext4");
  const QString path = m_dir->filePath(QStringLiteral("huge.jtf"));
  const qint64 size = 15 * kTiB / kRecordBytes * kRecordBytes;
  const qint64 last = size / kRecordBytes;
  const QList<qint64> positions{1, last / 2, last / 2 + 1, last};
  {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    if (::ftruncate(fd, size) != 0) {
      const int error = errno;
      ::close(fd);
      QSKIP(qPrintable(QStringLiteral("a file of 15 TiB cannot be made here: ") + fixture::reasonFor(error)));
    }
    for (const qint64 p : positions)
      QVERIFY(putSparseNote(fd, p, numberFor(p)));
    ::close(fd);
  }
  QElapsedTimer timer;
  timer.start();
  const std::optional<qint64> growth = fixture::peakGrowthOf([&] {
    auto listed = listnotes(path);
    if (!listed || listed.value().notes.size() != 4)
      return false;
    for (int i = 0; i < 4; ++i) {
      if (listed.value().notes[std::size_t(i)].position != positions[i] ||
          listed.value().notes[std::size_t(i)].title() != QString::fromLatin1(titleOf(positions[i])))
        return false;
    }
    return true;
  });
  const qint64 took = timer.elapsed();
  QVERIFY2(growth, "the listing went wrong");
  qInfo("listed 15 TiB in %lld ms; the peak grew by %.1f MiB", took, double(*growth) / kMiB);
  QVERIFY2(*growth < 16 * kMiB, qPrintable(QStringLiteral("the peak grew by %1 MiB").arg(double(*growth) / kMiB)));
  QVERIFY2(took < 5000, qPrintable(QStringLiteral("listed in %1 ms").arg(took)));

  // An update in the middle writes one record.
  const qint64 allocated = allocatedBytes(path);
  QVERIFY(replacenote(path, static_cast<int>(positions[1]), QStringLiteral("Changed"), QStringLiteral("changed")).ok());
  QCOMPARE(QFileInfo(path).size(), size);
  QVERIFY(allocatedBytes(path) <= allocated + 4 * 4096);
  auto read = readnote(path, static_cast<int>(positions[1]));
  QVERIFY(read.ok());
  QCOMPARE(withoutTrailingSpaces(read.value().title), QStringLiteral("Changed"));

  // A delete leaves out the records without notes, here all but three.
  timer.restart();
  const Status deleted = deletenote(path, static_cast<int>(positions[2]));
  QVERIFY2(deleted.ok(), qPrintable(describe(deleted)));
  QVERIFY2(timer.elapsed() < 10000, qPrintable(QStringLiteral("deleted in %1 ms").arg(timer.elapsed())));
  const QByteArray after = fixture::readAll(path);
  QCOMPARE(after.size(), 3 * kRecord);
  QCOMPARE(after.mid(10012, 40), titleOf(1));
  QCOMPARE(after.mid(kRecord + 10012, 40), QByteArray("Changed").leftJustified(40, ' '));
  QCOMPARE(after.mid(2 * kRecord + 10012, 40), titleOf(last));
  QCOMPARE(fixture::numAt(after, 3), qint16(3));
}

void BigFilesTest::aFileTooBigToListIsRefused() {
  // More records than a listing can hold (INT_MAX): refused with its size,
  // not a crash. ext4 makes no file so big; tmpfs does, holes only.
  Unmount unmount;
  const QString folder = tmpfsFolder(m_dir->path(), unmount);
  if (folder.isEmpty())
    QSKIP("no tmpfs to make a file of 30 TiB in");
  QTemporaryDir place(folder + QStringLiteral("/jotterly-XXXXXX"));
  QVERIFY(place.isValid());
  const QString path = place.filePath(QStringLiteral("too-big.jtf"));
  const qint64 size = 30 * kTiB;
  {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const bool made = ::ftruncate(fd, size) == 0 && putSparseNote(fd, 1, 1);
    const int error = errno;
    ::close(fd);
    if (!made)
      QSKIP(qPrintable(QStringLiteral("a file of 30 TiB cannot be made here: ") + fixture::reasonFor(error)));
  }
  auto listed = listnotes(path);
  QVERIFY(!listed.ok());
  const QString message = listed.error().message();
  QVERIFY2(message.contains(path) && message.contains(QStringLiteral("30.0 TiB")) &&
               message.contains(QString::number(size)),
           qPrintable(message));
  // The changes refuse it as well, and leave it as it was.
  const Status added = appendpieces(path, QStringLiteral("New"), QStringLiteral("new"));
  QVERIFY(!added.ok());
  QCOMPARE(QFileInfo(path).size(), size);
}

void BigFilesTest::holesOnTmpfsGetNoMemory() {
  // A sparse file on tmpfs: whatever a listing reads of its holes through a
  // mapping tmpfs would allocate, and keep as part of the file. 1 GiB with
  // notes at its start, middle and end.
  Unmount unmount;
  const QString folder = tmpfsFolder(m_dir->path(), unmount);
  if (folder.isEmpty())
    QSKIP("no tmpfs here");
  QTemporaryDir place(folder + QStringLiteral("/jotterly-XXXXXX"));
  QVERIFY(place.isValid());
  const QString path = place.filePath(QStringLiteral("sparse.jtf"));
  const qint64 records = 1024 * kMiB / kRecordBytes;
  {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QVERIFY(::ftruncate(fd, records * kRecordBytes) == 0);
    for (const qint64 p : {qint64(1), records / 2, records})
      QVERIFY(putSparseNote(fd, p, numberFor(p)));
    ::close(fd);
  }
  const qint64 before = allocatedBytes(path);
  QVERIFY(before > 0 && before < kMiB);
  const std::optional<qint64> growth = fixture::peakGrowthOf([&] {
    auto listed = listnotes(path);
    return listed && listed.value().notes.size() == 3 && listed.value().notes[1].position == records / 2;
  });
  QVERIFY2(growth, "the listing went wrong");
  const qint64 after = allocatedBytes(path);
  qInfo("the file holds %lld KiB before the listing and %lld KiB after; the peak grew by %.1f MiB", before / 1024,
        after / 1024, double(*growth) / kMiB);
  QCOMPARE(after, before);
  QVERIFY2(*growth < 16 * kMiB, qPrintable(QStringLiteral("the peak grew by %1 MiB").arg(double(*growth) / kMiB)));
  // Nor does a copy of it fill its holes.
  const QString copy = place.filePath(QStringLiteral("copy.jtf"));
  QVERIFY(copynotesfile(path, copy).ok());
  QCOMPARE(QFileInfo(copy).size(), records * kRecordBytes);
  QVERIFY(allocatedBytes(copy) <= before + 4 * 4096);
  QCOMPARE(allocatedBytes(path), before);
}

namespace {

// Folders inside base, each name at most 200 bytes, so that folder + "/" +
// name is exactly total bytes long.
QString deepPath(const QString& base, const QString& name, int total) {
  QString folder = base;
  const int room = total - static_cast<int>(QFile::encodeName(base).size()) - 1 - static_cast<int>(name.size());
  int left = room;
  int k = 0;
  while (left > 0) {
    const int part = std::min(200, left - 1);  // the part and its slash
    if (part <= 0)
      break;
    folder += QLatin1Char('/') + QString(part, QLatin1Char(char('a' + k++ % 26)));
    left -= part + 1;
  }
  if (left != 0)
    return {};
  return folder + QLatin1Char('/') + name;
}

// Add, update, delete in place and by rewrite, and Save File As onto it: all
// at path.
QString changeAllWays(const QString& path) {
  const auto failed = [](const char* what, const Status& status) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), describe(status));
  };
  for (int i = 0; i < 4; ++i) {
    if (Status s = appendpieces(path, QStringLiteral("Note %1").arg(i), QStringLiteral("text %1").arg(i)); !s.ok())
      return failed("add", s);
  }
  if (Status s = replacenote(path, 2, QStringLiteral("Changed"), QStringLiteral("changed")); !s.ok())
    return failed("update", s);
  if (Status s = deletenote(path, 4); !s.ok())  // the last: in place
    return failed("delete in place", s);
  if (Status s = deletenote(path, 1); !s.ok())  // the first: rewritten
    return failed("delete by rewrite", s);
  const QByteArray bytes = fixture::readAll(path);
  if (bytes.size() != 2 * kRecord || bytes.mid(10012, 7) != "Changed" || bytes.mid(kRecord + 10012, 10) != "[1] Note 2")
    return QStringLiteral("the file is wrong after the changes");
  return {};
}

}  // namespace

void BigFilesTest::aPathOf4084Bytes() {
  const QString path = deepPath(m_dir->path(), QStringLiteral("notes.jtf"), 4084);
  QVERIFY(!path.isEmpty());
  QCOMPARE(QFile::encodeName(path).size(), 4084);
  const QString folder = QFileInfo(path).absolutePath();
  QVERIFY(QDir().mkpath(folder));
  const QString wrong = changeAllWays(path);
  QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
  const QString copy = folder + QStringLiteral("/copy.jtf");
  QVERIFY(fixture::writeAll(copy, "older"));
  const Status copied = copynotesfile(path, copy);
  QVERIFY2(copied.ok(), qPrintable(describe(copied)));
  QCOMPARE(fixture::readAll(copy), fixture::readAll(path));
  QCOMPARE(fixture::entriesOf(folder), (QStringList{"copy.jtf", "notes.jtf"}));
}

void BigFilesTest::aNameOf255Bytes() {
  // The longest name a file may have, of letters and of characters of two
  // bytes: the scratch files and the journal are cut to fit and still begin
  // like it.
  for (const QString& name : {QString(251, QLatin1Char('n')) + QStringLiteral(".jtf"),
                              QString(125, QChar(0x00E9)) + QStringLiteral("x.jtf")}) {
    QCOMPARE(QFile::encodeName(name).size(), 255);
    const QString path = m_dir->filePath(name);
    QStringList seen;
    sysio::setFaultHook([&](sysio::Call call) {
      if (call == sysio::Call::SyncDir || call == sysio::Call::Rename)
        seen += fixture::entriesOf(m_dir->path());
      return 0;
    });
    const QString wrong = changeAllWays(path);
    sysio::setFaultHook({});
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    seen.removeDuplicates();
    seen.removeAll(name);
    QVERIFY2(seen.size() >= 2, qPrintable(seen.join(' ')));  // a scratch file and the journal
    const QByteArray head = '.' + QFile::encodeName(name).left(100);
    for (const QString& other : seen) {
      QVERIFY2(QFile::encodeName(other).size() <= 255, qPrintable(other));
      QVERIFY2(QFile::encodeName(other).startsWith(head), qPrintable(other));
    }
    QCOMPARE(fixture::entriesOf(m_dir->path()), QStringList{name});
    QVERIFY(QFile::remove(path));
  }
}

void BigFilesTest::longNamesGetTheirOwnScratchNames() {
  // Two files whose names differ only where a scratch name is cut: each
  // change clears the scratch files its killed rewrites left, and never
  // those of the other file.
  const QString common(240, QLatin1Char('c'));
  const QString first = m_dir->filePath(common + QStringLiteral("-first.jtf"));
  const QString second = m_dir->filePath(common + QStringLiteral("-second.jtf"));
  QVERIFY(fixture::writeAll(first, fixture::note(1, 'a') + fixture::note(2, 'b')));
  QVERIFY(fixture::writeAll(second, fixture::note(1, 'c') + fixture::note(2, 'd')));
  // What a rewrite killed before its rename leaves, for each file.
  QStringList leftOf;
  for (const QString& path : {first, second}) {
    QString scratch;
    sysio::setFaultHook([&](sysio::Call call) {
      if (call == sysio::Call::Rename) {
        for (const QString& name : fixture::entriesOf(m_dir->path())) {
          if (name.contains(QStringLiteral(".saving-")) && !leftOf.contains(name))
            scratch = name;
        }
      }
      return 0;
    });
    QVERIFY(deletenote(path, 1).ok());
    sysio::setFaultHook({});
    QVERIFY(!scratch.isEmpty());
    QVERIFY(fixture::writeAll(m_dir->filePath(scratch), "left by a killed rewrite"));
    leftOf.append(scratch);
  }
  QVERIFY(leftOf[0] != leftOf[1]);
  QVERIFY(leftOf[0].left(200) == leftOf[1].left(200));
  durable::ReplacementFile::removeAbandoned(first);
  QVERIFY(!QFileInfo::exists(m_dir->filePath(leftOf[0])));
  QVERIFY(QFileInfo::exists(m_dir->filePath(leftOf[1])));
  QVERIFY(appendpieces(second, QStringLiteral("New"), QStringLiteral("new")).ok());
  QVERIFY(!QFileInfo::exists(m_dir->filePath(leftOf[1])));
}

QTEST_GUILESS_MAIN(BigFilesTest)
#include "tst_bigfiles.moc"
