// jotterly list FILE [--json]: one line for each note, as the window's list
// has them, in file order.

#include "commandparser.h"
#include "console.h"
#include "listedlines.h"
#include "subcommands.h"
#include "wholenotes.h"

namespace commandline {

// Needs a single read of the file, as the list already holds everything that is printed. That is
// why it has no loop of tries, unlike find and export, which read the file a second time.
int listCommand(const QStringList& arguments) {
  CommandParser command(QStringLiteral("list"),
                        QStringLiteral("Lists the notes of a notes file in file order, one a line: its position, "
                                       "its date and its title, separated by tabs (a tab, line break, carriage "
                                       "return, zero byte or backslash in a field is written \\t, \\n, \\r, \\0 "
                                       "or \\\\). The position is what show takes."));
  command.addArgument(QStringLiteral("FILE"), QStringLiteral("The notes file."), QStringLiteral("FILE"));
  const QCommandLineOption json(QStringLiteral("json"),
                                QStringLiteral("A JSON array of objects with position, created and title instead."));
  command.addOption(json);
  // A value here means the command is over already, and it is the exit status to give back.
  if (const auto ended = command.parse(arguments, 1, 1))
    return *ended;

  const QString path = command.arguments().at(0);
  const auto listed = listExisting(path);
  if (!listed)
    return failed(command.command(), listed.error());
  Output output;
  // The notes go out in the order they were listed, without any choosing or sorting. Lines may
  // still be waiting in output afterwards; whether they could be written is settled by finish,
  // which gives the exit status.
  writeListed(output, listed.value().notes, command.isSet(json) ? ListFormat::Json : ListFormat::Tabs);
  return finish(command.command(), output);
}

}  // namespace commandline
