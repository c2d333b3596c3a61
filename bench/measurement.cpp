#include "measurement.h"

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

Timing timeIt(int repeats, const std::function<void()>& job, const std::function<void()>& before) {
  std::vector<double> times;
  for (int i = 0; i < std::max(1, repeats); ++i) {
    if (before)
      before();
    const auto start = std::chrono::steady_clock::now();
    job();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.front()};
}

QString milliseconds(double seconds) { return QString::number(seconds * 1000.0, 'f', 1) + QStringLiteral(" ms"); }

QString mebibytes(double bytes) { return QString::number(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MiB"); }

QString ratioText(double ratio) { return QString::number(ratio, 'f', 2); }

namespace {

// A field of /proc/self/status given in kB, in bytes; -1 if missing.
qint64 statusField(const QByteArray& name) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(name))
      return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return -1;
}

}  // namespace

qint64 anonymousResident() { return statusField("RssAnon:"); }

qint64 peakResidentInChild(const std::function<bool()>& job) {
  std::fflush(stdout);
  int channel[2];
  if (::pipe(channel) != 0)
    return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const qint64 peak = job() ? statusField("VmHWM:") : -1;
    (void)!::write(channel[1], &peak, sizeof peak);
    ::_exit(0);
  }
  ::close(channel[1]);
  qint64 peak = -1;
  if (child < 0 || ::read(channel[0], &peak, sizeof peak) != sizeof peak)
    peak = -1;
  ::close(channel[0]);
  if (child > 0)
    ::waitpid(child, nullptr, 0);
  return peak;
}

void fail(const QString& what) {
  std::fprintf(stderr, "jotterly-bench: %s\n", qPrintable(what));
  std::exit(1);
}

}  // namespace bench
