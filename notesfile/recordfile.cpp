#include "recordfile.h"

#include "filekind.h"
#include "filelock.h"
#include "sysio.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace notesfile {

qint64 recordOffset(int position) {
  return static_cast<qint64>(position - 1) * static_cast<qint64>(layout::kRecordSize);
}

Result<RecordFile> RecordFile::open(const QString& path, Access access, const QString& operation) {
  if (path.isEmpty())
    return Error{operation, QStringLiteral("\"\""), QStringLiteral("no file name was given")};
  const QByteArray native = QFile::encodeName(path);
  // Opening a named pipe would wait for a writer without end; O_NONBLOCK
  // lets it open at once so that it can be refused below, and changes
  // nothing for a regular file.
  constexpr int kFlags = O_NONBLOCK;
  int fd = -1;
  if (access == Access::ReadExisting) {
    fd = sysio::open(native.constData(), O_RDONLY | kFlags);
  } else if (access == Access::Read) {
    fd = sysio::open(native.constData(), O_RDONLY | kFlags);
    if (fd < 0 && errno == ENOENT)
      fd = sysio::open(native.constData(), O_RDWR | O_CREAT | kFlags, 0666);
  } else {
    fd = sysio::open(native.constData(), O_RDWR | O_CREAT | kFlags, 0666);
  }
  if (fd < 0)
    return Error{operation, path, systemReason(errno)};
  RecordFile file(fd, path, operation);
  if (sysio::fstat(fd, &file.m_info) != 0)
    return file.systemError();
  // A folder, a pipe or a device opens like a file, but is no notes file:
  // /dev/zero would read as an empty one, and take adds without keeping them.
  if (const QString reason = durable::notRegularReason(file.m_info); !reason.isEmpty())
    return file.error(reason);
  return file;
}

Result<RecordFile> RecordFile::openForChange(const QString& path, Access access, const QString& operation) {
  const auto deadline = std::chrono::steady_clock::now() + durable::lockWait();
  const QByteArray native = QFile::encodeName(path);
  for (;;) {
    auto opened = open(path, access, operation);
    if (!opened)
      return opened;
    RecordFile& file = opened.value();
    if (const int error = durable::lockExclusive(file.m_fd, deadline); error == EWOULDBLOCK)
      return file.busy();
    else if (error != 0)
      return file.error(systemReason(error));
    // A rewrite by another program renames a new file over the path while it
    // holds the lock on the old one, which we then get: the lock must be on
    // the file the path names now.
    struct ::stat named {};
    const bool gone = sysio::stat(native.constData(), &named) != 0;
    if (gone && errno != ENOENT)
      return file.systemError();
    if (sysio::fstat(file.m_fd, &file.m_info) != 0)
      return file.systemError();
    if (!gone && named.st_dev == file.m_info.st_dev && named.st_ino == file.m_info.st_ino)
      return opened;
    if (std::chrono::steady_clock::now() >= deadline)
      return file.busy();
  }
}

Error RecordFile::busy() const {
  return Error{m_operation, m_path,
               QStringLiteral("the notes file is busy: another window or program is changing it, so nothing was "
                              "changed. Try again in a moment"),
               Error::Kind::Busy};
}

RecordFile::RecordFile(int fd, QString path, QString operation)
    : m_fd(fd), m_path(std::move(path)), m_operation(std::move(operation)) {}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_info(other.m_info),
      m_path(std::move(other.m_path)),
      m_operation(std::move(other.m_operation)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0)
      sysio::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_info = other.m_info;
    m_path = std::move(other.m_path);
    m_operation = std::move(other.m_operation);
  }
  return *this;
}

RecordFile::~RecordFile() {
  if (m_fd >= 0)
    sysio::close(m_fd);
}

Error RecordFile::error(const QString& reason) const { return Error{m_operation, m_path, reason}; }

Error RecordFile::systemError() const { return error(systemReason(errno)); }

Result<qint64> RecordFile::readAt(qint64 offset, char* buffer, qint64 size) const {
  qint64 done = 0;
  while (done < size) {
    const ssize_t got = sysio::pread(m_fd, buffer + done, static_cast<size_t>(size - done), offset + done);
    if (got < 0)
      return systemError();
    if (got == 0)
      break;
    done += got;
  }
  return done;
}

Status RecordFile::writeAt(qint64 offset, const char* bytes, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t put = sysio::pwrite(m_fd, bytes + done, static_cast<size_t>(size - done), offset + done);
    if (put < 0)
      return systemError();
    if (put == 0)
      return error(systemReason(ENOSPC));
    done += put;
  }
  return {};
}

Status RecordFile::truncate(qint64 size) {
  if (sysio::ftruncate(m_fd, size) != 0)
    return systemError();
  return {};
}

Status RecordFile::syncData() {
  if (sysio::fdatasync(m_fd) != 0)
    return systemError();
  return {};
}

Status RecordFile::close() {
  const int fd = std::exchange(m_fd, -1);
  if (fd >= 0 && sysio::close(fd) != 0)
    return systemError();
  return {};
}

Status writenote(RecordFile& file, int position, const noterec& rec) {
  char bytes[layout::kRecordSize];
  encodeRecord(rec, bytes);
  return file.writeAt(recordOffset(position), bytes, sizeof bytes);
}

}  // namespace notesfile
