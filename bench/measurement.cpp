/*
 * Times jobs against baselines, reads memory use from the kernel and turns the results into
 * figures that meet or miss a goal. runMeasurements picks entries from the table it is given, and
 * each entry's function returns one Figure, which is printed before the next entry runs. Times
 * stay in seconds and sizes in bytes until the text helpers format them. A missed goal lets the
 * run go on, while fail ends it at once.
 */
#include "measurement.h"

#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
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
  // At least one run is made even for repeats of 0 or less, so the list is never empty here. An
  // even count takes the upper of the two middle times: of 4 sorted runs, the third.
  return {times[times.size() / 2], times.front()};
}

Pair timeAlternately(int repeats, const std::function<void()>& job, const std::function<void()>& baseline,
                     const std::function<void()>& tidy) {
  std::vector<double> jobs;
  std::vector<double> baselines;
  const auto once = [](const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // The baseline goes first and nothing is tidied before it, so a caller whose jobs need a
  // prepared state sets it up before the call.
  for (int i = 0; i < std::max(1, repeats); ++i) {
    baselines.push_back(once(baseline));
    if (tidy)
      tidy();
    jobs.push_back(once(job));
    if (tidy)
      tidy();
  }
  std::sort(jobs.begin(), jobs.end());
  std::sort(baselines.begin(), baselines.end());
  return {{jobs[jobs.size() / 2], jobs.front()}, {baselines[baselines.size() / 2], baselines.front()}};
}

Figure ratioFigure(const Pair& pair, double goal, const QString& goalText, const QString& jobName,
                   const QString& baselineName) {
  const double ratio = pair.job.median / pair.baseline.median;
  Figure figure;
  figure.value = ratioText(ratio);
  figure.goal = goalText;
  // The unrounded ratio is compared, so with a goal of 1/3 a ratio of 0.334 prints as 0.33 and
  // still misses.
  figure.met = ratio <= goal;
  figure.detail = QStringLiteral("%1 %2 (best %3), %4 %5 (best %6); medians")
                      .arg(jobName, milliseconds(pair.job.median), milliseconds(pair.job.best), baselineName,
                           milliseconds(pair.baseline.median), milliseconds(pair.baseline.best));
  return figure;
}

Figure peakAboveEmptyFigure(qint64 full, qint64 empty, double goalMiB, const QString& job, const QString& emptyJob) {
  // Both sizes must be real readings: a -1 from a failed one would count as a size. A negative
  // difference meets the goal.
  const double above = double(full - empty);
  Figure figure;
  figure.value = mebibytes(above);
  figure.goal = QStringLiteral("at most %1 MiB above %2").arg(QString::number(goalMiB, 'f', 1), emptyJob);
  figure.met = above <= goalMiB * 1024 * 1024;
  figure.detail = QStringLiteral("peak resident memory (VmHWM) of a process %1 %2, %3 %4")
                      .arg(job, mebibytes(double(full)), emptyJob, mebibytes(double(empty)));
  return figure;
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
    // The name includes its colon. "VmHWM:   5120 kB" leaves "5120 kB" after trimming, and 5120 *
    // 1024 gives 5242880.
    if (line.startsWith(name))
      return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return -1;
}

}  // namespace

qint64 anonymousResident() { return statusField("RssAnon:"); }

qint64 peakResidentInChild(const std::function<bool()>& job) {
  // The child inherits a copy of any unwritten output, which would be printed twice if the child
  // flushed it too.
  std::fflush(stdout);
  int channel[2];
  if (::pipe(channel) != 0)
    return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    // Read in the child, where /proc/self is the child itself. Leaving by _exit skips static
    // destructors, so a temporary folder held by a static object stays for the parent.
    const qint64 peak = job() ? statusField("VmHWM:") : -1;
    (void)!::write(channel[1], &peak, sizeof peak);
    ::_exit(0);
  }
  ::close(channel[1]);
  // With the parent's own write end closed, a child that dies without writing gives end of file
  // here rather than an endless wait.
  qint64 peak = -1;
  if (child < 0 || ::read(channel[0], &peak, sizeof peak) != sizeof peak)
    peak = -1;
  ::close(channel[0]);
  // Collects the ended child, so that it doesn't stay behind as a zombie.
  if (child > 0)
    ::waitpid(child, nullptr, 0);
  return peak;
}

void fail(const QString& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, qPrintable(what));
  std::exit(1);
}

int runMeasurements(const QStringList& arguments, const QList<Measurement>& measurements) {
  Settings settings;
  QStringList wanted;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    // A value that is no number converts to 0 and so becomes 1. A trailing --repeats without a
    // value is taken as a name and rejected below.
    if (arguments[i] == QLatin1String("--repeats") && i + 1 < arguments.size())
      settings.repeats = std::max(1, arguments[++i].toInt());
    else if (arguments[i] == QLatin1String("--help")) {
      std::printf("usage: %s [name...] [--repeats N]\n", program_invocation_short_name);
      for (const Measurement& m : measurements)
        std::printf("  %s\n", qPrintable(m.name));
      return 0;
    } else
      wanted.append(arguments[i]);
  }
  // Names are checked before anything runs, so a mistyped one doesn't surface after long
  // measurements.
  for (const QString& name : wanted) {
    if (std::none_of(measurements.begin(), measurements.end(), [&](const Measurement& m) { return m.name == name; }))
      fail(QStringLiteral("no measurement is called ") + name);
  }

  int missed = 0;
  // Runs in table order whatever the order of the arguments, and a name given twice runs once.
  for (const Measurement& m : measurements) {
    if (!wanted.isEmpty() && !wanted.contains(m.name))
      continue;
    std::fflush(stdout);
    const Figure figure = m.measure(settings);
    std::printf("%s: %s (goal %s)%s\n    %s\n", qPrintable(m.name), qPrintable(figure.value), qPrintable(figure.goal),
                figure.met ? "" : "  MISSED", qPrintable(figure.detail));
    std::fflush(stdout);
    missed += figure.met ? 0 : 1;
  }
  return missed == 0 ? 0 : 2;
}

}  // namespace bench
