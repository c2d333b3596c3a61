// jotterly import FILE PATHS...: notes from files, added after the last note
// in one change: every file's note, or none. Prints the first piece of each.

#include "commandparser.h"
#include "console.h"
#include "importfiles.h"
#include "listedlines.h"
#include "notesfile.h"
#include "notetext.h"
#include "subcommands.h"

#include <QFile>
#include <QLocale>

#include <sys/stat.h>

#include <cerrno>

namespace commandline {
namespace {

const QString kOperation = QStringLiteral("import the notes into");

// The records a note takes.
int recordsOf(const notesfile::NewNote& note) {
  // Has to agree with the number of records appendnotes stores, because importCommand steps from
  // note to note by it. A note with a stored title takes one record even if its text has no
  // pieces.
  const int pieces = static_cast<int>(notesfile::splitPieces(note.text).size());
  return note.titles == notesfile::NewNote::Titles::Stored ? std::max(1, pieces) : pieces;
}

}  // namespace

// First reads all the files and gathers what is wrong with them, then stores everything with a
// single appendnotes call, and last reads the first records back to print them. Every return
// before that call leaves FILE untouched.
int importCommand(const QStringList& arguments) {
  CommandParser command(
      QStringLiteral("import"),
      QStringLiteral("Adds a note to FILE from each of the files: a file that export wrote comes back as the "
                     "note it was (title, text and date); a Gnote or Tomboy note (.note) with its title, text "
                     "and creation date; any other file is read as UTF-8 text, titled by its first heading "
                     "(\"# Title\") if it is Markdown (.md), else by its name, and dated with the day it last "
                     "changed. All the notes are added in one change, or none of them: a file that cannot be "
                     "read, or characters the notes file cannot hold, stop the import before anything is "
                     "stored. A new FILE is made as a new notes file. Prints the new notes as list prints "
                     "notes."));
  command.addArgument(QStringLiteral("FILE"), QStringLiteral("The notes file."), QStringLiteral("FILE"));
  command.addArgument(QStringLiteral("PATHS"), QStringLiteral("The files to import."), QStringLiteral("PATHS..."));
  const QCommandLineOption replace(QStringLiteral("replace-unencodable"),
                                   QStringLiteral("Stores the characters the notes file cannot hold as \"?\"; "
                                                  "without it the import is refused."));
  command.addOption(replace);
  if (const auto ended = command.parse(arguments, 2))
    return *ended;
  const QString path = command.arguments().at(0);

  const QLocale locale;
  QList<notesfile::NewNote> notes;
  // One file may give several notes, the pieces of a note saved on different days, and only the
  // first of them is printed. Files that give 1, 3 and 1 notes leave 0, 1 and 4 here.
  QList<qsizetype> firstOfFile;  // into notes
  QStringList problems;
  QStringList lost;
  for (const QString& file : command.arguments().mid(1)) {
    const auto read = readImport(file, locale);
    // Goes on to the next file, so that one run tells of every file that cannot be read.
    if (!read) {
      problems << read.error().message();
      continue;
    }
    // A file with nothing to take, such as a template, is told of but is no problem: the others
    // are still imported.
    if (read.value().notes.isEmpty()) {
      tell(command.command(), QStringLiteral("Nothing is taken from %1: %2.").arg(file, read.value().skipped));
      continue;
    }
    // Title, text and date are checked together, since each of them is to be stored; a date that
    // is not set adds nothing.
    QString everything;
    for (const notesfile::NewNote& note : read.value().notes)
      everything += note.title + note.text + note.created.value_or(QString());
    if (const QString unheld = unencodableList(everything); !unheld.isEmpty())
      lost << QStringLiteral("%1: %2").arg(file, unheld);
    firstOfFile.append(notes.size());
    notes.append(read.value().notes);
  }
  // Comes before the check for lost characters: with both kinds of trouble only the unreadable
  // files are told of, and the characters show up in the next run.
  if (!problems.isEmpty()) {
    for (const QString& problem : problems)
      tell(command.command(), problem);
    tell(command.command(), QStringLiteral("Nothing was imported."));
    return kFailed;
  }
  // With the option set, the gathered list is dropped without a word and the import goes on.
  if (!lost.isEmpty() && !command.isSet(replace)) {
    tell(command.command(), QStringLiteral("The notes file cannot hold these characters:"));
    for (const QString& line : lost)
      tell(command.command(), QStringLiteral("  ") + line);
    tell(command.command(), unencodableAdvice());
    return kFailed;
  }
  // Reached when every file was passed over. Returning here also keeps a FILE that does not exist
  // from being made for nothing.
  if (notes.isEmpty()) {
    tell(command.command(), QStringLiteral("Nothing was imported: the files hold no notes."));
    return kFailed;
  }

  struct ::stat info {};
  // Has to be asked before the append, after which the file exists. Only ENOENT counts as new: a
  // stat that fails for another reason, such as a folder that may not be searched, says nothing
  // about the file.
  const bool isNew = ::stat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT;
  const auto added = notesfile::appendnotes(path, notes);
  if (!added)
    return failed(command.command(), added.error());
  if (added.warning())
    tell(command.command(), QStringLiteral("The notes were imported. ") + added.warning()->message());
  if (isNew)
    tell(command.command(), QStringLiteral("%1 was made as a new notes file.").arg(path));

  // The first record of each file's note, read back.
  std::vector<notesfile::ListedNote> stored;
  // Starts at the position appendnotes gave and moves on by the records of each note. From 40,
  // notes of 2, 1 and 3 records begin at 40, 42 and 43.
  int position = added.value();
  for (qsizetype i = 0; i < notes.size(); ++i) {
    if (firstOfFile.contains(i)) {
      // A record that cannot be read back is merely missing from the printed lines. The notes are
      // stored by now, so it does not make the import a failure.
      if (const auto record = notesfile::readrecord(path, position))
        stored.push_back({position, notesfile::listedKey(record.value().constData())});
    }
    // Done for the notes that are not printed too, or the positions after them would be wrong.
    position += recordsOf(notes[i]);
  }
  Output output;
  writeListed(output, stored, ListFormat::Tabs);
  return finish(command.command(), output);
}

}  // namespace commandline
