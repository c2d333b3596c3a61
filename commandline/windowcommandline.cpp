/*
 * Declares what the window's command line accepts and the help text that goes with it. Nothing is
 * parsed here: the caller runs the parser afterwards and reads the options from it.
 */
#include "windowcommandline.h"

#include "subcommands.h"

namespace commandline {

void describeWindowCommandLine(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      QStringLiteral("Jotterly keeps short text notes in a notes file (.jtf).\n"
                     "\n"
                     "A notes file that a window of Jotterly already shows is not opened again: that window "
                     "comes to the front.\n"
                     "\n"
                     "Without a window, from the terminal (jotterly COMMAND --help tells more):\n") +
      subcommandSummary());
  parser.addHelpOption();
  parser.addVersionOption();
  // Declared without a value name, so it is a plain switch: in `--new-note a.jtf` the second word
  // is the file.
  parser.addOption(QCommandLineOption(
      kNewNoteOption, QStringLiteral("Starts a new note in the window of the file (without one, of the notes "
                                     "file used last), opening the window where there is none: a command to "
                                     "give a key of the desktop's.")));
  // This shapes the help text alone: the parser neither demands a file nor refuses a second one.
  parser.addPositionalArgument(QStringLiteral("file"),
                               QStringLiteral("The notes file to open; a new name creates an empty notes file. "
                                              "Without a file Jotterly asks for one."),
                               QStringLiteral("[file]"));
}

}  // namespace commandline
