#pragma once

#include <QtGlobal>

#include <optional>

namespace notesfile {

// Where a file's data goes on from offset: the run [start, end) up to the
// next hole, or start at size when only holes are left (SEEK_DATA,
// SEEK_HOLE). Holes read as zero bytes, and a record of zero bytes holds no
// note, so whatever scans the file skips them. A file system that cannot
// tell holes gives the whole rest of the file as data. nullopt with errno set
// on failure.
struct DataRun {
  qint64 start;
  qint64 end;
};
std::optional<DataRun> dataFrom(int fd, qint64 offset, qint64 size);

}  // namespace notesfile
