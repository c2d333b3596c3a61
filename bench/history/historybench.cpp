// The history's cost, each figure a ratio against a baseline timed in the
// same run: keeping what a change takes out against one flushed append of a
// record, at 10 notes and at 32767, as the notebook makes its deletes and
// updates (keptchanges.h, with the day's copy watching the file's changes);
// the daily copy against cp, in the background, and as a clone where a file
// system of the machine can make one (a btrfs image on a loop device, as
// root), each started as a change starts it, under the file's lock.

#include "measurement.h"
#include "notesfiles.h"

#include "clock.h"
#include "copyjob.h"
#include "dailycopies.h"
#include "keptchanges.h"
#include "keptnotes.h"
#include "notesfile.h"
#include "recordfile.h"
#include "recordlayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>

namespace bench {
namespace {

using history::DailyCopies;
using history::KeptNote;
using history::KeptNotes;
using notesfile::layout::kMaxNotes;
using notesfile::layout::kRecordSize;

constexpr qint64 kRecord = static_cast<qint64>(kRecordSize);
// Changes that take well under a millisecond are timed this many at a time.
constexpr int kRounds = 20;

void rounds(int count, const std::function<void()>& job) {
  for (int i = 0; i < count; ++i)
    job();
}

// A ratio of jobs that take microseconds: the detail in microseconds, per job.
Figure perJobFigure(const Pair& pair, int count, double goal, const QString& jobName, const QString& baselineName) {
  Figure figure = ratioFigure(pair, goal, QStringLiteral("at most %1").arg(ratioText(goal)), jobName, baselineName);
  const auto micro = [count](double seconds) {
    const double each = seconds / count;
    return each >= 0.01 ? milliseconds(each) : QString::number(each * 1e6, 'f', 0) + QStringLiteral(" us");
  };
  figure.detail = QStringLiteral("%1 %2 (best %3), %4 %5 (best %6); medians of %7 at a time")
                      .arg(jobName, micro(pair.job.median), micro(pair.job.best), baselineName,
                           micro(pair.baseline.median), micro(pair.baseline.best))
                      .arg(count);
  return figure;
}

void check(const durable::Status& status) {
  if (!status.ok())
    fail(status.error().message());
}

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// The notes files and the state folder, in one temporary folder.
class Workspace {
 public:
  static Workspace& get() {
    static Workspace workspace;
    return workspace;
  }
  QString file(const QString& name) const { return m_dir.filePath(name); }
  // A notes file of count notes, made once.
  QString notes(int count) {
    const QString path = file(QStringLiteral("notes-%1.jtf").arg(count));
    if (!QFile::exists(path)) {
      makeNotesFile(path, count, 100);
      std::printf("(a notes file of %d notes, %.0f MB, in %s)\n", count, double(count) * kRecord / 1e6,
                  qPrintable(m_dir.path()));
    }
    return path;
  }

 private:
  Workspace() {
    if (!m_dir.isValid())
      fail(QStringLiteral("could not make a temporary folder: ") + m_dir.errorString());
    qputenv("XDG_STATE_HOME", nativePath(m_dir.filePath(QStringLiteral("state"))));
  }
  QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/jotterly-historybench-XXXXXX")};
};

// Baseline: one record appended to a file and flushed, as a plain program
// would keep it.
void flushedAppend(const QString& path, const QByteArray& record) {
  const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, record.constData(), size_t(record.size())) != record.size() || ::fdatasync(fd) != 0)
    fail(QStringLiteral("could not append to ") + path);
  ::close(fd);
}

// A change that writes one record in place and flushes it: the least an
// update of one note can cost.
void writeInPlace(const QString& path, int position, const QByteArray& record) {
  const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::pwrite(fd, record.constData(), size_t(record.size()), (position - 1) * kRecord) != record.size() ||
      ::fdatasync(fd) != 0)
    fail(QStringLiteral("could not write into ") + path);
  ::close(fd);
}

QByteArray recordOf(const QString& path, int position) {
  auto read = notesfile::readrecord(path, position);
  if (!read)
    fail(read.error().message());
  return read.value();
}

enum class Change { Update, Delete, InPlace };

void removeCopies(const QString& notes) {
  if (const auto folder = DailyCopies::folderFor(notes))
    QDir(*folder).removeRecursively();
  DailyCopies::instance().forgetForTests();
}

