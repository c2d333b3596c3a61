/*
 * Measures the free space of a folder's file system and refuses a write that would leave less than
 * a given percentage of it.
 */
#include "room.h"

#include "sysio.h"

#include <QFile>

#include <cerrno>

namespace history {

bool leavesRoom(quint64 total, quint64 available, quint64 bytes, int percent) {
  // Tested first because the subtraction below is unsigned and would wrap to a huge, passing
  // value.
  if (bytes > available)
    return false;
  // In whole bytes times a hundred, which cannot overflow for any disk below
  // 160 exabytes.
  return (available - bytes) * 100 >= total * static_cast<quint64>(percent);
}

durable::Status roomFor(const QString& folder, qint64 bytes, int percent, const QString& operation) {
  struct ::statvfs info {};
  if (durable::sysio::freeSpace(QFile::encodeName(folder).constData(), &info) != 0)
    return durable::Error{operation, folder, durable::systemReason(errno)};
  const quint64 unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  // f_bavail leaves out blocks reserved for root. With total 1000, available 60 and 5 percent, 10
  // bytes pass (5000 >= 5000), 11 don't.
  if (leavesRoom(quint64(info.f_blocks) * unit, quint64(info.f_bavail) * unit, quint64(bytes), percent))
    return {};
  return durable::Error{operation, folder,
                        QStringLiteral("less than %1 % of the disk would be left free").arg(percent)};
}

}  // namespace history
