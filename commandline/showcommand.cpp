// jotterly show FILE POSITION: the text of the note at a position, as the
// window shows it; a note saved in pieces shows whole.

#include "commandparser.h"
#include "console.h"
#include "notetext.h"
#include "subcommands.h"
#include "wholenotes.h"

#include <algorithm>

namespace commandline {

int showCommand(const QStringList& arguments) {
  CommandParser command(
      QStringLiteral("show"),
      QStringLiteral("Prints the text of the note at POSITION, a position as list prints it. A note saved in "
                     "pieces (\"[1] Title\", \"[2] Title\", ... one after another in the list, as a long text "
                     "is saved) is printed whole, whichever of its pieces POSITION names. Line breaks are "
                     "printed as this system's (LF); the text ends with one."));
  command.addArgument(QStringLiteral("FILE"), QStringLiteral("The notes file."), QStringLiteral("FILE"));
  command.addArgument(QStringLiteral("POSITION"), QStringLiteral("The note's position, from 1."),
                      QStringLiteral("POSITION"));
  // The two limits keep at(0) and at(1) below in range. A value returned here is the exit status
  // to end with.
  if (const auto ended = command.parse(arguments, 2, 2))
    return *ended;

  const QString path = command.arguments().at(0);
  bool number = false;
  // A number too large for an int clears the flag just as letters do, so both get the usage error
  // that 0 and negative numbers get.
  const int position = command.arguments().at(1).toInt(&number);
  if (!number || position < 1)
    return wrongUsage(command.command(),
                      QStringLiteral("%1 is not a position: a position is a number from 1.").arg(command.arguments().at(1)));

  // Listing and reading are separate steps, and the file may change between them. On a Changed
  // error the file is listed again and the position looked up anew, for at most kReadTries rounds;
  // the last round's error is reported.
  for (int tries = 1;; ++tries) {
    const auto listed = listExisting(path);
    if (!listed)
      return failed(command.command(), listed.error());
    const std::vector<notesfile::ListedNote>& notes = listed.value().notes;
    // The binary search relies on the notes being in ascending order of position. It may stop at a
    // later note: looking for 3 among 2 and 4 it stops at 4, which the check below turns away.
    const auto at = std::lower_bound(notes.begin(), notes.end(), position,
                                     [](const notesfile::ListedNote& note, int p) { return note.position < p; });
    if (at == notes.end() || at->position != position)
      return failed(command.command(),
                    durable::Error{QStringLiteral("show the note of"), path,
                                   QStringLiteral("there is no note at position %1").arg(position)});
    // The note is handed on by its index in the list, which differs from its position once the
    // list skips a record.
    const WholeNote whole = wholeNoteOf(wholeNotes(listed.value()), static_cast<std::size_t>(at - notes.begin()));
    const auto read = readTexts(path, listed.value(), {whole});
    if (!read && read.error().kind == durable::Error::Kind::Changed && tries < kReadTries)
      continue;
    if (!read)
      return failed(command.command(), read.error());
    QString text = withSystemLineBreaks(read.value().front().text);
    // An empty note prints nothing, not even a line break.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
      text += QLatin1Char('\n');
    Output output;
    output.append(text);
    return finish(command.command(), output);
  }
}

}  // namespace commandline
