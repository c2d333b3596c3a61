/*
 * Finds the next run of data with SEEK_DATA, then its end with SEEK_HOLE, both limited to the
 * caller's size.
 */
#include "datarun.h"

#include "sysio.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace notesfile {

std::optional<DataRun> dataFrom(int fd, qint64 offset, qint64 size) {
  namespace sysio = durable::sysio;
  if (offset >= size)
    return DataRun{size, size};
  const off_t start = sysio::seek(fd, static_cast<off_t>(offset), SEEK_DATA);
  if (start < 0) {
    // ENXIO means no data follows offset, which is an empty run at size and not a failure.
    if (errno == ENXIO)
      return DataRun{size, size};
    if (errno == EINVAL || errno == EOPNOTSUPP)
      return DataRun{offset, size};
    return std::nullopt;
  }
  const off_t end = sysio::seek(fd, start, SEEK_HOLE);
  if (end < 0)
    return std::nullopt;
  return DataRun{std::min<qint64>(start, size), std::min<qint64>(end, size)};
}

}  // namespace notesfile
