// Opening a notes file of 32767 notes in the main window, until its list is
// filled and its last note is on show, each figure against a baseline timed
// in the same run. Offscreen, so it needs no display:
//
//   jotterly-windowbench [name...] [--repeats N]
//
//   window-peak-memory  peak resident memory of a process opening the file,
//                       against one opening an empty file
//   window-mapping-written, -read, -uncached  against reading num, created
//                       and title of every record through one mapping of the
//                       whole file, the file just written note by note, read
//                       from disk, or not in the cache at all; the window's
//                       time beyond opening an empty file beside it
//   window-mapping-renamed  the same, each run right after another program
//                       replaced the file by a rename (a new copy, written
//                       and not flushed, renamed over it, as sync engines
//                       and many editors save)
//   window-open         against reading every record whole
//
// It makes its file of 32767 notes (329 MB) in a temporary folder ($TMPDIR),
// and keeps the window's settings (the recent files) there too.

#include "mainfrm.h"
#include "measurement.h"
#include "notesfiles.h"

#include "listbox.h"
#include "recordlayout.h"
#include "textboxes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using notesfile::layout::kMaxNotes;
using notesfile::layout::kRecordSize;
using namespace bench;

// The temporary folder: the notes files, and the settings the window writes.
class Workspace {
 public:
  static Workspace& get() {
    static Workspace workspace;
    return workspace;
  }

  QString folder() const { return m_dir.path(); }
  // 32767 notes, written 100 at a time and then read from disk.
  QString notes() {
    if (!m_made) {
      QElapsedTimer timer;
      timer.start();
      makeNotesFile(file(QStringLiteral("notes.jtf")), kMaxNotes, 100);
      asReadFromDisk(file(QStringLiteral("notes.jtf")));
      std::printf("(a notes file of %d notes, %.0f MB, made in %s in %s)\n", kMaxNotes,
                  double(kMaxNotes) * kRecordSize / 1e6, qPrintable(milliseconds(timer.elapsed() / 1e3)),
                  qPrintable(folder()));
      m_made = true;
    }
    return file(QStringLiteral("notes.jtf"));
  }
  // A notes file without notes.
  QString empty() const {
    const QString path = file(QStringLiteral("empty.jtf"));
    QFile made(path);
    if (!made.open(QIODevice::WriteOnly | QIODevice::Truncate))
      fail(QStringLiteral("could not make ") + path + QStringLiteral(": ") + made.errorString());
    return path;
  }
  QString file(const QString& name) const { return m_dir.filePath(name); }

 private:
  Workspace() {
    if (!m_dir.isValid())
      fail(QStringLiteral("could not make a temporary folder: ") + m_dir.errorString());
  }

  QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/jotterly-windowbench-XXXXXX")};
  bool m_made = false;
};

// Opens path in a new main window, waits until it has listed the file, and
// checks that it shows what it should:
// the list filled with notes entries and, with any notes, the last one
// selected and on show.
std::unique_ptr<mainfrm> openInWindow(const QString& path, int notes) {
  auto window = std::make_unique<mainfrm>(path);
  // The window lists the file on the disk queue and shows it once done.
  while (window->changeUnderWay())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const auto* list = window->findChild<windowsystem::ListBox*>(QStringLiteral("List1"));
  const auto* title = window->findChild<windowsystem::TextBox*>(QStringLiteral("txttitle"));
  if (!list || !title || list->count() != notes)
    fail(QStringLiteral("the window did not list the %1 notes of %2").arg(notes).arg(path));
  if (notes > 0 && (list->currentRow() != notes - 1 || title->text().isEmpty()))
    fail(QStringLiteral("the window did not show the last note of ") + path);
  return window;
}

// The first main window of a process loads the style, the fonts and the
// pictures; the figures are of a window opened after that, as the baselines
// too run warm.
void warmUp() {
  static bool done = false;
  if (std::exchange(done, true))
    return;
  (void)openInWindow(Workspace::get().empty(), 0);
}

// Times opening the file in the window against baseline, the window
// destroyed (untimed) after each opening, and before() ahead of each run of
// either. Beside it, opening an empty file.
struct WindowTimes {
  Pair pair;
  Timing empty;
};
WindowTimes timeWindow(const Settings& settings, const QString& path, const std::function<void()>& baseline,
                       const std::function<void()>& before = [] {}) {
  warmUp();
  std::unique_ptr<mainfrm> window;
  before();
  const Pair pair = timeAlternately(
      settings.repeats, [&] { window = openInWindow(path, kMaxNotes); }, baseline,
      [&] {
        window.reset();
        before();
      });
  const QString empty = Workspace::get().empty();
  const Timing opened = timeIt(settings.repeats, [&] { window = openInWindow(empty, 0); }, [&] { window.reset(); });
  return {pair, opened};
}

// What the window takes beyond an empty file, against the same baseline.
void addBeyondEmpty(Figure& figure, const WindowTimes& times) {
  const double beyond = times.pair.job.median - times.empty.median;
  figure.detail += QStringLiteral("; an empty file opens in %1 (best %2), so 32767 notes take %3 beyond it, a ratio of %4")
                       .arg(milliseconds(times.empty.median), milliseconds(times.empty.best), milliseconds(beyond),
                            ratioText(beyond / times.pair.baseline.median));
}

