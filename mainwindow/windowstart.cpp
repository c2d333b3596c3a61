// The window's start, the entry of the window module (see windowloader.h):
// the command line, then the main window.
//
// Started with no file the main window asks for one with the open dialog.
// A file manager starts it with the file to open (the desktop entry passes
// %f), which is taken as if it had been chosen in that dialog.

#include "jotterly_version.h"
#include "dailycopies.h"
#include "mainfrm.h"
#include "recentfiles.h"
#include "messagebox.h"
#include "askwindow.h"
#include "diskqueue.h"
#include "instancesocket.h"
#include "windowcommandline.h"
#include "windowinstance.h"
#include "x11activation.h"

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

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The desktop entry's name without ".desktop"; it ties the windows to the
// entry (and its icon) on desktops that look for it.
const QString kDesktopFileName = QStringLiteral("org.example.jotterly");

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

// A window of this user's that shows the file already comes to the front
// (and starts the new note) instead of a second window opening. While
// another start on the same file is still making its window, it is waited
// for. Gives the exit status when the running window has answered.
std::optional<int> askRunningWindow(const QString& file, bool newNote) {
  using namespace std::chrono_literals;
  // Nothing to ask where no window has ever made the file's socket (the
  // first start): asking the X server for its time would cost a connection.
  if (!QFile::exists(instance::socketPath(file)) && !instance::nameIsHeld(file))
    return std::nullopt;
  const instance::Request request{newNote ? instance::Request::Action::NewNote : instance::Request::Action::Raise, file,
                                  qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), x11activation::serverTime()};
  const auto giveUp = std::chrono::steady_clock::now() + 5s;
  for (;;) {
    const std::optional<instance::Reply> reply = instance::askWindow(request, 10s);
    if (reply && reply->outcome == instance::Reply::Outcome::Done)
      return 0;
    if (reply && reply->outcome == instance::Reply::Outcome::Busy) {
      std::fprintf(stderr, "jotterly: %s; answer it, then try again.\n", qPrintable(reply->message));
      return 1;
    }
    if (reply || !instance::nameIsHeld(file) || std::chrono::steady_clock::now() > giveUp)
      return std::nullopt;
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace

// The program's main() has answered --help and --version and run the
// subcommands; everything else comes here.
extern "C" __attribute__((visibility("default"))) int jotterlyWindowMain(int argc, char* argv[]) {
  QCoreApplication::setApplicationName(QStringLiteral("Jotterly"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(resources::kVersionText));
  QCommandLineParser parser;
  commandline::describeWindowCommandLine(parser);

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
  const bool newNote = parser.isSet(commandline::kNewNoteOption);
  // A new note without a file goes to the notes file used last (the desktop
  // entry's action has no file to give); with none, the open dialog asks.
  QStringList files = parser.positionalArguments();
  if (newNote && files.isEmpty() && unreadable.isEmpty() && !RecentFiles::list().isEmpty())
    files << RecentFiles::list().first();
  const QString startFile = startFileOf(files, unreadable);
  if (!startFile.isEmpty()) {
    if (const std::optional<int> answered = askRunningWindow(startFile, newNote))
      return *answered;
  }
  mainfrm window(startFile);
  new WindowInstance(&window);
  closeOnEndSignals(&window);
  // The session is ending: keep what is being typed before it goes.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &mainfrm::keepUnsavedTyping);
  // New Note once the file is listed: the refresh ends in browsing.
  window.showWhenOpened([&window, newNote] {
    if (newNote && window.notebook()->hasFile())
      window.addnew();
  });
  const int status = QApplication::exec();
  // Nothing queued is lost: the drafts and settings still on their way are
  // written before the program ends, and the day's copy under way is made:
  // the file has changed since it began, so it could not be made again.
  DiskQueue::instance().waitForIdle();
  history::DailyCopies::instance().waitForCopies();
  return status;
}
