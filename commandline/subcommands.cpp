#include "subcommands.h"

#include "console.h"

#include <QFile>

#include <cstring>

namespace commandline {
namespace {

struct Subcommand {
  const char* name;
  const char* synopsis;
  const char* summary;
  int (*run)(const QStringList& arguments);
};

const Subcommand kSubcommands[] = {
    {"list", "FILE [--json]", "lists the notes: position, date and title", &listCommand},
    {"show", "FILE POSITION", "prints the text of a note, a note in pieces whole", &showCommand},
    {"add", "FILE [--title TITLE]", "adds a note from standard input", &addCommand},
    {"find", "FILE WORDS...", "lists the notes that hold every word, as the find field shows them", &findCommand},
    {"export", "FILE FOLDER [--format txt|md|html]", "writes each note to a file of its own", &exportCommand},
    {"import", "FILE PATHS...", "adds notes from text, Markdown and Gnote or Tomboy files", &importCommand},
};

const Subcommand* subcommandNamed(const char* name) {
  for (const Subcommand& command : kSubcommands)
    if (std::strcmp(command.name, name) == 0)
      return &command;
  return nullptr;
}

}  // namespace

bool isSubcommand(const char* argument) { return argument && subcommandNamed(argument); }

std::optional<int> runSubcommand(int argc, char* argv[]) {
  if (argc < 2 || !isSubcommand(argv[1]))
    return std::nullopt;
  // Without an application object: making one (its event dispatcher, its
  // settings of the locale) took 1.6 ms, a third of all that listing 32767
  // notes takes, for nothing a subcommand uses. The arguments are read as
  // QCoreApplication reads them.
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  // A name not valid in the system's encoding (a Latin-1 name on a UTF-8
  // system) would read back as another file's.
  for (int i = 2; i < argc; ++i) {
    if (QFile::encodeName(QFile::decodeName(argv[i])) != QByteArray(argv[i])) {
      tell(QString::fromLatin1(argv[1]),
           QStringLiteral("%1 is not valid in this system's character encoding, and taken as it reads it would "
                          "name another file.")
               .arg(QFile::decodeName(argv[i])));
      return kFailed;
    }
  }
  return subcommandNamed(argv[1])->run(arguments);
}

QString subcommandSummary() {
  QString text;
  for (const Subcommand& command : kSubcommands) {
    text += QStringLiteral("  jotterly %1 %2\n      %3\n")
                .arg(QLatin1String(command.name), QLatin1String(command.synopsis), QLatin1String(command.summary));
  }
  return text;
}

}  // namespace commandline
