#include "notesfilebench.h"
#include "notesfiles.h"

#include "deletion.h"
#include "notesfile.h"
#include "noterec.h"
#include "recordfile.h"
#include "replacementfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace bench {
namespace {

using notesfile::layout::kMaxNotes;
using notesfile::layout::kRecordSize;

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// The big notes file, made once and shared by the measurements.
class Workspace {
 public:
  static Workspace& get() {
    static Workspace workspace;
    return workspace;
  }

  QString notes() const { return m_dir.filePath(QStringLiteral("notes.jtf")); }
  QString file(const QString& name) const { return m_dir.filePath(name); }

 private:
  Workspace() {
    if (!m_dir.isValid())
      fail(QStringLiteral("could not make a temporary folder: ") + m_dir.errorString());
    QElapsedTimer timer;
    timer.start();
    makeNotesFile(notes(), kMaxNotes, 100);
    asReadFromDisk(notes());
    std::printf("(a notes file of %d notes, %.0f MB, made in %s in %s)\n", kMaxNotes,
                double(kMaxNotes) * kRecordSize / 1e6, qPrintable(milliseconds(timer.elapsed() / 1e3)),
                qPrintable(m_dir.path()));
  }

  QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/jotterly-bench-XXXXXX")};
};

// Baseline: the listed fields read with pread; one read of 52 bytes holds a
// record's title and the next record's num and created.
void scanWithPread(const QString& path, std::vector<Key>& keys) {
  const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
  struct ::stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0)
    fail(QStringLiteral("could not open ") + path);
  const qint64 records = info.st_size / qint64(kRecordSize);
  constexpr size_t kHead = notesfile::layout::kNumSize + notesfile::layout::kCreatedSize;
  constexpr size_t kTitle = notesfile::layout::kTitleSize;
  keys.clear();
  keys.reserve(size_t(records));
  char fields[kTitle + kHead];
  if (::pread(fd, fields + kTitle, kHead, 0) != static_cast<ssize_t>(kHead))
    fail(QStringLiteral("could not read ") + path);
  for (qint64 p = 1; p <= records; ++p) {
    Key key;
    std::memcpy(key.data(), fields + kTitle, kHead);
    const off_t title = static_cast<off_t>(p * qint64(kRecordSize) - qint64(kTitle));
    const size_t wanted = p < records ? kTitle + kHead : kTitle;
    if (::pread(fd, fields, wanted, title) != static_cast<ssize_t>(wanted))
      fail(QStringLiteral("could not read ") + path);
    std::memcpy(key.data() + kHead, fields, kTitle);
    if (notesfile::recordNum(key.data()) > 0)
      keys.push_back(key);
  }
  ::close(fd);
}

