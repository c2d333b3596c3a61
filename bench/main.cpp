// Runs the measurements of every subsystem, or those named on the command
// line, and prints one line per figure.

#include "measurement.h"
#include "notesfilebench.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // One table per subsystem; a new subsystem adds its table here.
  QList<bench::Measurement> measurements;
  measurements += bench::notesfileMeasurements();
  return bench::runMeasurements(app.arguments().mid(1), measurements);
}
