#include "measurement.h"

#include <QFile>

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

qint64 anonymousResident() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("RssAnon:"))
      return line.mid(8).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return -1;
}

void fail(const QString& what) {
  std::fprintf(stderr, "jotterly-bench: %s\n", qPrintable(what));
  std::exit(1);
}

}  // namespace bench
