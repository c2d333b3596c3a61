// Opening a notebook of 32767 notes in the main window, until its list is
// filled and its last note is on show, against reading every record of the
// file whole. Offscreen, so it needs no display.
//
//   jotterly-windowbench [notes file] [runs]
//
// Without a notes file it makes one of 32767 notes (329 MB) in a temporary
// folder.

#include "mainfrm.h"
#include "noterec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include "listbox.h"
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double readEveryRecord(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  std::vector<char> record(10052);
  while (::read(fd, record.data(), record.size()) > 0) {
  }
  ::close(fd);
  return timer.nsecsElapsed() / 1e6;
}

double openInWindow(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  mainfrm window(path);
  const double ms = timer.nsecsElapsed() / 1e6;
  if (window.findChild<windowsystem::ListBox*>(QStringLiteral("List1"))->count() == 0)
    std::fprintf(stderr, "the list stayed empty\n");
  return ms;
}

QString makeNotebook(const QTemporaryDir& folder) {
  const QString path = folder.filePath(QStringLiteral("notebook.jtf"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly))
    return {};
  QByteArray block;
  for (int position = 1; position <= notesfile::layout::kMaxNotes; ++position) {
    char record[notesfile::layout::kRecordSize];
    notesfile::encodeRecord({static_cast<qint16>(position), QStringLiteral("12/22/26"),
                             QStringLiteral("The text of note %1.").arg(position),
                             QStringLiteral("[1] Note %1").arg(position)},
                            record);
    block.append(record, sizeof record);
    if (block.size() > (1 << 20) || position == notesfile::layout::kMaxNotes) {
      if (file.write(block) != block.size())
        return {};
      block.clear();
    }
  }
  return path;
}

template <typename F>
double best(int runs, F measure) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i)
    times.push_back(measure());
  return *std::min_element(times.begin(), times.end());
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir folder;
  const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : makeNotebook(folder);
  if (path.isEmpty()) {
    std::fprintf(stderr, "could not make a notebook in %s\n", qPrintable(folder.path()));
    return 1;
  }
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
  const double baseline = best(runs, [&] { return readEveryRecord(path); });
  const double open = best(runs, [&] { return openInWindow(path); });
  std::printf("open in the window: %.1f ms, reading every record whole %.1f ms: ratio %.2f (goal at most 1.0)\n", open,
              baseline, open / baseline);
  return 0;
}
