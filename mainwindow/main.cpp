// The program's start. The subcommands (`jotterly list FILE` and the rest)
// run here, on Qt Core alone, before anything of the window system is
// touched; so do --help and --version, which then also work on a console
// without a display. Everything else starts the window, whose module is
// loaded only then (windowloader.h).

#include "jotterly_version.h"
#include "subcommands.h"
#include "windowcommandline.h"
#include "windowloader.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// (--help-all lists the window system's options too, so it waits for the
// window system.)
bool asksOnlyForInformation(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    if (argument == "--")
      return false;
    for (const char* option : {"-h", "--help", "-v", "--version"})
      if (argument == option)
        return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> status = commandline::runSubcommand(argc, argv))
    return *status;

  if (asksOnlyForInformation(argc, argv)) {
    QCoreApplication console(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Jotterly"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(resources::kVersionText));
    QCommandLineParser parser;
    commandline::describeWindowCommandLine(parser);
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("version")))
      parser.showVersion();
    parser.showHelp();
  }
  return startWindow(argc, argv);
}
