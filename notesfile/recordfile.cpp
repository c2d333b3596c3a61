#include "recordfile.h"

#include "sysio.h"

#include <QFile>

#include <cerrno>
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
  int fd = -1;
  if (access == Access::Read) {
    fd = sysio::open(native.constData(), O_RDONLY);
    if (fd < 0 && errno == ENOENT)
      fd = sysio::open(native.constData(), O_RDWR | O_CREAT, 0666);
  } else {
    fd = sysio::open(native.constData(), O_RDWR | O_CREAT, 0666);
  }
  if (fd < 0)
    return Error{operation, path, systemReason(errno)};
  RecordFile file(fd, path, operation);
  if (sysio::fstat(fd, &file.m_info) != 0)
    return file.systemError();
  // A folder opens for reading like a file; it is no notes file.
  if (S_ISDIR(file.m_info.st_mode))
    return file.error(systemReason(EISDIR));
  return file;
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
