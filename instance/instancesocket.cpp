#include "instancesocket.h"

#include "userfolders.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

namespace instance {
namespace {

// 128 bits of the key's 256 are plenty to tell files apart, and keep the
// path well within a socket address's 108 bytes.
constexpr qsizetype kKeyDigits = 32;

// $XDG_RUNTIME_DIR where it is an absolute folder of this user's that only
// the user may enter, as the XDG rules want it, and leaves room for the name.
QString runtimeFolder() {
  const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
    return QString();
  struct ::stat info {};
  if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
    return QString();
  constexpr qsizetype kNameRoom = 64;
  if (QFile::encodeName(folder).size() + kNameRoom >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path)))
    return QString();
  return folder;
}

}  // namespace

QString socketPath(const QString& notesFile) {
  QString folder = runtimeFolder();
  if (folder.isEmpty())
    folder = QDir::tempPath();
  return QStringLiteral("%1/jotterly-%2-%3")
      .arg(folder)
      .arg(::getuid())
      .arg(durable::notesFileKey(notesFile).left(kKeyDigits));
}

QString lockPath(const QString& notesFile) { return socketPath(notesFile) + QStringLiteral(".lock"); }

bool nameIsHeld(const QString& notesFile) {
  const int fd = ::open(QFile::encodeName(lockPath(notesFile)).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // lets go of the lock, where it got it
  return held;
}

bool peerIsThisUser(int socketDescriptor) {
  struct ::ucred peer {};
  socklen_t size = sizeof peer;
  return ::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::getuid();
}

}  // namespace instance
