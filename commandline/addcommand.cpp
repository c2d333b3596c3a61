// jotterly add FILE [--title TITLE]: a new note from standard input, stored
// as the window's Save stores one: after the last note, in pieces of 10000
// characters, dated today, each piece titled with its piece prefix.

#include "commandparser.h"
#include "console.h"
#include "listedlines.h"
#include "notesfile.h"
#include "notetext.h"
#include "recordlayout.h"
#include "subcommands.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace commandline {
namespace {

// What the window's title and text boxes take.
constexpr qsizetype kLongestTitle = 30;
// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic
// plane, such as an emoji, counts as two.
constexpr qsizetype kLongestText = 50000;
// In UTF-8 a character takes at most 4 bytes.
constexpr qsizetype kLongestInput = 4 * kLongestText + 1024;

// The operation named in the errors of addCommand's own checks, together with the path of the
// notes file; errors in reading the input name standard input instead.
const QString kOperation = QStringLiteral("save the note to");

// Gathers blocks until the end of input. The size is checked after each block, so at most 201024 +
// 65536 bytes are ever held. This bound is only a coarse one in bytes; addCommand applies the
// exact limit in characters once the text is decoded.
durable::Result<QByteArray> readStandardInput() {
  QByteArray bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
    // A signal that interrupts the read is no failure; nothing was taken from the input, so the
    // read is repeated.
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return durable::Error{QStringLiteral("read"), QStringLiteral("standard input"), durable::systemReason(errno)};
    if (got == 0)
      return bytes;
    bytes.append(block, got);
    // Far more than a note can hold: no need to read it all.
    if (bytes.size() > kLongestInput)
      return durable::Error{QStringLiteral("read"), QStringLiteral("standard input"),
                            QStringLiteral("it is far longer than a note can be")};
  }
}

// The first line that holds more than blanks, as a title: what the window's
// title box would take of it.
QString firstLineOf(const QString& text) {
  for (QStringView line : QStringView(text).split(u'\n')) {
    // Trimmed before it is cut, so that an indent does not use up part of the 30 characters: "\n
    // Milk and eggs\nBread" gives "Milk and eggs".
    const QStringView trimmed = line.trimmed();
    if (!trimmed.isEmpty())
      return trimmed.left(kLongestTitle).toString();
  }
  // Reached when the text holds nothing but blanks. addCommand does not refuse such a text and
  // goes on with an empty title.
  return QString();
}

}  // namespace

// Every check on the title and the text comes before appendnotes, and until then the path is only
// looked at with stat, so a refused note leaves the file as it was. Messages go through tell() to
// standard error, which keeps standard output for the listing of the new note alone.
int addCommand(const QStringList& arguments) {
  CommandParser command(
      QStringLiteral("add"),
      QStringLiteral("Adds a note to FILE with the text read from standard input, as the window's Save adds one: "
                     "after the last note, dated today, a text of more than 10000 characters in pieces. The title "
                     "is the first line of the text unless --title gives one. A new FILE is made as a new notes "
                     "file. Prints the new note as list prints notes."));
  command.addArgument(QStringLiteral("FILE"), QStringLiteral("The notes file."), QStringLiteral("FILE"));
  const QCommandLineOption title(QStringLiteral("title"),
                                 QStringLiteral("The note's title, at most %1 characters.").arg(kLongestTitle),
                                 QStringLiteral("TITLE"));
  const QCommandLineOption replace(QStringLiteral("replace-unencodable"),
                                   QStringLiteral("Stores the characters the notes file cannot hold as \"?\"; "
                                                  "without it such a note is refused."));
  command.addOption(title);
  command.addOption(replace);
  // Exactly one argument is asked for, so at(0) below has an element whenever parsing lets the
  // command go on.
  if (const auto ended = command.parse(arguments, 1, 1))
    return *ended;
  const QString path = command.arguments().at(0);
  // Checked before standard input is read, so nobody types a whole note only to have its title
  // refused. A title given here is refused when too long, while one taken from the text is cut.
  if (command.isSet(title) && command.value(title).size() > kLongestTitle)
    return wrongUsage(command.command(),
                      QStringLiteral("The title has %1 characters; a title has at most %2.")
                          .arg(command.value(title).size())
                          .arg(kLongestTitle));

  if (::isatty(STDIN_FILENO))
    tell(command.command(), QStringLiteral("Type the note, then press Ctrl+D at the start of a line."));
  const auto input = readStandardInput();
  if (!input)
    return failed(command.command(), input.error());
  const std::optional<QString> decoded = decodeUtf8(input.value());
  if (!decoded)
    return failed(command.command(), durable::Error{kOperation, path, QStringLiteral("standard input is not UTF-8 text")});
  QString text = withNoteLineBreaks(*decoded);
  // Takes off one character at a time, so "Milk\r\n\r\n" becomes "Milk". Input of line breaks
  // alone ends up empty and is refused next; blanks at the end stay.
  while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
    text.chop(1);
  if (text.isEmpty())
    return failed(command.command(), durable::Error{kOperation, path, QStringLiteral("the text is empty, so there is nothing to save")});
  if (text.size() > kLongestText)
    return failed(command.command(),
                  durable::Error{kOperation, path,
                                 QStringLiteral("the text has %1 characters, and a note at most %2")
                                     .arg(text.size())
                                     .arg(kLongestText)});
  // An empty --title counts as set and gives an empty title, not the first line.
  const QString noteTitle = command.isSet(title) ? command.value(title) : firstLineOf(text);
  // The title is checked along with the text because one given by --title may hold characters the
  // text does not.
  const QString lost = unencodableList(noteTitle + text);
  if (!lost.isEmpty() && !command.isSet(replace))
    return failed(command.command(),
                  durable::Error{kOperation, path,
                                 QStringLiteral("the notes file cannot hold these characters: %1. %2")
                                     .arg(lost, unencodableAdvice())});

  struct ::stat info {};
  // Must be asked before appendnotes, which makes a missing file. Other failures of stat, such as
  // a folder that may not be searched, do not count as new.
  const bool isNew = ::stat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT;
  const auto added =
      notesfile::appendnotes(path, {notesfile::NewNote{noteTitle, text, std::nullopt, notesfile::NewNote::Titles::Pieces}});
  if (!added)
    return failed(command.command(), added.error());
  if (added.warning())
    tell(command.command(), QStringLiteral("The note was added. ") + added.warning()->message());
  if (isNew)
    tell(command.command(), QStringLiteral("%1 was made as a new notes file.").arg(path));

  // The pieces as they now are in the file, read back.
  std::vector<notesfile::ListedNote> stored;
  // Has to split the same text that was handed to appendnotes, as the count says how many records
  // to read back. With added.value() at 12 and three pieces, positions 12, 13 and 14 are read.
  const int pieces = static_cast<int>(notesfile::splitPieces(text).size());
  for (int position = added.value(); position < added.value() + pieces; ++position) {
    const auto record = notesfile::readrecord(path, position);
    // The note is already stored, so a record that cannot be read back only shortens the listing
    // and does not turn the command into a failure.
    if (!record)
      break;
    stored.push_back({position, notesfile::listedKey(record.value().constData())});
  }
  Output output;
  writeListed(output, stored, ListFormat::Tabs);
  return finish(command.command(), output);
}

}  // namespace commandline
