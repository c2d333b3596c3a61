#pragma once

// What the benchmark is made of: named measurements, each of which times the
// program against a baseline in the same run and gives one figure with its
// goal. Each subsystem contributes a table of them (see notesfilebench.h).

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace bench {

struct Settings {
  int repeats = 5;  // each timing is repeated and the median taken
};

// One result line: "name: value (goal ...)" followed by the absolute figures.
struct Figure {
  QString value;   // e.g. "0.21" or "2.3 MiB"
  QString goal;    // e.g. "at most 0.33"
  bool met = false;
  QString detail;  // the absolute times or sizes the value came from
};

struct Measurement {
  QString name;
  std::function<Figure(const Settings&)> measure;
};

// Runs job `repeats` times and gives the median of its wall-clock times in
// seconds; before() runs untimed ahead of each repetition.
struct Timing {
  double median = 0;
  double best = 0;
};
Timing timeIt(int repeats, const std::function<void()>& job, const std::function<void()>& before = {});

// Times job and baseline in turn, so that a change in the machine's load or
// the disk's state falls on both alike; tidy() runs untimed after each.
struct Pair {
  Timing job;
  Timing baseline;
};
Pair timeAlternately(int repeats, const std::function<void()>& job, const std::function<void()>& baseline,
                     const std::function<void()>& tidy = {});

// Peak resident memory of a process doing the job on the notes file against
// one doing it on an empty file, at most goalMiB above it. job names what
// each did ("listing 32767 notes"), emptyJob what the other did.
Figure peakAboveEmptyFigure(qint64 full, qint64 empty, double goalMiB, const QString& job, const QString& emptyJob);

// The figure of job's median over the baseline's, met at goal or below.
Figure ratioFigure(const Pair& pair, double goal, const QString& goalText, const QString& jobName,
                   const QString& baselineName);

QString milliseconds(double seconds);
QString mebibytes(double bytes);
QString ratioText(double ratio);

// The process's anonymous resident memory in bytes (heap and stacks, not the
// pages of mapped files), from /proc/self/status.
qint64 anonymousResident();

// The peak resident memory (VmHWM) in bytes of a child process that runs
// job; -1 when job failed or the figure could not be read. A child's peak
// starts at what it holds when it is made, so nothing this process did
// before counts.
qint64 peakResidentInChild(const std::function<bool()>& job);

// Prints a fatal message naming what failed and ends the program.
[[noreturn]] void fail(const QString& what);

// Runs the measurements named in arguments (all of them when none is named;
// "--repeats N" sets the repeats) and prints one line per figure. Gives the
// program's exit status: 0 when every goal was met, 2 when one was missed.
int runMeasurements(const QStringList& arguments, const QList<Measurement>& measurements);

}  // namespace bench
