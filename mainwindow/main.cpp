// The program's start: the command line, then the main window.
//
// Started with no file the main window asks for one with the open dialog.
// A file manager starts it with the file to open (the desktop entry passes
// %f), which is taken as if it had been chosen in that dialog.

#include "diskqueue.h"
#include "jotterly_version.h"
#include "mainfrm.h"
#include "messagebox.h"

#include <QApplication>
#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringList>
#include <QUrl>

#include <fontconfig/fontconfig.h>

#include <optional>
#include <thread>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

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

// Whether a command-line argument reads back as the same bytes once it is a
// file name. A name that is not valid in the system's encoding (a Latin-1
// name on a UTF-8 system, say) does not: it would name another file.
bool survivesAsFileName(const char* argument) {
  return QFile::encodeName(QFile::decodeName(argument)) == QByteArray(argument);
}

// The file to start on, from the file arguments; none where they name no
// usable file.
QString startFileOf(const QStringList& files, const QList<QByteArray>& unreadable) {
  if (!unreadable.isEmpty())
    return refuse(QStringLiteral("Jotterly cannot open %1: the name is not valid in this system's character "
                                 "encoding, and opening it under another name would use another file.")
                      .arg(QFile::decodeName(unreadable.first())));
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

// SIGTERM (the session's logout, `kill`) and SIGHUP end the program as
// closing its window does, so that typing not yet saved is kept. The handler
// only writes a byte; the window closes from the event loop.
int g_endSignal[2] = {-1, -1};

void onEndSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t put = ::write(g_endSignal[1], &byte, 1);
}

void closeOnEndSignals(QWidget* window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_endSignal) != 0)
    return;
  auto* notifier = new QSocketNotifier(g_endSignal[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte;
    [[maybe_unused]] const ssize_t got = ::read(g_endSignal[0], &byte, 1);
    window->close();
  });
  struct sigaction action {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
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

  QList<QByteArray> unreadable;
  for (int i = 1; i < argc; ++i)
    if (!survivesAsFileName(argv[i]))
      unreadable.append(QByteArray(argv[i]));
  const QString startFile = startFileOf(parser.positionalArguments(), unreadable);
  mainfrm window(startFile);
  closeOnEndSignals(&window);
  // The session is ending: keep what is being typed before it goes.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &mainfrm::keepUnsavedTyping);
  window.showWhenOpened();
  const int status = QApplication::exec();
  // Nothing queued is lost: the drafts and settings still on their way are
  // written before the program ends.
  DiskQueue::instance().waitForIdle();
  return status;
}
