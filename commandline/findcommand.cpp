// jotterly find FILE WORDS...: the notes the window's find field shows for
// the words, printed as list prints them.

#include "commandparser.h"
#include "console.h"
#include "listedlines.h"
#include "query.h"
#include "search.h"
#include "subcommands.h"
#include "wholenotes.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

namespace commandline {

// Joins two reads of the file: the list supplies what is printed, the search supplies only the
// positions that match. Much of the loop makes sure both saw the same file.
int findCommand(const QStringList& arguments) {
  CommandParser command(
      QStringLiteral("find"),
      QStringLiteral("Lists the notes whose title or text holds every one of the words, letter case and accents "
                     "aside, as the window's find field finds them; printed as list prints notes. A word that "
                     "begins with - follows --."));
  command.addArgument(QStringLiteral("FILE"), QStringLiteral("The notes file."), QStringLiteral("FILE"));
  command.addArgument(QStringLiteral("WORDS"), QStringLiteral("The words to find."), QStringLiteral("WORDS..."));
  const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("A JSON array, as list --json prints."));
  command.addOption(json);
  if (const auto ended = command.parse(arguments, 2))
    return *ended;

  const QString path = command.arguments().at(0);
  // Joined by blanks, so the words give the same query whether the shell passed them one by one or
  // as one quoted argument.
  const finder::Query query = finder::Query::parse(command.arguments().mid(1).join(QLatin1Char(' ')));
  for (int tries = 1;; ++tries) {
    const auto listed = listExisting(path);
    if (!listed)
      return failed(command.command(), listed.error());
    const auto found = finder::search(path, query);
    if (!found)
      return failed(command.command(), found.error());
    // The search read the file anew: it must have read the file as listed.
    struct ::stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
      return failed(command.command(), durable::Error{QStringLiteral("search the notes of"), path, durable::systemReason(errno)});
    // A stamp other than the list's means the file changed in between, and both reads are done
    // again. On the last try the results are used as they are; the merge below copes with
    // positions the list lacks.
    if (!(notesfile::FileStamp::of(info) == listed.value().stamp) && tries < kReadTries)
      continue;

    // Both in file order.
    const std::vector<notesfile::ListedNote>& notes = listed.value().notes;
    const QList<int>& positions = found.value().matches.positions;
    // Points into listed, which lives until the end of this turn of the loop, so the printing has
    // to happen inside it.
    std::vector<const notesfile::ListedNote*> shown;
    std::size_t next = 0;
    for (const int position : positions) {
      // next only moves forward, so one walk over the notes serves all the positions. With notes
      // at 0, 2 and 5 and matches at 2 and 5, it stops at the second and then the third. A match
      // at 3 would stop at the note at 5, differ from it and be left out.
      while (next < notes.size() && notes[next].position < position)
        ++next;
      if (next < notes.size() && notes[next].position == position)
        shown.push_back(&notes[next]);
    }
    Output output;
    writeListed(output, shown, command.isSet(json) ? ListFormat::Json : ListFormat::Tabs);
    return finish(command.command(), output);
  }
}

}  // namespace commandline
