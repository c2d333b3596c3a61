#pragma once

// The subcommands of the program, run from the terminal without a window:
//
//   jotterly list FILE [--json]
//   jotterly show FILE POSITION
//   jotterly add FILE [--title TITLE] [--replace-unencodable]
//   jotterly find FILE [--json] WORDS...
//   jotterly export FILE FOLDER [--format txt|md|html]
//   jotterly import FILE [--replace-unencodable] PATHS...
//
// Each prints to standard output and tells of problems on standard error,
// and ends with a status of console.h. Each change takes the notes file's
// lock and makes the record checks the window's changes make (they are the
// notes file's own), so that the window and the terminal never write over
// one another.

#include <QString>
#include <QStringList>

#include <optional>

namespace commandline {

// Whether the first argument names a subcommand.
bool isSubcommand(const char* argument);

// Runs the subcommand that argv[1] names; nothing where argv[1] is no
// subcommand's name. It runs on Qt Core without a QCoreApplication.
std::optional<int> runSubcommand(int argc, char* argv[]);

// One line for each subcommand, for the program's --help.
QString subcommandSummary();

// The subcommands, each given the program's arguments: the program's name,
// the subcommand's, and the rest.
int listCommand(const QStringList& arguments);
int showCommand(const QStringList& arguments);
int addCommand(const QStringList& arguments);
int findCommand(const QStringList& arguments);
int exportCommand(const QStringList& arguments);
int importCommand(const QStringList& arguments);

}  // namespace commandline
