// The find engine on a notes file of 32767 made-up notes (329 MB, in /tmp).
// Each figure is a ratio against a baseline timed in the same run, or a
// fixed goal with its baseline beside it, so runs compare across machines.
// It is not a test: its figures depend on the machine.

#include "notetexts.h"
#include "query.h"
#include "search.h"

#include "codepage.h"
#include "recordlayout.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

using notesfile::layout::kMaxNotes;
using notesfile::layout::kRecordSize;

int g_missed = 0;

// The 329 MB file must not stay behind in /tmp when the run is cut short
// (Ctrl-C, or the reader of a pipe going away).
char g_file[4096];
char g_folder[4096];

extern "C" void removeAndLeave(int) {
  ::unlink(g_file);
  ::rmdir(g_folder);
  ::_exit(130);
}

void removeOnSignals(const QString& folder, const QString& file) {
  std::snprintf(g_folder, sizeof g_folder, "%s", QFile::encodeName(folder).constData());
  std::snprintf(g_file, sizeof g_file, "%s", QFile::encodeName(file).constData());
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    std::signal(signal, removeAndLeave);
}

[[noreturn]] void fail(const QString& what) {
  std::fprintf(stderr, "jotterly-findbench: %s\n", qPrintable(what));
  std::exit(1);
}

