// The program from the terminal, each figure against a floor timed in the
// same run, every one a whole process started and waited for:
//
//   list-written, list-read
//             `jotterly list` of 32767 notes against a small C program that
//             prints the same fields read through one mapping of the file
//             (jotterly-list-baseline), the file in the page cache as
//             written note by note, and as read from disk once;
//   add       `jotterly add` of one note to a file of 32766 against a C
//             program that appends one record and flushes it
//             (jotterly-append-baseline); the file is cut back after each;
//   new-note  `jotterly --new-note` with the file's window open, until the
//             window has shown its new note and said so, under Xvfb; the
//             floor is `jotterly --version`, a start of the program that
//             does nothing.
//
//   jotterly-terminalbench <jotterly> <list baseline> <append baseline> [name...] [--repeats N]
//
// The notes file (329 MB) is made in the temporary folder and removed.

#include "measurement.h"
#include "notesfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

QString g_jotterly, g_listBaseline, g_appendBaseline;

// Runs argv with standard input from `in` and standard output to `out`
// (both paths), the environment's extra settings added; gives its status.
int run(const QStringList& argv, const QString& in = QStringLiteral("/dev/null"),
        const QString& out = QStringLiteral("/dev/null"), const QStringList& environment = {}, pid_t* started = nullptr) {
  std::vector<QByteArray> bytes;
  for (const QString& a : argv)
    bytes.push_back(QFile::encodeName(a));
  std::vector<char*> args;
  for (QByteArray& b : bytes)
    args.push_back(b.data());
  args.push_back(nullptr);
  std::vector<QByteArray> env;
  for (char** e = environ; *e; ++e)
    env.emplace_back(*e);
  for (const QString& setting : environment)
    env.push_back(setting.toLocal8Bit());
  std::vector<char*> envp;
  for (QByteArray& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, QFile::encodeName(in).constData(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    bench::fail(QStringLiteral("could not start ") + argv.first());
  if (started) {
    *started = pid;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void mustRun(const QStringList& argv, const QString& in = QStringLiteral("/dev/null"),
             const QStringList& environment = {}) {
  if (run(argv, in, QStringLiteral("/dev/null"), environment) != 0)
    bench::fail(argv.join(QLatin1Char(' ')) + QStringLiteral(" failed"));
}

struct Folder {
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/jotterly-terminalbench-XXXXXX")};
  QString path(const QString& name) const { return dir.filePath(name); }
};

// How the file came into the page cache changes how fast both map it (see
// notesfiles.h): written note by note as Save writes it, or read from disk.
bench::Figure listFigure(const bench::Settings& settings, bool readFromDisk) {
  Folder folder;
  const QString notes = folder.path(QStringLiteral("notes.jtf"));
  bench::makeNotesFile(notes, notesfile::layout::kMaxNotes, 1);
  if (readFromDisk)
    bench::asReadFromDisk(notes);
  // The two must print the same lines where the bytes are plain ASCII.
  run({g_jotterly, QStringLiteral("list"), notes}, QStringLiteral("/dev/null"), folder.path(QStringLiteral("a")));
  run({g_listBaseline, notes}, QStringLiteral("/dev/null"), folder.path(QStringLiteral("b")));
  if (QFile(folder.path(QStringLiteral("a"))).size() < 1000000 ||
      QFile(folder.path(QStringLiteral("a"))).size() != QFile(folder.path(QStringLiteral("b"))).size())
    bench::fail(QStringLiteral("jotterly list and its floor print different listings"));
  const bench::Pair pair = bench::timeAlternately(
      settings.repeats, [&] { mustRun({g_jotterly, QStringLiteral("list"), notes}); },
      [&] { mustRun({g_listBaseline, notes}); });
  bench::Figure figure = bench::ratioFigure(pair, 1.5, QStringLiteral("at most 1.5"),
                                            QStringLiteral("jotterly list of 32767 notes"),
                                            QStringLiteral("the C program reading the fields through a mapping"));
  const QString empty = folder.path(QStringLiteral("empty.jtf"));
  QFile(empty).open(QIODevice::WriteOnly);
  const bench::Pair start = bench::timeAlternately(
      settings.repeats, [&] { mustRun({g_jotterly, QStringLiteral("list"), empty}); },
      [&] { mustRun({g_listBaseline, empty}); });
  figure.detail += QStringLiteral("; of an empty file %1 and %2, the starts of the two programs")
                       .arg(bench::milliseconds(start.job.median), bench::milliseconds(start.baseline.median));
  return figure;
}

bench::Figure addFigure(const bench::Settings& settings) {
  Folder folder;
  const QString notes = folder.path(QStringLiteral("notes.jtf"));
  const int before = notesfile::layout::kMaxNotes - 1;
  bench::makeNotesFile(notes, before, 1);
  const QString text = folder.path(QStringLiteral("text"));
  QFile file(text);
  if (!file.open(QIODevice::WriteOnly) || file.write("Call the plumber\nabout the tap\n") <= 0)
    bench::fail(text);
  file.close();
  const qint64 size = qint64(before) * qint64(notesfile::layout::kRecordSize);
  const auto cutBack = [&] {
    if (::truncate(QFile::encodeName(notes).constData(), size) != 0)
      bench::fail(QStringLiteral("could not cut ") + notes + QStringLiteral(" back"));
    ::sync();
  };
  const bench::Pair pair = bench::timeAlternately(
      settings.repeats, [&] { mustRun({g_jotterly, QStringLiteral("add"), notes}, text); },
      [&] { mustRun({g_appendBaseline, notes}); }, cutBack);
  bench::Figure figure = bench::ratioFigure(pair, 2.0, QStringLiteral("at most 2"),
                                            QStringLiteral("jotterly add of one note to 32766"),
                                            QStringLiteral("appending one record with a flush"));
  // How much of it is the program's start alone: a listing of an empty file,
  // against the floor's start.
  const QString empty = folder.path(QStringLiteral("empty.jtf"));
  QFile(empty).open(QIODevice::WriteOnly);
  const bench::Pair start = bench::timeAlternately(
      settings.repeats, [&] { mustRun({g_jotterly, QStringLiteral("list"), empty}); },
      [&] { mustRun({g_listBaseline, empty}); });
  figure.detail += QStringLiteral("; the program's start alone (list of an empty file) %1, a C program's %2")
                       .arg(bench::milliseconds(start.job.median), bench::milliseconds(start.baseline.median));
  return figure;
}

bench::Figure newNoteFigure(const bench::Settings& settings) {
  Folder folder;
  QDir().mkpath(folder.path(QStringLiteral("runtime")));
  QFile::setPermissions(folder.path(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString notes = folder.path(QStringLiteral("notes.jtf"));
  bench::makeNotesFile(notes, 1000, 1);

  // A display of its own.
  int displayPipe[2];
  if (pipe(displayPipe) != 0)
    bench::fail(QStringLiteral("pipe"));
  pid_t server = -1;
  {
    const QByteArray fd = QByteArray::number(displayPipe[1]);
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24",
                          "-nolisten", "tcp", nullptr};
    if (posix_spawn(&server, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      bench::fail(QStringLiteral("Xvfb could not start"));
  }
  ::close(displayPipe[1]);
  char number[16] = {};
  if (::read(displayPipe[0], number, sizeof number - 1) <= 0)
    bench::fail(QStringLiteral("Xvfb gave no display"));
  ::close(displayPipe[0]);
  const QStringList environment{QStringLiteral("DISPLAY=:") + QString::fromLatin1(number).trimmed(),
                                QStringLiteral("QT_QPA_PLATFORM=xcb"),
                                QStringLiteral("XDG_RUNTIME_DIR=") + folder.path(QStringLiteral("runtime")),
                                QStringLiteral("XDG_CONFIG_HOME=") + folder.path(QStringLiteral("config")),
                                QStringLiteral("XDG_STATE_HOME=") + folder.path(QStringLiteral("state"))};
  pid_t window = -1;
  run({g_jotterly, notes}, QStringLiteral("/dev/null"), QStringLiteral("/dev/null"), environment, &window);
  // The window answers once it is up.
  bool answering = false;
  for (int tries = 0; tries < 200 && !answering; ++tries) {
    std::this_thread::sleep_for(50ms);
    answering = run({g_jotterly, notes}, QStringLiteral("/dev/null"), QStringLiteral("/dev/null"), environment) == 0;
  }
  if (!answering)
    bench::fail(QStringLiteral("the window did not come up"));

  const bench::Pair pair = bench::timeAlternately(
      settings.repeats,
      [&] { mustRun({g_jotterly, QStringLiteral("--new-note"), notes}, QStringLiteral("/dev/null"), environment); },
      [&] { mustRun({g_jotterly, QStringLiteral("--version")}, QStringLiteral("/dev/null"), environment); });
  ::kill(window, SIGTERM);
  waitpid(window, nullptr, 0);
  ::kill(server, SIGTERM);
  waitpid(server, nullptr, 0);

  bench::Figure figure;
  figure.value = bench::milliseconds(pair.job.median);
  figure.goal = QStringLiteral("at most 100 ms");
  figure.met = pair.job.median <= 0.100;
  figure.detail = QStringLiteral("%1 times a start of jotterly --version (%2), best %3")
                      .arg(bench::ratioText(pair.job.median / pair.baseline.median), bench::milliseconds(pair.baseline.median),
                           bench::milliseconds(pair.job.best));
  return figure;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <jotterly> <list baseline> <append baseline> [name...] [--repeats N]\n", argv[0]);
    return 2;
  }
  g_jotterly = QFile::decodeName(argv[1]);
  g_listBaseline = QFile::decodeName(argv[2]);
  g_appendBaseline = QFile::decodeName(argv[3]);
  QStringList arguments;
  for (int i = 4; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  return bench::runMeasurements(arguments, {{QStringLiteral("list-written"), [](const bench::Settings& s) { return listFigure(s, false); }},
                                            {QStringLiteral("list-read"), [](const bench::Settings& s) { return listFigure(s, true); }},
                                            {QStringLiteral("add"), addFigure},
                                            {QStringLiteral("new-note"), newNoteFigure}});
}