// Baseline: a read and write copy in large blocks, flushed to disk.
void copyWithFlush(const QString& from, const QString& to) {
  const int in = ::open(nativePath(from).constData(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(nativePath(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0)
    fail(QStringLiteral("could not open ") + from + QStringLiteral(" or ") + to);
  const Block buffer;
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(in, buffer.data(), buffer.size(), offset);
    if (got < 0)
      fail(QStringLiteral("could not read ") + from);
    if (got == 0)
      break;
    if (::pwrite(out, buffer.data(), static_cast<size_t>(got), offset) != got)
      fail(QStringLiteral("could not write ") + to);
    offset += got;
  }
  if (::fdatasync(out) != 0)
    fail(QStringLiteral("could not flush ") + to);
  ::close(in);
  ::close(out);
}

// Baseline: bytes appended to a file and flushed once.
void appendWithFlush(const QString& path, const QByteArray& bytes) {
  const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size() ||
      ::fdatasync(fd) != 0)
    fail(QStringLiteral("could not append to ") + path);
  ::close(fd);
}

void check(const durable::Status& status) {
  if (!status.ok())
    fail(status.error().message());
}

Figure measureListing(const Settings& settings, bool afterRewrite) {
  const QString path = Workspace::get().notes();
  if (afterRewrite)
    check(notesfile::replacenote(path, 1, QStringLiteral("Changed"), QStringLiteral("A new text.")));
  else
    asReadFromDisk(path);
  readEveryRecord(path);
  // The baseline is a listing that reads every record whole, 10052 bytes a
  // time; the file read in 1 MiB blocks is shown beside it as a stricter one.
  const Pair pair = timeAlternately(
      settings.repeats,
      [&] {
        auto listed = notesfile::listnotes(path);
        if (!listed || listed.value().texts().size() != kMaxNotes)
          fail(QStringLiteral("the listing went wrong"));
      },
      [&] { readRecordByRecord(path); });
  const Timing blocks = timeIt(settings.repeats, [&] { readEveryRecord(path); });
  Figure figure = ratioFigure(pair, 1.0 / 3.0, QStringLiteral("at most 0.33"), QStringLiteral("listnotes"),
                              QStringLiteral("reading every record whole"));
  figure.detail += QStringLiteral("; reading the file in 1 MiB blocks %1, a ratio of %2")
                       .arg(milliseconds(blocks.median), ratioText(pair.job.median / blocks.median));
  return figure;
}

// The heap the entries themselves take: each text's characters with their
// header, and a slot in each of the two lists.
double entriesBytes(const notesfile::NoteListing& list) {
  double bytes = double(list.texts().capacity()) * sizeof(QString) + double(list.positions().capacity()) * sizeof(int);
  for (const QString& text : list.texts())
    bytes += 16 + (double(text.capacity()) + 1) * sizeof(QChar);
  return bytes;
}

Figure measureListingMemory(const Settings&) {
  const QString path = Workspace::get().notes();
  ::malloc_trim(0);
  const qint64 before = anonymousResident();
  if (before < 0)
    fail(QStringLiteral("could not read /proc/self/status"));

  // A second thread samples the anonymous memory while the listing runs.
  std::atomic<bool> done{false};
  std::atomic<qint64> peak{before};
  std::thread sampler([&] {
    while (!done.load()) {
      const qint64 now = anonymousResident();
      if (now > peak.load())
        peak.store(now);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  auto listed = notesfile::listnotes(path);
  const qint64 held = anonymousResident();
  done.store(true);
  sampler.join();
  if (!listed)
    fail(listed.error().message());

  const double entries = entriesBytes(listed.value());
  const double peakGrowth = double(std::max(peak.load(), held) - before);
  const double beyond = peakGrowth - entries;
  Figure figure;
  figure.value = mebibytes(std::max(0.0, beyond));
  figure.goal = QStringLiteral("under 16.0 MiB beyond the entries");
  figure.met = beyond < 16.0 * 1024 * 1024;
  figure.detail = QStringLiteral("anonymous memory grew by %1 at its peak and holds %2 after the listing; "
                                 "the %3 entries take %4")
                      .arg(mebibytes(peakGrowth), mebibytes(double(held - before)))
                      .arg(listed.value().texts().size())
                      .arg(mebibytes(entries));
  return figure;
}

Figure measureAgainstMapping(const Settings& settings, Cached state) {
  Workspace& ws = Workspace::get();
  const QString path = notesCachedAs(state, ws.notes(), ws.file(QStringLiteral("written.jtf")));
  // Not cached: each run, the baseline's too, starts with the file evicted.
  const auto evictFirst = [&] {
    if (state == Cached::Not)
      evict(path);
  };
  std::vector<Key> keys;
  evictFirst();
  const Pair pair = timeAlternately(
      settings.repeats,
      [&] {
        auto listed = notesfile::listnotes(path);
        if (!listed || listed.value().notes.size() != size_t(kMaxNotes))
          fail(QStringLiteral("the listing went wrong"));
      },
      [&] {
        scanThroughMapping(path, keys);
        if (keys.size() != size_t(kMaxNotes))
          fail(QStringLiteral("the scan went wrong"));
      },
      evictFirst);
  Figure figure = ratioFigure(pair, 1.5, QStringLiteral("at most 1.50"), QStringLiteral("listnotes"),
                              QStringLiteral("the fields through one mapping of the whole file"));
  if (state == Cached::Read) {
    const Timing preads = timeIt(settings.repeats, [&] { scanWithPread(path, keys); });
    figure.detail += QStringLiteral("; the fields read with pread %1, a ratio of %2")
                         .arg(milliseconds(preads.median), ratioText(preads.median / pair.baseline.median));
  }
  if (state == Cached::Written)
    QFile::remove(path);
  return figure;
}

Figure measurePeakMemory(const Settings&) {
  Workspace& ws = Workspace::get();
  const QString empty = ws.file(QStringLiteral("empty.jtf"));
  const auto listingPeak = [](const QString& path, size_t notes) {
    return peakResidentInChild([&] {
      auto listed = notesfile::listnotes(path);
      return listed && listed.value().notes.size() == notes;
    });
  };
  const qint64 ofEmpty = listingPeak(empty, 0);
  const qint64 ofFull = listingPeak(ws.notes(), size_t(kMaxNotes));
  QFile::remove(empty);
  if (ofEmpty < 0 || ofFull < 0)
    fail(QStringLiteral("could not take the peak resident memory of a listing"));
  return peakAboveEmptyFigure(ofFull, ofEmpty, 24.0, QStringLiteral("listing %1 notes").arg(kMaxNotes),
                              QStringLiteral("listing an empty file"));
}

QString percent(double fraction) { return QString::number(fraction * 100.0, 'f', 3) + QLatin1Char('%'); }

// A change as the window makes it: with the bytes of the note it showed as
// the expectation, checked under the lock.
notesfile::RecordCheck shownNote(const QString& path, int position) {
  auto record = notesfile::readrecord(path, position);
  if (!record)
    fail(record.error().message());
  return {position, record.value()};
}

durable::Status change(const QString& path, bool deleting, const notesfile::RecordCheck& check) {
  if (deleting)
    return check.expected.isEmpty() ? notesfile::deletenote(path, check.position) : notesfile::deletenote(path, check);
  const QString title = QStringLiteral("Changed");
  const QString text = QStringLiteral("A new text.");
  return check.expected.isEmpty() ? notesfile::replacenote(path, check.position, title, text)
                                  : notesfile::replacenote(path, check, title, text);
}

// Times the jobs in turn, each once a round, so that a change in the
// machine's load or the disk's state falls on all alike; before() runs
// untimed ahead of each job.
std::vector<Timing> timeInTurn(int repeats, const std::vector<std::function<void()>>& jobs,
                               const std::function<void()>& before) {
  std::vector<std::vector<double>> times(jobs.size());
  for (int i = 0; i < std::max(1, repeats); ++i) {
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      before();
      const auto start = std::chrono::steady_clock::now();
      jobs[j]();
      times[j].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::vector<Timing> timings;
  for (std::vector<double>& t : times) {
    std::sort(t.begin(), t.end());
    timings.push_back({t[t.size() / 2], t.front()});
  }
  return timings;
}

// The rewrite as the window makes it (checked) against a flushed copy, with
// the same rewrite unchecked beside it. Deleting takes the first note each
// time: the file loses one record a turn.
struct RewriteTimes {
  Timing checked;
  Timing unchecked;
  Timing copy;
};
RewriteTimes timeRewrite(const Settings& settings, bool deleting) {
  Workspace& ws = Workspace::get();
  const QString path = ws.notes();
  const QString copy = ws.file(QStringLiteral("copy.bin"));
  const int position = deleting ? 1 : 2;
  readEveryRecord(path);
  notesfile::RecordCheck shown;
  const std::vector<Timing> timings = timeInTurn(
      settings.repeats,
      {[&] { check(change(path, deleting, shown)); }, [&] { check(change(path, deleting, {position, {}})); },
       [&] { copyWithFlush(path, copy); }},
      [&] {
        QFile::remove(copy);
        shown = shownNote(path, position);
      });
  QFile::remove(copy);
  return {timings[0], timings[1], timings[2]};
}

Figure measureRewrite(const Settings& settings, bool deleting) {
  const RewriteTimes times = timeRewrite(settings, deleting);
  const QString name = deleting ? QStringLiteral("deletenote") : QStringLiteral("replacenote");
  Figure figure = ratioFigure({times.checked, times.copy}, 1.5, QStringLiteral("at most 1.50"), name + QStringLiteral(" checked"),
                              QStringLiteral("copy with flush"));
  figure.detail += QStringLiteral("; unchecked %1 (best %2), checked against unchecked %3")
                       .arg(milliseconds(times.unchecked.median), milliseconds(times.unchecked.best),
                            (times.checked.median >= times.unchecked.median ? QStringLiteral("+") : QString()) +
                                percent(times.checked.median / times.unchecked.median - 1.0));
  return figure;
}

// What a change does beyond the copy to be safe beside other windows and
// programs, timed alone: taking the lock and making sure it is on the file
// the path names, reading and comparing the record the change is about,
// and clearing abandoned scratch files; against a whole checked rewrite.
Figure measureGuard(const Settings& settings) {
  const QString path = Workspace::get().notes();
  const notesfile::RecordCheck shown = shownNote(path, 2);
  const QString operation = QStringLiteral("update the note in");
  constexpr int kRounds = 200;
  const Timing guard = timeIt(settings.repeats, [&] {
    for (int i = 0; i < kRounds; ++i) {
      auto file = notesfile::RecordFile::openForChange(path, notesfile::RecordFile::Access::Read, operation);
      if (!file)
        fail(file.error().message());
      char record[kRecordSize];
      auto got = file.value().readAt(notesfile::recordOffset(shown.position), record, kRecordSize);
      if (!got || std::memcmp(record, shown.expected.constData(), kRecordSize) != 0)
        fail(QStringLiteral("the record read back is not the one shown"));
      durable::ReplacementFile::removeAbandoned(path);
      check(file.value().close());
    }
  });
  const double once = guard.median / kRounds;
  const RewriteTimes rewrite = timeRewrite(settings, true);
  Figure figure;
  const double ratio = once / rewrite.checked.median;
  figure.value = percent(ratio);
  figure.goal = QStringLiteral("at most 5%");
  figure.met = ratio <= 0.05;
  figure.detail = QStringLiteral("lock, identity check, record check and clearing %1 ms a change, deletenote's rewrite checked %2, unchecked %3; medians")
                      .arg(QString::number(once * 1000.0, 'f', 3), milliseconds(rewrite.checked.median),
                           milliseconds(rewrite.unchecked.median));
  return figure;
}

// Baseline of a crash-safe add: the bytes appended and flushed, and a small
// file made, flushed and removed (the journal's least, as for an update).
void appendWithJournalFloor(const QString& path, const QByteArray& bytes, const QString& small) {
  appendWithFlush(path, bytes);
  const int other = ::open(nativePath(small).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (other < 0 || ::write(other, bytes.constData(), 64) != 64 || ::fdatasync(other) != 0 || ::close(other) != 0 ||
      ::unlink(nativePath(small).constData()) != 0)
    fail(QStringLiteral("could not make and remove ") + small);
}

Figure measureAppend(const Settings& settings) {
  Workspace& ws = Workspace::get();
  const QString notes = ws.file(QStringLiteral("add.jtf"));
  const QString plain = ws.file(QStringLiteral("add.bin"));
  const QString small = ws.file(QStringLiteral("add-floor.bin"));
  QFile::remove(notes);
  QFile::remove(plain);
  QString text;
  for (int i = 0; i < 50000; ++i)
    text.append(QChar(u'a' + static_cast<char16_t>(i % 26)));
  const QByteArray bytes(5 * static_cast<qsizetype>(kRecordSize), 'x');  // 50260 bytes
  const std::vector<Timing> timings = timeInTurn(
      std::max(settings.repeats, 9) * 5,
      {[&] { check(notesfile::appendpieces(notes, QStringLiteral("Long"), text)); },
       [&] { appendWithJournalFloor(plain, bytes, small); }, [&] { appendWithFlush(plain, bytes); }},
      [] {});
  Figure figure = ratioFigure({timings[0], timings[1]}, 2.0, QStringLiteral("at most 2.00"),
                              QStringLiteral("appendpieces of 5 pieces"),
                              QStringLiteral("one write and flush of 50260 bytes, and a small file made, flushed and "
                                             "removed"));
  figure.detail += QStringLiteral("; against the write and flush alone (%1) a ratio of %2")
                       .arg(milliseconds(timings[2].median), ratioText(timings[0].median / timings[2].median));
  return figure;
}

// Baseline: what an update in place cannot do without: one record written
// in place and flushed, and a small file made, flushed and removed (the
// journal's least).
void recordInPlaceWithFlush(const QString& path, const QString& small, int position) {
  const int fd = ::open(nativePath(path).constData(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    fail(QStringLiteral("could not open ") + path);
  char record[kRecordSize];
  const off_t offset = static_cast<off_t>(notesfile::recordOffset(position));
  if (::pread(fd, record, kRecordSize, offset) != static_cast<ssize_t>(kRecordSize) ||
      ::pwrite(fd, record, kRecordSize, offset) != static_cast<ssize_t>(kRecordSize) || ::fdatasync(fd) != 0)
    fail(QStringLiteral("could not write a record of ") + path);
  ::close(fd);
  const int other = ::open(nativePath(small).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (other < 0 || ::write(other, record, 64) != 64 || ::fdatasync(other) != 0 || ::close(other) != 0 ||
      ::unlink(nativePath(small).constData()) != 0)
    fail(QStringLiteral("could not make and remove ") + small);
}

// Update of the note at the middle of 32767 notes as the window makes it
// (checked), of the same note in 10 notes, and the baseline, in turn.
struct UpdateTimes {
  Timing big;
  Timing small;
  Timing floor;
};
const UpdateTimes& updateTimes(const Settings& settings) {
  static std::optional<UpdateTimes> times;
  if (times)
    return *times;
  Workspace& ws = Workspace::get();
  const QString big = ws.notes();
  const QString small = ws.file(QStringLiteral("ten.jtf"));
  const QString scratch = ws.file(QStringLiteral("floor.bin"));
  makeNotesFile(small, 10, 1);
  readEveryRecord(big);
  constexpr int kMiddle = kMaxNotes / 2;
  notesfile::RecordCheck bigShown;
  notesfile::RecordCheck smallShown;
  int round = 0;
  const auto update = [&](const QString& path, const notesfile::RecordCheck& shown) {
    check(notesfile::replacenote(path, shown, QStringLiteral("Changed %1").arg(round), QStringLiteral("A new text.")));
  };
  // Repeated often, as one update takes a millisecond or two.
  const int repeats = std::max(settings.repeats, 5) * 20;
  const std::vector<Timing> timings = timeInTurn(
      repeats,
      {[&] { update(big, bigShown); }, [&] { update(small, smallShown); },
       [&] { recordInPlaceWithFlush(big, scratch, kMiddle); }},
      [&] {
        ++round;
        bigShown = shownNote(big, kMiddle);
        smallShown = shownNote(small, 5);
      });
  QFile::remove(small);
  times = UpdateTimes{timings[0], timings[1], timings[2]};
  return *times;
}

Figure measureUpdate(const Settings& settings) {
  const UpdateTimes& times = updateTimes(settings);
  Figure figure = ratioFigure({times.big, times.floor}, 2.0, QStringLiteral("at most 2.00"),
                              QStringLiteral("replacenote of one of 32767 notes"),
                              QStringLiteral("one record written in place and flushed, and a small file made, flushed "
                                             "and removed"));
  return figure;
}

Figure measureUpdateSize(const Settings& settings) {
  const UpdateTimes& times = updateTimes(settings);
  return ratioFigure({times.big, times.small}, 1.2, QStringLiteral("at most 1.20"),
                     QStringLiteral("replacenote of one of 32767 notes"), QStringLiteral("the same of one of 10 notes"));
}

// A delete at each share of the file from the end, as the program makes it,
// against the rewrite through a replacement file at the same place. Where the
// program moves the notes after it in place, that is timed against the
// rewrite it replaces; where it rewrites, it is the rewrite, and the move in
// place is timed instead to show that it would cost more.
Figure measureDelete(const Settings& settings) {
  const QString path = Workspace::get().notes();
  readEveryRecord(path);
  const double shares[] = {0.0, 0.1, 0.3, 0.45, 0.5, 0.6};
  double worst = 0;
  QStringList details;
  for (const double share : shares) {
    const bool inPlace = share * 1.01 <= notesfile::kDeleteMovesAtMost;
    int position = 0;
    notesfile::RecordCheck shown;
    const auto remove = [&](notesfile::DeleteWay way) { check(notesfile::deletenote(path, shown, way)); };
    const std::vector<Timing> timings = timeInTurn(
        settings.repeats,
        {[&] { remove(inPlace ? notesfile::DeleteWay::Cheaper : notesfile::DeleteWay::InPlace); },
         [&] { remove(notesfile::DeleteWay::Rewrite); }},
        [&] {
          auto listed = notesfile::listnotes(path);
          if (!listed)
            fail(listed.error().message());
          const int count = int(listed.value().notes.size());
          position = std::max(1, count - int(share * count));
          shown = shownNote(path, position);
        });
    // Each turn took two notes: they are added back for the next share.
    for (int i = 0; i < 2 * std::max(1, settings.repeats); ++i)
      check(notesfile::appendpieces(path, QStringLiteral("Back"), QStringLiteral("Added back.")));
    const double ratio = timings[0].median / timings[1].median;
    if (inPlace)
      worst = std::max(worst, ratio);
    details.append(QStringLiteral("%1% from the end, %2 %3 against the rewrite's %4, a ratio of %5")
                       .arg(int(share * 100))
                       .arg(inPlace ? QStringLiteral("moved in place") : QStringLiteral("rewritten; moved in place it took"),
                            milliseconds(timings[0].median), milliseconds(timings[1].median), ratioText(ratio)));
  }
  Figure figure;
  figure.value = ratioText(worst);
  figure.goal = QStringLiteral("at most 1.00 where it moves the notes in place");
  figure.met = worst <= 1.0;
  figure.detail = details.join(QStringLiteral("; "));
  return figure;
}

}  // namespace

QList<Measurement> notesfileMeasurements() {
  // The memory figures come first, while the heap is still small and quiet.
  return {
      {QStringLiteral("listing-memory"), measureListingMemory},
      {QStringLiteral("listing-peak-memory"), measurePeakMemory},
      {QStringLiteral("listing-mapping-written"), [](const Settings& s) { return measureAgainstMapping(s, Cached::Written); }},
      {QStringLiteral("listing-mapping-read"), [](const Settings& s) { return measureAgainstMapping(s, Cached::Read); }},
      {QStringLiteral("listing-mapping-uncached"), [](const Settings& s) { return measureAgainstMapping(s, Cached::Not); }},
      {QStringLiteral("listing"), [](const Settings& s) { return measureListing(s, false); }},
      {QStringLiteral("listing-after-rewrite"), [](const Settings& s) { return measureListing(s, true); }},
      {QStringLiteral("update"), measureUpdate},
      {QStringLiteral("update-size"), measureUpdateSize},
      {QStringLiteral("delete"), measureDelete},
      {QStringLiteral("deletenote"), [](const Settings& s) { return measureRewrite(s, true); }},
      {QStringLiteral("change-guard"), measureGuard},
      {QStringLiteral("appendpieces"), measureAppend},
  };
}

}  // namespace bench
