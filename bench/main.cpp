// Runs the measurements of every subsystem, or those named on the command
// line, and prints one line per figure.

#include "measurement.h"
#include "notesfilebench.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench::Settings settings;
  QStringList wanted;
  const QStringList args = app.arguments().mid(1);
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--repeats") && i + 1 < args.size())
      settings.repeats = std::max(1, args[++i].toInt());
    else if (args[i] == QLatin1String("--help")) {
      std::printf("usage: jotterly-bench [name...] [--repeats N]\n");
      return 0;
    } else
      wanted.append(args[i]);
  }

  // One table per subsystem; a new subsystem adds its table here.
  QList<bench::Measurement> measurements;
  measurements += bench::notesfileMeasurements();

  int missed = 0;
  for (const bench::Measurement& m : measurements) {
    if (!wanted.isEmpty() && !wanted.contains(m.name))
      continue;
    std::fflush(stdout);
    const bench::Figure figure = m.measure(settings);
    std::printf("%s: %s (goal %s)%s\n    %s\n", qPrintable(m.name), qPrintable(figure.value), qPrintable(figure.goal),
                figure.met ? "" : "  MISSED", qPrintable(figure.detail));
    std::fflush(stdout);
    missed += figure.met ? 0 : 1;
  }
  return missed == 0 ? 0 : 2;
}
