/*
 * Sends one encoded request over a Unix socket and reads one line back as the reply. Sending and
 * receiving share a single deadline, so slow progress in one leaves less time for the other.
 * Failures to connect, send or receive in time all give nullopt, and the caller can't tell them
 * apart.
 */
#include "askwindow.h"

#include "instancesocket.h"

#include <QFile>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace instance {
namespace {

using Clock = std::chrono::steady_clock;

// Closes the descriptor on every return path; copying is deleted so that it is closed only once.
class Descriptor {
 public:
  explicit Descriptor(int fd) : m_fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (m_fd >= 0)
      ::close(m_fd);
  }
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// Waits until fd is ready for events or the deadline has passed.
bool ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // Worked out anew each round, so interruptions don't extend the wait. Less than a millisecond
    // rounds down to 0 and counts as expired; a negative value would make poll wait forever.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0)
      return false;
    struct ::pollfd watched {fd, events, 0};
    const int got = ::poll(&watched, 1, static_cast<int>(left));
    if (got < 0 && errno == EINTR)
      continue;
    return got > 0;
  }
}

}  // namespace

std::optional<Reply> askWindow(const Request& request, std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  const QByteArray path = QFile::encodeName(socketPath(request.notesFile));
  struct ::sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // The path must leave room for its closing zero byte, already there from the empty initializer.
  if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
    return std::nullopt;
  std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));

  const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0)
    return std::nullopt;
  int connected;
  do {
    connected = ::connect(socket.get(), reinterpret_cast<const struct ::sockaddr*>(&address), sizeof address);
  } while (connected != 0 && errno == EINTR);
  // No socket, or one that nobody listens on any more.
  if (connected != 0 || !peerIsThisUser(socket.get()))
    return std::nullopt;

  const QByteArray sent = encode(request);
  for (qsizetype done = 0; done < sent.size();) {
    if (!ready(socket.get(), POLLOUT, deadline))
      return std::nullopt;
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
    // process.
    const ssize_t put = ::send(socket.get(), sent.constData() + done, static_cast<size_t>(sent.size() - done), MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR)
      continue;
    if (put <= 0)
      return std::nullopt;
    done += put;
  }
  QByteArray received;
  while (!received.contains('\n')) {
    if (!ready(socket.get(), POLLIN, deadline))
      return std::nullopt;
    char block[4096];
    const ssize_t got = ::recv(socket.get(), block, sizeof block, 0);
    if (got < 0 && errno == EINTR)
      continue;
    // Zero means the peer closed before finishing its line.
    if (got <= 0)
      return std::nullopt;
    received.append(block, got);
  }
  return decodeReply(received.left(received.indexOf('\n')));
}

}  // namespace instance
