#include "commandparser.h"

#include "console.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace commandline {

CommandParser::CommandParser(QString command, const QString& description)
    : m_command(std::move(command)),
      m_help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help.")) {
  m_parser.setApplicationDescription(description);
  m_parser.addOption(m_help);
  // "-abc" is one option named abc, never a, b and c: none of the options
  // has a short name but -h.
  m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

void CommandParser::addArgument(const QString& name, const QString& description, const QString& syntax) {
  m_parser.addPositionalArgument(name, description, syntax);
}

QString CommandParser::helpText() const {
  // Qt's help begins "Usage: <program> [options] ..."; the command's name
  // goes after the program's.
  QString text = m_parser.helpText();
  const qsizetype options = text.indexOf(QLatin1String(" [options]"));
  if (options >= 0)
    text.insert(options, QLatin1Char(' ') + m_command);
  return text;
}

std::optional<int> CommandParser::parse(const QStringList& arguments, qsizetype fewest, qsizetype most) {
  // The program's name, as Qt wants it first; the command's name is not
  // one of the arguments.
  QStringList all = arguments;
  all.removeAt(1);
  if (!m_parser.parse(all))
    return wrongUsage(m_command, m_parser.errorText() + QLatin1Char('.'));
  if (m_parser.isSet(m_help)) {
    // Qt's help names the program as an application object has it; the
    // subcommands run without one but for this.
    QByteArray program = QFile::encodeName(arguments.first());
    char* argv[] = {program.data(), nullptr};
    int argc = 1;
    const QCoreApplication application(argc, argv);
    const QByteArray help = helpText().toUtf8();
    std::fwrite(help.constData(), 1, static_cast<std::size_t>(help.size()), stdout);
    std::fflush(stdout);
    return kDone;
  }
  m_arguments = m_parser.positionalArguments();
  if (m_arguments.size() < fewest)
    return wrongUsage(m_command, QStringLiteral("Too few arguments."));
  if (most >= 0 && m_arguments.size() > most)
    return wrongUsage(m_command, QStringLiteral("Too many arguments: %1.").arg(m_arguments.mid(most).join(QLatin1Char(' '))));
  return std::nullopt;
}

}  // namespace commandline
