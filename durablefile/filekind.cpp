/*
 * Words the file type found in the mode bits of a stat the caller has already made; whether a link
 * was followed depends on that call.
 */
#include "filekind.h"

#include "error.h"

#include <cerrno>

namespace durable {

QString notRegularReason(const struct ::stat& info) {
  const mode_t mode = info.st_mode;
  if (S_ISREG(mode))
    return {};
  if (S_ISDIR(mode))
    return systemReason(EISDIR);
  if (S_ISFIFO(mode))
    return QStringLiteral("it is a named pipe, not a regular file");
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return QStringLiteral("it is a device, not a regular file");
  if (S_ISSOCK(mode))
    return QStringLiteral("it is a socket, not a regular file");
  return QStringLiteral("it is not a regular file");
}

}  // namespace durable