// The change with the note it takes out kept, against the same change with
// one flushed append of a record instead. An update and a delete are kept
// as the notebook keeps them, with the day's copy watching the file (made
// already: as at every change of a day but its first); an in-place write is
// the least an update could cost.
Figure changeKept(const Settings& settings, Change change, int notesCount) {
  const QString notes = Workspace::get().notes(notesCount);
  const KeptNotes kept(notes);
  const QString appended = Workspace::get().file(QStringLiteral("appended.jtf"));
  const int position = notesCount / 2;
  int round = 0;
  std::shared_ptr<void> copiesWatch;
  const auto changeAndThen = [&](const std::function<void(const QByteArray& record)>& keep) {
    const QByteArray record = recordOf(notes, position);
    const QString title = QStringLiteral("Changed %1").arg(++round);
    const notesfile::RecordCheck check{position, record};
    // The notebook has the note after a deleted one from its listing: here
    // both read it.
    const QByteArray next = change == Change::Delete ? recordOf(notes, position + 1) : QByteArray();
    keptchanges::Taking taking;
    taking.title = title;
    taking.text = QStringLiteral("new");
    switch (change) {
      case Change::Update:
        if (!keep) {
          taking.how = history::HowLeft::Replaced;
          bench::check(keptchanges::keepAndChange(notes, check, taking, 0, [&](const notesfile::RecordCheck& checked) {
                         return notesfile::replacenote(notes, checked, title, taking.text);
                       }).status);
          break;
        }
        keep(record);
        bench::check(notesfile::replacenote(notes, check, title, taking.text));
        break;
      case Change::Delete:
        if (!keep) {
          taking.how = history::HowLeft::Deleted;
          taking.place = position;
          const auto key = notesfile::listedKey(next.constData());
          taking.next = QByteArray(key.data(), static_cast<qsizetype>(key.size()));
          bench::check(keptchanges::keepAndChange(notes, check, taking, 0, [&](const notesfile::RecordCheck& checked) {
                         return notesfile::deletenote(notes, checked);
                       }).status);
          break;
        }
        keep(record);
        bench::check(notesfile::deletenote(notes, check));
        break;
      case Change::InPlace: {
        const auto keepIt = keep ? keep : [&](const QByteArray& kept) {
          bench::check(KeptNotes(notes).keep(KeptNote::replaced(position, kept, kept, history::now()), 0));
        };
        keepIt(record);
        writeInPlace(notes, position, history::replacedRecord(record, title, taking.text));
        break;
      }
    }
  };
  if (change != Change::InPlace) {
    // Today's copy, made before the timing.
    removeCopies(notes);
    copiesWatch = DailyCopies::observe(notes, 0);
    check(notesfile::replacenote(notes, 1, QStringLiteral("Copied"), QStringLiteral("copied")));
    DailyCopies::instance().waitForCopies();
    copiesWatch.reset();
  }
  // A delete's note goes back at the end, in both, so that each delete
  // moves as many notes.
  const auto refill = [&] {
    if (change == Change::Delete) {
      auto added = notesfile::appendrecord(notes, recordOf(notes, 1));
      if (!added)
        fail(added.error().message());
    }
  };
  // Small notebooks and changes in place are timed many at a time.
  const int count = notesCount <= 10 || change == Change::InPlace ? kRounds : 1;
  const Pair pair = timeAlternately(
      settings.repeats,
      [&] {
        if (change != Change::InPlace)
          copiesWatch = DailyCopies::observe(notes, 0);
        rounds(count, [&] {
          changeAndThen({});
          refill();
        });
        copiesWatch.reset();
      },
      [&] {
        rounds(count, [&] {
          changeAndThen([&](const QByteArray& record) { flushedAppend(appended, record); });
          refill();
        });
      });
  const char* what = change == Change::Update ? "update" : change == Change::Delete ? "delete" : "in-place write";
  return perJobFigure(pair, count, 1.1,
                      QStringLiteral("%1 and keep").arg(QLatin1String(what)),
                      QStringLiteral("%1 and a flushed append of a record").arg(QLatin1String(what)));
}

// Keeping alone, into kept notes of a few entries or of thousands, against
// a flushed append of one record, or of as many bytes as the keep appends
// (the note and the record that tells when and how it left).
Figure keepAlone(const Settings& settings, int entries, bool sameBytes = false) {
  const QString notes = Workspace::get().file(QStringLiteral("kept-%1.jtf").arg(entries));
  const KeptNotes kept(notes);
  const QByteArray record = recordOf(Workspace::get().notes(10), 1);
  if (entries > 0) {
    QDir().mkpath(QFileInfo(*kept.storePath()).path());
    QFile store(*kept.storePath());
    if (!store.open(QIODevice::WriteOnly))
      fail(QStringLiteral("could not make ") + store.fileName());
    const QByteArray entry = KeptNote::deleted(1, record, {}, history::now()).entry();
    for (int i = 0; i < entries; ++i)
      store.write(entry);
  }
  const QString appended = Workspace::get().file(QStringLiteral("appended.jtf"));
  const Pair pair = timeAlternately(
      settings.repeats,
      [&] { rounds(kRounds, [&] { check(kept.keep(KeptNote::deleted(1, record, {}, history::now()), 0)); }); },
      [&] { rounds(kRounds, [&] { flushedAppend(appended, sameBytes ? record + record : record); }); });
  return perJobFigure(pair, kRounds, 1.25, QStringLiteral("keeping a note beside %1 kept").arg(entries),
                      sameBytes ? QStringLiteral("a flushed append of two records") : QStringLiteral("a flushed append of a record"));
}

