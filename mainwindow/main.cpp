// The program's start: the command line, then the main window.
//
// Started with no file the main window asks for one with the open dialog.
// A file manager starts it with the file to open (the desktop entry passes
// %f), which is taken as if it had been chosen in that dialog.

#include "jotterly_version.h"
#include "mainfrm.h"
#include "messagebox.h"

#include <QApplication>
#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <fontconfig/fontconfig.h>

#include <optional>
#include <thread>

namespace {

// The desktop entry's name without ".desktop"; it ties the windows to the
// entry (and its icon) on desktops that look for it.
const QString kDesktopFileName = QStringLiteral("org.example.jotterly");

void describeCommandLine(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral("Jotterly keeps short text notes in a notes file (.jtf)."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("file"),
                               QStringLiteral("The notes file to open; a new name creates an empty notes file. "
                                              "Without a file Jotterly asks for one."),
                               QStringLiteral("[file]"));
}

// Help and version are answered before anything of the window system is
// touched, so they work on a console without a display. (--help-all lists
// the window system's options too, so it waits for the window system.)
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

// The path a command-line argument names, absolute against the current
// folder; a file:// URI (as some file managers pass) names its local path.
// Nothing for a URI of a file on another computer: read as a path, its host
// would be taken for a folder here.
std::optional<QString> startPath(const QString& argument) {
  QString path = argument;
  if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    const QUrl uri(argument);
    if (!uri.host().isEmpty() && uri.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
      return std::nullopt;
    path = uri.path();
  }
  return QFileInfo(path).absoluteFilePath();
}

// Says why the program starts without a file; the open dialog asks next.
QString refuse(const QString& why) {
  windowsystem::MessageBox::show(nullptr, why + QStringLiteral("\n\nChoose the notes file to open."));
  return QString();
}

// The file to start on, from the file arguments; none where they name no
// usable file.
QString startFileOf(const QStringList& files) {
  if (files.isEmpty())
    return QString();
  if (files.size() > 1)
    return refuse(
        QStringLiteral("Jotterly opens one notes file at a time, but was started with %1 files.").arg(files.size()));
  const QString& argument = files.first();
  if (argument.isEmpty())
    return refuse(QStringLiteral("Jotterly was started with an empty file name."));
  const std::optional<QString> path = startPath(argument);
  if (!path)
    return refuse(QStringLiteral("%1 is not a file on this computer.").arg(argument));
  return *path;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setApplicationName(QStringLiteral("Jotterly"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(resources::kVersionText));
  QCommandLineParser parser;
  describeCommandLine(parser);

  if (asksOnlyForInformation(argc, argv)) {
    QCoreApplication console(argc, argv);
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("version")))
      parser.showVersion();
    parser.showHelp();
  }

  // Fontconfig reads its configuration and font caches (about 10 ms) when it
  // is first asked, and Qt first asks on this thread once the first control
  // needs a font, after the display connection. Asked here, on a thread of
  // its own, it reads them while Qt loads its platform plugin and waits for
  // the display; Qt then finds them read.
  std::thread fontconfigReading([] { FcInit(); });
  QApplication app(argc, argv);
  fontconfigReading.join();
  QGuiApplication::setDesktopFileName(kDesktopFileName);
  // Unknown options end the program with a message on standard error.
  parser.process(app);

  const QString startFile = startFileOf(parser.positionalArguments());
  mainfrm window(startFile);
  window.show();
  return QApplication::exec();
}
