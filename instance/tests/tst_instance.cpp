// The one window of a notes file and a later start asking it: the request
// and reply over the socket, the file's name through a link, a second
// window that may not take the name, a socket left by a window that died,
// and sockets of other users, which are not trusted.

#include "askwindow.h"
#include "instancesocket.h"
#include "windowserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>

using namespace std::chrono_literals;
using instance::Reply;
using instance::Request;

namespace {

// Asks on a thread of its own, while this one runs the server's event loop.
std::optional<Reply> ask(const Request& request, std::chrono::milliseconds wait = 5000ms) {
  std::future<std::optional<Reply>> asked = std::async(std::launch::async, [&] { return instance::askWindow(request, wait); });
  while (asked.wait_for(5ms) != std::future_status::ready)
    QCoreApplication::processEvents();
  return asked.get();
}

// A socket bound at path and left there, as a window killed while it
// listened leaves it; with listening, one that still takes connections.
int bindAt(const QString& path, bool listening) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  struct ::sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  if (::bind(fd, reinterpret_cast<const struct ::sockaddr*>(&address), sizeof address) != 0)
    return -1;
  if (listening && ::listen(fd, 4) != 0)
    return -1;
  return fd;
}

}  // namespace

class InstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The runtime folder of the test's own, as the XDG rules want it.
    QVERIFY(QDir().mkpath(path("runtime")));
    QVERIFY(QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path("runtime")));
    QVERIFY(QFile(path("notes.jtf")).open(QIODevice::WriteOnly));
  }

  void theSocketIsTheUsersAndTheFiles() {
    const QString socket = instance::socketPath(path("notes.jtf"));
    QVERIFY2(socket.startsWith(path("runtime") + QStringLiteral("/jotterly-%1-").arg(::getuid())), qPrintable(socket));
    QVERIFY(socket != instance::socketPath(path("other.jtf")));
    QVERIFY(QFile::link(path("notes.jtf"), path("link.jtf")));
    QCOMPARE(instance::socketPath(path("link.jtf")), socket);
    // A runtime folder others may enter is not used.
    QVERIFY(QFile::setPermissions(path("runtime"), QFile::Permissions(0x7777)));
    QVERIFY(instance::socketPath(path("notes.jtf")).startsWith(QDir::tempPath() + QLatin1Char('/')));
    qunsetenv("XDG_RUNTIME_DIR");
    QVERIFY(instance::socketPath(path("notes.jtf")).startsWith(QDir::tempPath() + QLatin1Char('/')));
  }

  void withoutAWindowNobodyAnswers() {
    const auto started = std::chrono::steady_clock::now();
    QCOMPARE(instance::askWindow({Request::Action::Raise, path("notes.jtf"), {}}, 5000ms), std::nullopt);
    QVERIFY(std::chrono::steady_clock::now() - started < 1000ms);
  }

  void theWindowAnswersItsFile_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("asked");  // the file as the later start names it
    QTest::addColumn<QString>("token");
    QTest::newRow("come to the front") << int(Request::Action::Raise) << "notes.jtf" << QString();
    QTest::newRow("a new note, with the desktop's token") << int(Request::Action::NewNote) << "notes.jtf" << "launch-42";
    QTest::newRow("the file through a link") << int(Request::Action::Raise) << "link.jtf" << QString();
  }

  void theWindowAnswersItsFile() {
    QFETCH(int, action);
    QFETCH(QString, asked);
    QFETCH(QString, token);
    QVERIFY(QFile::link(path("notes.jtf"), path("link.jtf")));
    QList<Request> received;
    instance::WindowServer server([&](const Request& request) {
      received.append(request);
      return Reply{Reply::Outcome::Busy, QStringLiteral("waits for an answer")};
    });
    QVERIFY(server.serve(path("notes.jtf")));

    const std::optional<Reply> reply = ask({Request::Action(action), path(asked), token});
    QVERIFY(reply);
    QCOMPARE(reply->outcome, Reply::Outcome::Busy);
    QCOMPARE(reply->message, QStringLiteral("waits for an answer"));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received[0].action, Request::Action(action));
    QCOMPARE(received[0].notesFile, path(asked));
    QCOMPARE(received[0].activationToken, token);

    // Nobody answers for another file.
    QCOMPARE(ask({Request::Action::Raise, path("other.jtf"), {}}), std::nullopt);
  }

  // A second window on the same file does not take its name while the first
  // has it; it gets it once the first lets go (Close File, or its end).
  void oneWindowHoldsAName() {
    const auto answering = [](Reply::Outcome outcome) {
      return [outcome](const Request&) { return Reply{outcome, {}}; };
    };
    auto first = std::make_unique<instance::WindowServer>(answering(Reply::Outcome::Done));
    instance::WindowServer second(answering(Reply::Outcome::Elsewhere));
    QVERIFY(first->serve(path("notes.jtf")));
    QVERIFY(instance::nameIsHeld(path("notes.jtf")));
    QVERIFY(!second.serve(path("notes.jtf")));
    QVERIFY(!second.serving());
    QCOMPARE(ask({Request::Action::Raise, path("notes.jtf"), {}})->outcome, Reply::Outcome::Done);

    // Following another file lets go of the first name.
    QVERIFY(first->serve(path("other.jtf")));
    QVERIFY(!instance::nameIsHeld(path("notes.jtf")));
    QVERIFY(second.serve(path("notes.jtf")));
    QCOMPARE(ask({Request::Action::Raise, path("notes.jtf"), {}})->outcome, Reply::Outcome::Elsewhere);
    QCOMPARE(ask({Request::Action::Raise, path("other.jtf"), {}})->outcome, Reply::Outcome::Done);
    first.reset();
    QCOMPARE(ask({Request::Action::Raise, path("other.jtf"), {}}), std::nullopt);
    QVERIFY(!QFile::exists(instance::socketPath(path("other.jtf"))));
  }

  // A window that was killed leaves its socket: nobody answers on it, and
  // the next window takes it over.
  void aDeadWindowsSocketIsTakenOver() {
    const QString socket = instance::socketPath(path("notes.jtf"));
    const int dead = bindAt(socket, false);
    QVERIFY(dead >= 0);
    ::close(dead);
    QVERIFY(QFile::exists(socket));
    QCOMPARE(ask({Request::Action::Raise, path("notes.jtf"), {}}), std::nullopt);

    instance::WindowServer server([](const Request&) { return Reply{Reply::Outcome::Done, {}}; });
    QVERIFY(server.serve(path("notes.jtf")));
    QCOMPARE(ask({Request::Action::Raise, path("notes.jtf"), {}})->outcome, Reply::Outcome::Done);
  }

  // A socket of another user's at the name (in a shared temporary folder,
  // say) is never asked: what it would answer is not to be believed.
  void anotherUsersSocketIsNotTrusted() {
    if (::geteuid() != 0)
      QSKIP("needs root, to listen as another user");
    // A runtime folder others may enter is not used: the name is in the
    // shared temporary folder.
    QVERIFY(QFile::setPermissions(path("runtime"), QFile::Permissions(0x7777)));
    const QString socket = instance::socketPath(path("notes.jtf"));
    QVERIFY(socket.startsWith(QDir::tempPath() + QLatin1Char('/')));
    QFile::remove(socket);
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      char word = 'E';
      int fd = -1;
      if (::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
          ::setresuid(kNobody, kNobody, kNobody) == 0 && (fd = bindAt(socket, true)) >= 0)
        word = 'L';
      (void)!::write(ready[1], &word, 1);
      // Answers anything with a reply of its own.
      if (fd >= 0) {
        const int connection = ::accept(fd, nullptr, nullptr);
        const char reply[] = "{\"outcome\":\"done\"}\n";
        (void)!::write(connection, reply, sizeof reply - 1);
        ::sleep(2);
      }
      ::_exit(0);
    }
    char word = 0;
    QCOMPARE(::read(ready[0], &word, 1), 1);
    QCOMPARE(word, 'L');
    QCOMPARE(ask({Request::Action::Raise, path("notes.jtf"), {}}, 1000ms), std::nullopt);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    QVERIFY(QFile::remove(socket));
  }

 private:
  QString path(const QString& name) const { return m_dir->filePath(name); }
  std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(InstanceTest)
#include "tst_instance.moc"
