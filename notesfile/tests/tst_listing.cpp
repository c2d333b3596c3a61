// Listing a file that another program shortens while it is being read, and
// the memory a listing of a big file takes.

#include "notesfixture.h"

#include "notesfile.h"
#include "recordfile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <memory>

using namespace notesfile;
using namespace notesfile::layout;

namespace {

constexpr qint64 kRecordBytes = static_cast<qint64>(kRecordSize);
constexpr qint64 kMiB = 1024 * 1024;

// A notes file of which only the nums are written: the rest of each record is
// a hole, so that 32767 notes (329 MB) take a page a record on disk and are
// quick to make.
class SparseNotes {
 public:
  explicit SparseNotes(const QString& path)
      : m_path(path), m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
  SparseNotes(const SparseNotes&) = delete;
  SparseNotes& operator=(const SparseNotes&) = delete;
  ~SparseNotes() {
    if (m_fd >= 0)
      ::close(m_fd);
  }

  const QString& path() const { return m_path; }
  int descriptor() const { return m_fd; }

  // Makes the file count records long and writes the num of each record from
  // position from on (those before it are taken to be there).
  [[nodiscard]] bool fill(int count, int from = 1) const {
    if (m_fd < 0 || ::ftruncate(m_fd, count * kRecordBytes) != 0)
      return false;
    for (int position = from; position <= count; ++position) {
      const char num[2] = {static_cast<char>(position & 0xff), static_cast<char>(position >> 8)};
      if (::pwrite(m_fd, num, 2, recordOffset(position)) != 2)
        return false;
    }
    return true;
  }

 private:
  QString m_path;
  int m_fd;
};

// What a listing of a sparse file, whole or shortened, must be: the notes 1
// up to some n in order, each listed with its num and zero bytes. Gives what
// is wrong, or an empty text.
QString notPrefix(const NoteListing& list) {
  for (std::size_t i = 0; i < list.notes.size(); ++i) {
    const ListedNote& note = list.notes[i];
    const int position = static_cast<int>(i) + 1;
    std::array<char, ListedNote::kKeySize> key{};
    key[0] = static_cast<char>(position & 0xff);
    key[1] = static_cast<char>(position >> 8);
    if (note.position != position || note.key != key)
      return QStringLiteral("entry %1 is the note at %2 with num %3").arg(i).arg(note.position).arg(note.num());
  }
  return {};
}

void sleepNanoseconds(qint64 ns) {
  const timespec span{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  ::clock_nanosleep(CLOCK_MONOTONIC, 0, &span, nullptr);
}

}  // namespace

class ListingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void cleanup();

  void peakMemoryStaysSmall();
  void shortenedWhileListed_data();
  void shortenedWhileListed();
  void shortenedByAnotherProgram();

 private:
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<SparseNotes> m_big;  // 32767 notes
};

void ListingTest::initTestCase() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  m_big = std::make_unique<SparseNotes>(m_dir->filePath(QStringLiteral("big.jtf")));
  QVERIFY(m_big->fill(kMaxNotes));
}

void ListingTest::cleanupTestCase() {
  m_big.reset();
  m_dir.reset();
}

void ListingTest::cleanup() { sysio::setFaultHook({}); }

void ListingTest::peakMemoryStaysSmall() {
  // What any first listing loads once is loaded before the peak is taken.
  const QString small = m_dir->filePath(QStringLiteral("small.jtf"));
  QVERIFY(fixture::writeAll(small, fixture::note(1, 'a') + fixture::note(2, 'b')));
  QVERIFY(listnotes(small).ok());
  const std::optional<qint64> growth = fixture::peakGrowthOf([&] {
    auto listed = listnotes(m_big->path());
    return listed && listed.value().notes.size() == std::size_t(kMaxNotes);
  });
  QVERIFY2(growth, "the listing failed, or the peak resident memory could not be read");
  // The file is 329 MB; its entries take 1.8 MiB.
  const QString grew = QStringLiteral("the peak grew by %1 MiB").arg(double(*growth) / kMiB, 0, 'f', 1);
  QVERIFY2(*growth <= 24 * kMiB, qPrintable(grew));
  qInfo("%s", qPrintable(grew));
}

void ListingTest::shortenedWhileListed_data() {
  // A file of 3000 records (30 MB, several windows of the listing); at the
  // given mapping the listing makes (the first reserves its addresses, each
  // after it maps a window) another program cuts it to the given size.
  QTest::addColumn<int>("mapping");
  QTest::addColumn<qint64>("cut");
  QTest::newRow("to nothing, before anything is read") << 2 << qint64(0);
  QTest::newRow("before anything is mapped") << 1 << 700 * kRecordBytes;
  QTest::newRow("into the window about to be read") << 2 << 100 * kRecordBytes + 5000;
  QTest::newRow("into a later window") << 2 << 2000 * kRecordBytes;
  QTest::newRow("into a window already read") << 4 << 500 * kRecordBytes + 7;
  QTest::newRow("into the window about to be read, mid-record") << 3 << 1000 * kRecordBytes + 9000;
  QTest::newRow("into the last record's title") << 5 << 3000 * kRecordBytes - 20;
}

