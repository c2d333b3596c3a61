#include "windowserver.h"

#include "instancesocket.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace instance {
namespace {

// A request is one short line; anything longer is no later start's.
constexpr qint64 kLongestRequest = 64 * 1024;

}  // namespace

WindowServer::WindowServer(Handler handler, QObject* parent) : QObject(parent), m_handler(std::move(handler)) {}

WindowServer::~WindowServer() { stop(); }

void WindowServer::stop() {
  if (m_server) {
    m_server->close();  // removes the socket
    delete m_server;
    m_server = nullptr;
  }
  // The lock file stays: removed, another start could lock the name of a
  // file that is gone while a third makes it anew.
  if (m_lock >= 0) {
    ::close(m_lock);
    m_lock = -1;
  }
  m_notesFile.clear();
}

bool WindowServer::serve(const QString& notesFile) {
  const QString path = socketPath(notesFile);
  if (m_server && m_server->fullServerName() == path) {
    m_notesFile = notesFile;
    return true;
  }
  stop();
  const int lock = ::open(QFile::encodeName(lockPath(notesFile)).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0)
    return false;
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    return false;
  }
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // Under the lock a socket already there is a dead window's: taken over.
  QLocalServer::removeServer(path);
  if (!server->listen(path)) {
    delete server;
    ::close(lock);
    return false;
  }
  m_server = server;
  m_lock = lock;
  m_notesFile = notesFile;
  connect(server, &QLocalServer::newConnection, this, [this, server] {
    while (QLocalSocket* connection = server->nextPendingConnection()) {
      connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
      if (!peerIsThisUser(static_cast<int>(connection->socketDescriptor()))) {
        connection->abort();
        continue;
      }
      connect(connection, &QLocalSocket::readyRead, this, [this, connection] { answer(connection); });
    }
  });
  return true;
}

void WindowServer::answer(QLocalSocket* connection) {
  if (!connection->canReadLine()) {
    if (connection->bytesAvailable() > kLongestRequest)
      connection->abort();
    return;
  }
  const std::optional<Request> request = decodeRequest(connection->readLine(kLongestRequest));
  if (!request) {
    connection->abort();
    return;
  }
  // The handler may run a dialog's event loop; the connection must outlive it.
  const Reply reply = m_handler(*request);
  connection->write(encode(reply));
  connection->disconnectFromServer();
}

}  // namespace instance