double bestOf(int repeats, const std::function<void()>& job) {
  double best = 1e9;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    job();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

QString ms(double seconds) { return QString::number(seconds * 1000.0, 'f', 1) + QStringLiteral(" ms"); }

void print(const QString& name, const QString& value, const QString& goal, bool met, const QString& detail) {
  std::printf("%s: %s (goal %s)%s\n    %s\n", qPrintable(name), qPrintable(value), qPrintable(goal),
              met ? "" : "  MISSED", qPrintable(detail));
  std::fflush(stdout);
  g_missed += met ? 0 : 1;
}

// The page cache holds the whole file before either side is timed.
void warm(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    fail(QStringLiteral("could not open ") + path);
  std::vector<char> block(1 << 20);
  while (::read(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

// grep as a child process, in the C locale (one byte one character, as in
// the notes file), given the word in the code page's bytes. grep also looks through the numbers and dates of
// the records, so it may count lines where the finder finds no note.
double grepCount(const QString& word, const QString& path, int repeats) {
  QByteArray pattern = notesfile::codepage::encode(word);
  const QByteArray file = QFile::encodeName(path);
  char grep[] = "grep";
  char count[] = "-c";
  char fixed[] = "-F";
  char ignoreCase[] = "-i";
  char* argv[] = {grep, count, fixed, ignoreCase, pattern.data(), const_cast<char*>(file.constData()), nullptr};
  char locale[] = "LC_ALL=C";
  char* envp[] = {locale, nullptr};
  return bestOf(repeats, [&] {
    // Into a pipe: grep stops at the first match when its output is /dev/null.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
      fail(QStringLiteral("no pipe for grep"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "grep", &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char counted[64];
    while (::read(out[0], counted, sizeof counted) > 0) {
    }
    ::close(out[0]);
    int status = 0;
    // grep exits with 1 when it finds nothing, 2 on trouble.
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
      fail(QStringLiteral("grep did not run"));
  });
}

finder::Matches searchOnce(const QString& path, const QString& text, const finder::Matches* candidates, int threads) {
  auto result = finder::search(path, finder::Query::parse(text), candidates, {}, {threads});
  if (!result)
    fail(result.error().message());
  return result.value().matches;
}

QString threadsName(int threads) {
  return threads == 0 ? QStringLiteral("automatic threads (%1)").arg(std::min(4u, std::thread::hardware_concurrency()))
                      : QStringLiteral("%1 thread%2").arg(threads).arg(threads == 1 ? "" : "s");
}

// The search as the finder runs it (one thread per processor, up to four),
// and on two threads as on a machine with two cores, against grep; one
// thread only for comparison.
void firstKeystroke(const QString& path, const QString& word, int repeats) {
  const double grep = grepCount(word, path, repeats);
  for (const int threads : {0, 2, 1}) {
    finder::Matches found;
    const double took = bestOf(repeats, [&] { found = searchOnce(path, word, nullptr, threads); });
    if (!found.positions.isEmpty())
      fail(QStringLiteral("\"%1\" was found in %2 notes").arg(word).arg(found.positions.size()));
    const double ratio = took / grep;
    const QString name = QStringLiteral("search for \"%1\", held by no note, %2").arg(word, threadsName(threads));
    const QString detail = QStringLiteral("%1 against grep's %2 (best of %3)").arg(ms(took), ms(grep)).arg(repeats);
    if (threads == 1) {
      std::printf("%s: %s (for comparison)\n    %s\n", qPrintable(name), qPrintable(QString::number(ratio, 'f', 2)),
                  qPrintable(detail));
      continue;
    }
    print(name, QString::number(ratio, 'f', 2), QStringLiteral("at most 1.00 of grep -c -F -i"), ratio <= 1.0, detail);
  }
}

// Typing a query one letter at a time: each keystroke after the first looks
// only at the matches of the one before.
void typing(const QString& path, const QStringList& typed, int threads, int repeats) {
  finder::Matches earlier;
  const double first = bestOf(repeats, [&] { earlier = searchOnce(path, typed.front(), nullptr, threads); });
  std::printf("typing \"%s\", %s: \"%s\" searched the whole file in %s, %lld matches\n",
              qPrintable(typed.back()), qPrintable(threadsName(threads)), qPrintable(typed.front()),
              qPrintable(ms(first)), static_cast<long long>(earlier.positions.size()));
  for (qsizetype i = 1; i < typed.size(); ++i) {
    finder::Matches narrowed;
    const double took = bestOf(repeats, [&] { narrowed = searchOnce(path, typed[i], &earlier, threads); });
    finder::Matches full;
    const double whole = bestOf(repeats, [&] { full = searchOnce(path, typed[i], nullptr, threads); });
    if (narrowed.positions != full.positions)
      fail(QStringLiteral("narrowing to \"%1\" differs from a full search").arg(typed[i]));
    print(QStringLiteral("  keystroke to \"%1\"").arg(typed[i]), ms(took), QStringLiteral("at most 10 ms"),
          took <= 0.010,
          QStringLiteral("%1 candidates, %2 matches; %3 of the full search's %4")
              .arg(earlier.positions.size())
              .arg(narrowed.positions.size())
              .arg(QString::number(took / whole, 'f', 2), ms(whole)));
    earlier = narrowed;
  }
}

qint64 statusField(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(field))
      return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return -1;
}

// The peak resident memory of a search above what the process held before
// it. Reads never map the file, so none of it is the file's pages.
void memory(const QString& path, const QString& word) {
  const qint64 before = statusField("VmRSS:");
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
    fail(QStringLiteral("could not reset the peak resident memory"));
  clear.close();
  (void)searchOnce(path, word, nullptr, 0);
  const qint64 peak = statusField("VmHWM:");
  const double mib = double(peak - before) / (1024.0 * 1024.0);
  print(QStringLiteral("memory of a search of the whole file"), QString::number(mib, 'f', 1) + " MiB",
        QStringLiteral("under 16 MiB"), mib < 16.0,
        QStringLiteral("peak resident memory above the %1 MiB held before; the file is %2 MB")
            .arg(QString::number(double(before) / (1024.0 * 1024.0), 'f', 1))
            .arg(double(kMaxNotes) * kRecordSize / 1e6, 0, 'f', 0));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int repeats = 5;
  const QStringList args = app.arguments().mid(1);
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--repeats") && i + 1 < args.size()) {
      repeats = std::max(1, args[++i].toInt());
    } else {
      std::printf("usage: jotterly-findbench [--repeats N]\n");
      return args[i] == QLatin1String("--help") ? 0 : 1;
    }
  }

  QTemporaryDir dir(QStringLiteral("/tmp/jotterly-findbench-XXXXXX"));
  if (!dir.isValid())
    fail(QStringLiteral("could not make a folder in /tmp"));
  const QString path = dir.filePath(QStringLiteral("notes.jtf"));
  removeOnSignals(dir.path(), path);
  const auto start = std::chrono::steady_clock::now();
  if (!findbench::makeNotesFile(QFile::encodeName(path), kMaxNotes, 2024))
    fail(QStringLiteral("could not write ") + path);
  const std::chrono::duration<double> made = std::chrono::steady_clock::now() - start;
  std::printf("(a notes file of %d notes, %.0f MB, made in %s in %s; %u processors)\n", kMaxNotes,
              double(kMaxNotes) * kRecordSize / 1e6, qPrintable(ms(made.count())), qPrintable(path),
              std::thread::hardware_concurrency());
  warm(path);

  // First, before other searches have left memory with the allocator.
  memory(path, QStringLiteral("brouhaha"));
  firstKeystroke(path, QStringLiteral("brouhaha"), repeats);
  firstKeystroke(path, QStringLiteral("§"), repeats);
  for (const int threads : {0, 2}) {
    typing(path, {"m", "mo", "mon", "mont", "monta", "montag", "montagn", "montagne"}, threads, repeats);
    typing(path, {"rivi", "rivie", "rivier", "riviere", "riviere p"}, threads, repeats);
  }
  return g_missed == 0 ? 0 : 2;
}