// The baseline: the list fields of the file of kMaxNotes notes through one
// mapping.
void scanEveryNote(const QString& path, std::vector<Key>& keys) {
  scanThroughMapping(path, keys);
  if (keys.size() != size_t(kMaxNotes))
    fail(QStringLiteral("the scan went wrong"));
}

Figure measureAgainstMapping(const Settings& settings, Cached state) {
  Workspace& ws = Workspace::get();
  const QString path = notesCachedAs(state, ws.notes(), ws.file(QStringLiteral("written.jtf")));
  // Not cached: each run, the baseline's too, starts with the file evicted.
  std::vector<Key> keys;
  const WindowTimes times = timeWindow(
      settings, path, [&] { scanEveryNote(path, keys); },
      [&] {
        if (state == Cached::Not)
          evict(path);
      });
  Figure figure = ratioFigure(times.pair, 1.5, QStringLiteral("at most 1.50"), QStringLiteral("the window"),
                              QStringLiteral("the fields through one mapping of the whole file"));
  addBeyondEmpty(figure, times);
  if (state == Cached::Written)
    QFile::remove(path);
  return figure;
}

// Writes a copy of source to target, 1 MiB a write, with no flush: the new
// file's pages are dirty in the cache, as another program leaves them.
void copyUnflushed(const QString& source, const QString& target) {
  const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0)
    fail(QStringLiteral("could not copy ") + source);
  const Block block;
  for (;;) {
    const ssize_t got = ::read(in, block.data(), block.size());
    if (got < 0 || (got > 0 && ::write(out, block.data(), size_t(got)) != got))
      fail(QStringLiteral("could not copy ") + source);
    if (got == 0)
      break;
  }
  ::close(in);
  if (::close(out) != 0)
    fail(QStringLiteral("could not copy ") + source);
}

// Each run, the baseline's too, starts right after another program replaced
// the file by a rename. A flush of any file on this file system then waits
// for the new file's data to reach the disk; the listing's scan does not.
Figure measureAfterRename(const Settings& settings) {
  Workspace& ws = Workspace::get();
  const QString notes = ws.notes();
  const QString path = ws.file(QStringLiteral("renamed.jtf"));
  const QString copy = ws.file(QStringLiteral(".renamed.jtf.new"));
  const auto replaceByRename = [&] {
    copyUnflushed(notes, copy);
    if (::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) != 0)
      fail(QStringLiteral("could not rename the copy over ") + path);
  };
  std::vector<Key> keys;
  const WindowTimes times = timeWindow(settings, path, [&] { scanEveryNote(path, keys); }, replaceByRename);
  Figure figure = ratioFigure(times.pair, 1.5, QStringLiteral("at most 1.50"), QStringLiteral("the window"),
                              QStringLiteral("the fields through one mapping of the whole file, right after the same rename"));
  addBeyondEmpty(figure, times);
  QFile::remove(path);
  return figure;
}

// The file cached as read from disk, as the first opening after a start of
// the machine finds it.
Figure measureAgainstWholeRecords(const Settings& settings) {
  const QString path = Workspace::get().notes();
  asReadFromDisk(path);
  const WindowTimes times = timeWindow(settings, path, [&] { readRecordByRecord(path); });
  Figure figure = ratioFigure(times.pair, 1.0, QStringLiteral("at most 1.00"), QStringLiteral("the window"),
                              QStringLiteral("reading every record whole, 10052 bytes a time"));
  addBeyondEmpty(figure, times);
  return figure;
}

Figure measurePeakMemory(const Settings&) {
  Workspace& ws = Workspace::get();
  const QString notes = ws.notes();
  const QString empty = ws.empty();
  // The children start from this process as it is: what it freed but still
  // holds would be reused by them and hide part of their growth.
  ::malloc_trim(0);
  const auto openingPeak = [](const QString& path, int count) {
    return peakResidentInChild([&] {
      (void)openInWindow(path, count);
      return true;
    });
  };
  const qint64 ofEmpty = openingPeak(empty, 0);
  const qint64 ofFull = openingPeak(notes, kMaxNotes);
  if (ofEmpty < 0 || ofFull < 0)
    fail(QStringLiteral("could not take the peak resident memory of a window"));
  return peakAboveEmptyFigure(ofFull, ofEmpty, 24.0, QStringLiteral("opening %1 notes in the window").arg(kMaxNotes),
                              QStringLiteral("opening an empty file"));
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window adds every file it opens to the recent files and looks for
  // drafts of it: this run's go to its own folder, not the user's.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Workspace::get().folder()));
  qputenv("XDG_STATE_HOME", QFile::encodeName(Workspace::get().folder()));  // drafts
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Workspace::get().folder()));
  QApplication app(argc, argv);
  // The memory figure comes first, while this process, which its children
  // start from, has opened no window yet.
  const QList<Measurement> measurements = {
      {QStringLiteral("window-peak-memory"), measurePeakMemory},
      {QStringLiteral("window-mapping-written"), [](const Settings& s) { return measureAgainstMapping(s, Cached::Written); }},
      {QStringLiteral("window-mapping-read"), [](const Settings& s) { return measureAgainstMapping(s, Cached::Read); }},
      {QStringLiteral("window-mapping-uncached"), [](const Settings& s) { return measureAgainstMapping(s, Cached::Not); }},
      {QStringLiteral("window-mapping-renamed"), measureAfterRename},
      {QStringLiteral("window-open"), measureAgainstWholeRecords},
  };
  return runMeasurements(app.arguments().mid(1), measurements);
}