// cp of the file, flushed as the copy is before it is named.
void cpAndFlush(const QString& from, const QString& to, bool reflink) {
  QStringList arguments{from, to};
  if (reflink)
    arguments.prepend(QStringLiteral("--reflink=always"));
  if (QProcess::execute(QStringLiteral("cp"), arguments) != 0 ||
      QProcess::execute(QStringLiteral("sync"), {QStringLiteral("--data"), to}) != 0)
    fail(QStringLiteral("cp failed"));
}

void cpOnly(const QString& from, const QString& to) {
  if (QProcess::execute(QStringLiteral("cp"), {from, to}) != 0)
    fail(QStringLiteral("cp failed"));
}

struct CopyTimes {
  double calling = 0;  // on the thread that makes the change
  double whole = 0;    // until the copy is named
};

// The day's copy as the first change of the day starts it, from under the
// file's lock, about to write its first record.
CopyTimes timeDailyCopy(const QString& notes) {
  auto locked = notesfile::RecordFile::openForChange(notes, notesfile::RecordFile::Access::ReadWriteExisting,
                                                     QStringLiteral("change"));
  if (!locked)
    fail(locked.error().message());
  QElapsedTimer timer;
  timer.start();
  check(DailyCopies::instance().beforeChange(notes, locked.value().descriptor(), {{0, kRecord}}, 0));
  const double calling = double(timer.nsecsElapsed()) / 1e9;
  DailyCopies::instance().afterChange(notes);
  (void)locked.value().close();
  DailyCopies::instance().waitForCopies();
  return {calling, double(timer.nsecsElapsed()) / 1e9};
}

Figure copyInTheBackground(const Settings& settings, bool againstFlushedCp) {
  const QString notes = Workspace::get().notes(kMaxNotes);
  const QString target = Workspace::get().file(QStringLiteral("cp.jtf"));
  asReadFromDisk(notes);
  std::vector<double> calling;
  const Pair pair = timeAlternately(
      settings.repeats,
      [&] { calling.push_back(timeDailyCopy(notes).calling); },
      [&] {
        if (againstFlushedCp)
          cpAndFlush(notes, target, false);
        else
          cpOnly(notes, target);
      },
      [&] {
        removeCopies(notes);
        QFile::remove(target);
      });
  std::sort(calling.begin(), calling.end());
  Figure figure = ratioFigure(pair, 1.1, QStringLiteral("at most 1.1"), QStringLiteral("the daily copy"),
                              againstFlushedCp ? QStringLiteral("cp and sync --data") : QStringLiteral("cp alone"));
  if (!againstFlushedCp) {
    // Shown beside the other: cp alone leaves its copy in the page cache,
    // where a power cut takes it.
    figure.goal = QStringLiteral("none, cp alone does not flush its copy");
    figure.met = true;
  }
  figure.detail += QStringLiteral("; on the change's thread %1 (median), none on the window's")
                       .arg(milliseconds(calling[calling.size() / 2]));
  return figure;
}

