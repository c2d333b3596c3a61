// jotterly export FILE FOLDER [--format txt|md|html]: each note in a file of
// its own, named by its title, last changed on the note's date.

#include "commandparser.h"
#include "console.h"
#include "exportfiles.h"
#include "exportwriter.h"
#include "notedates.h"
#include "subcommands.h"
#include "wholenotes.h"

#include <QLocale>
#include <QTime>

namespace commandline {

// Works in two halves: every note is read into memory first, and only then is the folder opened. A
// wrong format or a notes file that cannot be read therefore returns before ExportWriter::open has
// made a folder.
int exportCommand(const QStringList& arguments) {
  CommandParser command(
      QStringLiteral("export"),
      QStringLiteral("Writes each note of FILE to a file of its own in FOLDER (made where need be), named by "
                     "its title and last changed on its date; a note saved in pieces goes whole into one file. "
                     "No file already in FOLDER is replaced: a name taken is numbered, \"Title (2).txt\". "
                     "txt and md files begin with the note's title and date as stored, so that import brings "
                     "the note back exactly; html writes a web page of the note. Prints the files written."));
  command.addArgument(QStringLiteral("FILE"), QStringLiteral("The notes file."), QStringLiteral("FILE"));
  command.addArgument(QStringLiteral("FOLDER"), QStringLiteral("The folder the files go to."), QStringLiteral("FOLDER"));
  const QCommandLineOption format(QStringLiteral("format"),
                                  QStringLiteral("The files' form: txt (the default), md or html."),
                                  QStringLiteral("txt|md|html"), QStringLiteral("txt"));
  command.addOption(format);
  if (const auto ended = command.parse(arguments, 2, 2))
    return *ended;
  const std::optional<ExportFormat> form = exportFormatNamed(command.value(format));
  if (!form)
    return wrongUsage(command.command(),
                      QStringLiteral("%1 is not a format: the formats are txt, md and html.").arg(command.value(format)));

  const QString path = command.arguments().at(0);
  std::vector<NoteText> notes;
  // The list and the texts come from two separate reads, so the texts can fail to fit the list. A
  // Changed error starts over from a new list, not just from the texts; on try number kReadTries
  // that error is reported like the others.
  for (int tries = 1;; ++tries) {
    const auto listed = listExisting(path);
    if (!listed)
      return failed(command.command(), listed.error());
    auto read = readTexts(path, listed.value(), wholeNotes(listed.value()));
    if (!read && read.error().kind == durable::Error::Kind::Changed && tries < kReadTries)
      continue;
    if (!read)
      return failed(command.command(), read.error());
    notes = std::move(read).value();
    break;
  }

  auto opened = ExportWriter::open(command.arguments().at(1));
  if (!opened)
    return failed(command.command(), opened.error());
  ExportWriter& writer = opened.value();
  // Must come after open, which may only just have made the folder: the names already there are
  // read in this constructor.
  FileNames names(writer.folder());
  const QLocale locale;
  Output output;
  int written = 0;
  for (const NoteText& note : notes) {
    const QString name = names.take(safeName(note.title), extensionOf(*form));
    std::optional<QDateTime> modified;
    // The field holds a day without an hour. Noon stays on the same day when the file is looked at
    // from a time zone a few hours away, which midnight would not. A field that gives no date
    // leaves modified empty, and the file keeps the time of its writing.
    if (const std::optional<QDate> day = dateOfField(note.created, locale))
      modified = QDateTime(*day, QTime(12, 0));
    // The first failure ends the export, but files already in place stay. Their names are printed
    // before the message; if the third of 5 notes fails, it says 2 of the 5 were written.
    if (const durable::Status done = writer.write(name, exportedFile(note, *form), modified); !done.ok()) {
      (void)output.flush();
      tell(command.command(), done.error().message());
      tell(command.command(), QStringLiteral("%1 of the %2 notes were written before that.").arg(written).arg(notes.size()));
      return kFailed;
    }
    ++written;
    // Added only after write succeeded, so a name printed is a file that is in place.
    output.append(writer.folder() + QLatin1Char('/') + name + QLatin1Char('\n'));
  }
  const durable::Status flushed = writer.finish();
  // A failed flush is only told of: the exit status comes from finish below, which looks at
  // standard output alone.
  if (flushed.warning())
    tell(command.command(), QStringLiteral("The notes were exported. ") + flushed.warning()->message());
  return finish(command.command(), output);
}

}  // namespace commandline
