/*
 * Makes the notes files the timings run on, sets how they sit in the page cache, and reads them
 * back in plain ways to compare against. Each function takes a path and opens its own descriptor,
 * so the page cache is the main state carried from one call to the next. That makes order matter:
 * notesCachedAs or evict has to come just before the timed read, since a read brings pages back
 * in.
 */
#include "notesfiles.h"

#include "measurement.h"
#include "noterec.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

using notesfile::layout::kRecordSize;

// 256 pages of 4096 bytes: aligned_alloc wants a size that is a multiple of the alignment.
constexpr std::size_t kBlock = 1 << 20;  // the baselines' block size

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

}  // namespace

Block::Block() : m_data(static_cast<char*>(std::aligned_alloc(4096, kBlock))) {
  if (!m_data)
    fail(QStringLiteral("out of memory"));
  // Touches each page now, so that no pread into the block meets a first-use page fault.
  std::memset(m_data, 0, kBlock);
}

Block::~Block() { std::free(m_data); }

std::size_t Block::size() const { return kBlock; }

void makeNotesFile(const QString& path, int count, int perWrite) {
  const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    fail(QStringLiteral("could not make ") + path);
  std::vector<char> block(std::size_t(perWrite) * kRecordSize);
  off_t offset = 0;
  for (int first = 1; first <= count; first += perWrite) {
    // The last batch may be short: count 10 with perWrite 4 writes 4, 4 and 2 records.
    const int n = std::min(perWrite, count - first + 1);
    for (int i = 0; i < n; ++i) {
      const int num = first + i;
      // The number must fit a qint16, so count may not exceed 32767. Text runs from 1 to 40 lines:
      // note 39 gets 40, note 40 gets 1.
      const notesfile::noterec rec{static_cast<qint16>(num), QStringLiteral("05/06/22"),
                                   QStringLiteral("Line %1 of a note.\r\n").arg(num).repeated(1 + num % 40),
                                   notesfile::pieceTitle(1, QStringLiteral("Note number %1").arg(num))};
      notesfile::encodeRecord(rec, block.data() + std::size_t(i) * kRecordSize);
    }
    const std::size_t bytes = std::size_t(n) * kRecordSize;
    if (::pwrite(fd, block.data(), bytes, offset) != static_cast<ssize_t>(bytes))
      fail(QStringLiteral("could not write ") + path);
    offset += static_cast<off_t>(bytes);
  }
  if (::fdatasync(fd) != 0 || ::close(fd) != 0)
    fail(QStringLiteral("could not flush ") + path);
}

void evict(const QString& path) {
  const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
  // Flushed first because POSIX_FADV_DONTNEED leaves dirty pages cached; offset and length 0 mean
  // the whole file.
  if (fd < 0 || ::fdatasync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
    fail(QStringLiteral("could not drop the cached pages of ") + path);
  ::close(fd);
}

void asReadFromDisk(const QString& path) {
  evict(path);
  readEveryRecord(path);
}

QString notesCachedAs(Cached state, const QString& notes, const QString& written) {
  if (state == Cached::Written) {
    makeNotesFile(written, notesfile::layout::kMaxNotes, 1);
    return written;
  }
  if (state == Cached::Read)
    asReadFromDisk(notes);
  return notes;
}

void readEveryRecord(const QString& path) {
  const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    fail(QStringLiteral("could not open ") + path);
  const Block buffer;
  off_t offset = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (got < 0)
      fail(QStringLiteral("could not read ") + path);
    if (got == 0)
      break;
    // Advances by what was read, so a short read loses nothing.
    offset += got;
  }
  ::close(fd);
}

void readRecordByRecord(const QString& path) {
  const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    fail(QStringLiteral("could not open ") + path);
  const Block buffer;
  // Steps a whole record even after a partial one: in 10100 bytes the reads give 10052, 48, then
  // 0.
  for (off_t offset = 0;; offset += static_cast<off_t>(kRecordSize)) {
    const ssize_t got = ::pread(fd, buffer.data(), kRecordSize, offset);
    if (got < 0)
      fail(QStringLiteral("could not read ") + path);
    if (got == 0)
      break;
  }
  ::close(fd);
}

void scanThroughMapping(const QString& path, std::vector<Key>& keys) {
  const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
  struct ::stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0)
    fail(QStringLiteral("could not open ") + path);
  const std::size_t size = static_cast<std::size_t>(info.st_size);
  // An empty file ends in fail, as mmap refuses length 0.
  const auto* mapped = static_cast<const char*>(::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0));
  if (mapped == MAP_FAILED)
    fail(QStringLiteral("could not map ") + path);
  keys.clear();
  keys.reserve(size / kRecordSize);
  // A partial record at the end is left out, which also keeps reads inside the mapping.
  for (std::size_t offset = 0; offset + kRecordSize <= size; offset += kRecordSize) {
    if (notesfile::recordNum(mapped + offset) > 0)
      keys.push_back(notesfile::listedKey(mapped + offset));
  }
  ::munmap(const_cast<char*>(mapped), size);
  ::close(fd);
}

}  // namespace bench