// An update of the last note as the day's first change, which starts the
// day's copy, against the same update once the copy is made.
Figure changeDuringCopy(const Settings& settings) {
  const QString notes = Workspace::get().notes(kMaxNotes);
  asReadFromDisk(notes);
  const auto copiesWatch = DailyCopies::observe(notes, 0);
  int round = 0;
  const auto change = [&] {
    check(notesfile::replacenote(notes, kMaxNotes, QStringLiteral("Changed %1").arg(++round), QStringLiteral("new")));
  };
  // The copy is held before its first block, so the change always meets it
  // under way with its own record not copied yet.
  std::atomic<bool> hold{false};
  history::CopyJob::setBlockHookForTests([&](qint64) {
    while (hold)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  removeCopies(notes);
  change();  // today's copy, made: the baseline makes none
  DailyCopies::instance().waitForCopies();
  bool jobNext = true;
  const Pair pair = timeAlternately(settings.repeats, change, change, [&] {
    if (jobNext) {
      removeCopies(notes);  // the job's change is the day's first
      hold = true;
    } else {
      hold = false;
      DailyCopies::instance().waitForCopies();
    }
    jobNext = !jobNext;
  });
  history::CopyJob::setBlockHookForTests({});
  removeCopies(notes);
  return ratioFigure(pair, 2.0, QStringLiteral("at most 2.0"),
                     QStringLiteral("an update of the last note that starts the day's copy"),
                     QStringLiteral("the update with the copy made"));
}

// The day's copy as a clone on btrfs in a file on a loop device.
Figure cloneOnBtrfs(const Settings& settings) {
  Figure skipped{QStringLiteral("skipped"), QStringLiteral("at most 10 ms on the change's thread"), true, QString()};
  const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.btrfs"), {"/usr/sbin", "/sbin"});
  if (::geteuid() != 0 || mkfs.isEmpty()) {
    skipped.detail = QStringLiteral("needs root and mkfs.btrfs (btrfs-progs)");
    return skipped;
  }
  const QString image = Workspace::get().file(QStringLiteral("btrfs.img"));
  const QString mounted = Workspace::get().file(QStringLiteral("btrfs"));
  QDir().mkpath(mounted);
  {
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(2) << 30))
      fail(QStringLiteral("could not make ") + image);
  }
  if (QProcess::execute(mkfs, {QStringLiteral("-q"), image}) != 0 ||
      QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, mounted}) != 0) {
    skipped.detail = QStringLiteral("a loop device could not be mounted");
    return skipped;
  }
  const QByteArray state = qgetenv("XDG_STATE_HOME");
  qputenv("XDG_STATE_HOME", nativePath(mounted + QStringLiteral("/state")));
  const QString notes = mounted + QStringLiteral("/notes.jtf");
  const QString target = mounted + QStringLiteral("/cp.jtf");
  makeNotesFile(notes, kMaxNotes, 100);
  std::vector<double> calling;
  const Pair pair = timeAlternately(
      settings.repeats, [&] { calling.push_back(timeDailyCopy(notes).calling); },
      [&] { cpAndFlush(notes, target, true); },
      [&] {
        removeCopies(notes);
        QFile::remove(target);
      });
  ::umount2(nativePath(mounted).constData(), MNT_DETACH);
  qputenv("XDG_STATE_HOME", state);
  std::sort(calling.begin(), calling.end());
  const double median = calling[calling.size() / 2];
  Figure figure;
  figure.value = milliseconds(median);
  figure.goal = QStringLiteral("at most 10 ms on the change's thread");
  figure.met = median <= 0.010;
  figure.detail = QStringLiteral("a clone of 329 MB until named %1, cp --reflink=always and sync --data %2 (%3); medians")
                      .arg(milliseconds(pair.job.median), milliseconds(pair.baseline.median),
                           ratioText(pair.job.median / pair.baseline.median));
  return figure;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  using bench::Change;
  using notesfile::layout::kMaxNotes;
  const QList<bench::Measurement> measurements{
      {QStringLiteral("keep"), [](const bench::Settings& s) { return bench::keepAlone(s, 0); }},
      {QStringLiteral("keep-beside-5000"), [](const bench::Settings& s) { return bench::keepAlone(s, 5000); }},
      {QStringLiteral("keep-against-its-bytes"), [](const bench::Settings& s) { return bench::keepAlone(s, 0, true); }},
      {QStringLiteral("write-in-place-kept-32767"),
       [](const bench::Settings& s) { return bench::changeKept(s, Change::InPlace, kMaxNotes); }},
      {QStringLiteral("update-kept-10"), [](const bench::Settings& s) { return bench::changeKept(s, Change::Update, 10); }},
      {QStringLiteral("update-kept-32767"),
       [](const bench::Settings& s) { return bench::changeKept(s, Change::Update, kMaxNotes); }},
      {QStringLiteral("delete-kept-10"), [](const bench::Settings& s) { return bench::changeKept(s, Change::Delete, 10); }},
      {QStringLiteral("delete-kept-32767"),
       [](const bench::Settings& s) { return bench::changeKept(s, Change::Delete, kMaxNotes); }},
      {QStringLiteral("copy"), [](const bench::Settings& s) { return bench::copyInTheBackground(s, true); }},
      {QStringLiteral("copy-against-cp-alone"),
       [](const bench::Settings& s) { return bench::copyInTheBackground(s, false); }},
      {QStringLiteral("change-during-copy"), [](const bench::Settings& s) { return bench::changeDuringCopy(s); }},
      {QStringLiteral("clone"), [](const bench::Settings& s) { return bench::cloneOnBtrfs(s); }},
  };
  return bench::runMeasurements(app.arguments().mid(1), measurements);
}