void ListingTest::shortenedWhileListed() {
  QFETCH(int, mapping);
  QFETCH(qint64, cut);
  const QString path = m_dir->filePath(QStringLiteral("cut.jtf"));
  constexpr int kRecords = 3000;
  QByteArray bytes;
  bytes.reserve(kRecords * fixture::kRecord);
  for (int position = 1; position <= kRecords; ++position) {
    bytes += fixture::record(static_cast<qint16>(position), QByteArray::number(position % 100000),
                             QByteArrayLiteral("text"), "title " + QByteArray::number(position));
  }
  QVERIFY(fixture::writeAll(path, bytes));
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
  QVERIFY(fd >= 0);
  int maps = 0;
  bool cutDone = false;
  sysio::setFaultHook([&](sysio::Call call) {
    if (call == sysio::Call::Map && ++maps == mapping)
      cutDone = ::ftruncate(fd, cut) == 0;
    return 0;
  });
  auto listed = listnotes(path);
  sysio::setFaultHook({});
  ::close(fd);
  QVERIFY2(cutDone, "the file was not cut during the listing");
  QVERIFY2(listed, qPrintable(listed ? QString() : listed.error().message()));

  // The listing is that of the file as it is now: every record it still has,
  // a shorter last piece read as if completed with zero bytes.
  QByteArray now = fixture::readAll(path);
  QCOMPARE(now.size(), cut);
  const int count = recordCount(cut);
  now.append(QByteArray(count * fixture::kRecord - now.size(), '\0'));
  const NoteListing& list = listed.value();
  QCOMPARE(int(list.notes.size()), count);
  for (int i = 0; i < count; ++i) {
    const ListedNote& note = list.notes[std::size_t(i)];
    QCOMPARE(note.position, i + 1);
    const ListedNote expected{i + 1, listedKey(fixture::recordAt(now, i + 1).constData())};
    QCOMPARE(note.keyBytes(), expected.keyBytes());
  }
  // The stamp tells the file as it was opened, so whoever compares it with
  // the file sees that it changed.
  QCOMPARE(list.stamp.size, kRecords * kRecordBytes);
}

void ListingTest::shortenedByAnotherProgram() {
  const SparseNotes& file = *m_big;
  QVERIFY(file.fill(kMaxNotes));
  QElapsedTimer timer;
  timer.start();
  QVERIFY(listnotes(file.path()).ok());
  const qint64 listingTime = std::max<qint64>(timer.nsecsElapsed(), 1000000);

  // In each round a child cuts the file to 7/8 of its notes, then 6/8, 5/8
  // and 4/8, each cut inside a record but after its num; it starts when this
  // process starts listing, after a random part of a listing's time, and
  // makes its cuts within a quarter of that time.
  constexpr int kCuts = 4;
  QRandomGenerator random(20240607);
  int rounds = 0;
  int raced = 0;
  int restoreFrom = 1;
  QElapsedTimer total;
  total.start();
  while (raced < 12 && rounds < 40 && total.elapsed() < 20000) {
    ++rounds;
    QVERIFY(file.fill(kMaxNotes, restoreFrom));
    qint64 cuts[kCuts];
    for (int k = 0; k < kCuts; ++k)
      cuts[k] = qint64(kMaxNotes) * (7 - k) / 8 * kRecordBytes + 2 + qint64(random.bounded(int(kRecordBytes) - 2));
    const qint64 delay = qint64(random.bounded(0.8 * double(listingTime)));

    int start[2];
    QVERIFY(::pipe(start) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      char go = 0;
      if (::read(start[0], &go, 1) != 1)
        ::_exit(1);
      sleepNanoseconds(delay);
      for (int k = 0; k < kCuts; ++k) {
        if (::ftruncate(file.descriptor(), cuts[k]) != 0)
          ::_exit(1);
        sleepNanoseconds(listingTime / (4 * kCuts));
      }
      ::_exit(0);
    }
    ::close(start[0]);
    QVERIFY(::write(start[1], "g", 1) == 1);
    auto listed = listnotes(file.path());
    ::close(start[1]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    if (listed) {
      const NoteListing& list = listed.value();
      const QString wrong = notPrefix(list);
      QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("round %1: %2").arg(rounds).arg(wrong)));
      // The file never had fewer notes than after the last cut.
      QVERIFY(int(list.notes.size()) >= recordCount(cuts[kCuts - 1]));
      // Opened whole and listed short: it was cut while it was read.
      if (list.stamp.size == kMaxNotes * kRecordBytes && list.notes.size() < std::size_t(kMaxNotes))
        ++raced;
    } else {
      QVERIFY2(listed.error().message().contains(file.path()), qPrintable(listed.error().message()));
    }
    restoreFrom = static_cast<int>(cuts[kCuts - 1] / kRecordBytes) + 1;
  }
  QVERIFY(file.fill(kMaxNotes, restoreFrom));
  // Otherwise the test has not shown anything.
  QVERIFY2(raced >= 5, qPrintable(QStringLiteral("only %1 of %2 listings were cut short").arg(raced).arg(rounds)));
  qInfo("%d of %d listings were cut short", raced, rounds);
}

QTEST_GUILESS_MAIN(ListingTest)

#include "tst_listing.moc"
