#pragma once

// The command line of one subcommand: its options and arguments, its help
// (-h, --help), and what is wrong with it.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

namespace commandline {

class CommandParser {
 public:
  CommandParser(QString command, const QString& description);

  // An argument as the help names it ("FILE"), what it is, and its syntax
  // in the usage line ("WORDS...").
  void addArgument(const QString& name, const QString& description, const QString& syntax);
  void addOption(const QCommandLineOption& option) { m_parser.addOption(option); }

  // Parses the arguments after the program's name. Nothing to go on with;
  // else the exit status to end with: kDone after the help, kWrongUsage
  // after telling what is wrong (an unknown option, too few or too many
  // arguments).
  std::optional<int> parse(const QStringList& arguments, qsizetype fewest, qsizetype most = -1);

  bool isSet(const QCommandLineOption& option) const { return m_parser.isSet(option); }
  QString value(const QCommandLineOption& option) const { return m_parser.value(option); }
  const QStringList& arguments() const { return m_arguments; }
  const QString& command() const { return m_command; }

  QString helpText() const;

 private:
  QString m_command;
  QCommandLineParser m_parser;
  QCommandLineOption m_help;
  QStringList m_arguments;
};

}  // namespace commandline
