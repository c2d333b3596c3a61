/*
 * Opens the notes file, checks it and reads from it through one descriptor, so the file that was
 * checked is the one read, even if the name is given to another meanwhile. The reader owns that
 * descriptor, and a move hands it over. Failures come back as errors naming the path.
 */
#include "notesreader.h"

#include "recordlayout.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace finder {
namespace {

using notesfile::layout::kRecordSize;

const QString kOperation = QStringLiteral("search the notes of");

constexpr std::size_t kPage = 4096;

}  // namespace

durable::Result<NotesReader> NotesReader::open(const QString& path) {
  if (path.isEmpty())
    return durable::Error{kOperation, QStringLiteral("\"\""), QStringLiteral("no file name was given")};
  int fd = -1;
  do {
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return durable::Error{kOperation, path, durable::systemReason(errno)};
  struct ::stat info {};
  if (::fstat(fd, &info) != 0) {
    // close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    return durable::Error{kOperation, path, durable::systemReason(error)};
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    const QString reason = S_ISDIR(info.st_mode) ? durable::systemReason(EISDIR)
                                                 : QStringLiteral("it is not a regular file");
    return durable::Error{kOperation, path, reason};
  }
  const auto size = static_cast<qint64>(info.st_size);
  const auto record = static_cast<qint64>(kRecordSize);
  // Rounds up: with records of 10052 bytes, 20104 bytes give 2 records and 20105 give 3; an empty
  // file gives 0.
  return NotesReader(fd, path, static_cast<int>((size + record - 1) / record));
}

NotesReader::NotesReader(int fd, QString path, int records) : m_fd(fd), m_path(std::move(path)), m_records(records) {}

// The -1 left behind keeps the other's destructor from closing the descriptor now held here.
NotesReader::NotesReader(NotesReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_records(other.m_records) {}

NotesReader& NotesReader::operator=(NotesReader&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_path = std::move(other.m_path);
    m_records = other.m_records;
  }
  return *this;
}

NotesReader::~NotesReader() {
  // Nothing was written, so a failing close loses nothing.
  if (m_fd >= 0)
    ::close(m_fd);
}

durable::Error NotesReader::error(const QString& reason) const { return durable::Error{kOperation, m_path, reason}; }

durable::Status NotesReader::readAt(qint64 offset, char* buffer, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    // pread takes its offset as an argument and leaves the descriptor's own position alone, so
    // threads can share it. It may return less than asked for, hence the loop.
    const ssize_t got = ::pread(m_fd, buffer + done, size - done, offset + static_cast<qint64>(done));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return error(durable::systemReason(errno));
    }
    if (got == 0)
      break;
    done += static_cast<std::size_t>(got);
  }
  // Clears what an earlier read left in a reused buffer, so old bytes are not taken for the
  // file's.
  std::memset(buffer + done, 0, size - done);
  return {};
}

RecordBuffer::RecordBuffer(int records) {
  // aligned_alloc wants a multiple of the alignment: one record of 10052 bytes takes 12288.
  const std::size_t bytes = (static_cast<std::size_t>(records) * kRecordSize + kPage - 1) / kPage * kPage;
  m_data = static_cast<char*>(std::aligned_alloc(kPage, bytes));
  // When the allocation fails, data() is null and records() stays 0; test data() before reading
  // into it.
  if (m_data)
    m_records = records;
}

RecordBuffer::~RecordBuffer() { std::free(m_data); }

}  // namespace finder
