/*
 * Makes folders that are still there after a power cut: makeFolder() climbs by recursion to the
 * nearest folder that exists, then makes the missing ones on the way back down, with flushFolder()
 * syncing the parent after each.
 */
#include "folders.h"

#include "sysio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>

namespace history {

using durable::Error;
using durable::Status;

Status flushFolder(const QString& folder, const QString& operation) {
  const int fd = durable::sysio::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0)
    return Error{operation, folder, durable::systemReason(errno)};
  const bool flushed = durable::sysio::fsyncDir(fd) == 0;
  // Saved before close(), which may set errno itself.
  const int error = errno;
  durable::sysio::close(fd);
  if (!flushed)
    return Error{operation, folder, durable::systemReason(error)};
  return {};
}

Status makeFolder(const QString& folder, const QString& operation) {
  const QString clean = QDir::cleanPath(folder);
  struct ::stat info {};
  if (durable::sysio::stat(QFile::encodeName(clean).constData(), &info) == 0) {
    if (S_ISDIR(info.st_mode))
      return {};
    return Error{operation, clean, durable::systemReason(ENOTDIR)};
  }
  if (errno != ENOENT)
    return Error{operation, clean, durable::systemReason(errno)};
  const QString parent = QFileInfo(clean).path();
  // The root is its own parent, so the climb ends here.
  if (parent == clean)
    return Error{operation, clean, durable::systemReason(ENOENT)};
  if (Status made = makeFolder(parent, operation); !made.ok())
    return made;
  // EEXIST means that something made it since the stat; the parent is flushed all the same.
  if (::mkdir(QFile::encodeName(clean).constData(), 0700) != 0 && errno != EEXIST)
    return Error{operation, clean, durable::systemReason(errno)};
  return flushFolder(parent, operation);
}

}  // namespace history
