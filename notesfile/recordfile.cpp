/*
 * Opens a notes file by path, locks it, and reads and writes it at byte offsets through one
 * descriptor that closes with its object. Opening for a change or for reading repeats the same
 * steps until they hold together: open, lock, confirm that the path still names the locked file,
 * then deal with a leftover journal. The file's status is read again after locking and after a
 * rollback, so sizes taken from it are those under the lock. Closing the descriptor also gives up
 * the lock.
 */
#include "recordfile.h"

#include "filekind.h"
#include "filelock.h"
#include "replacementfile.h"
#include "rollbackjournal.h"
#include "sysio.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace notesfile {

// Positions are 1-based: position 1 starts at byte 0 and position 3 at 2 * 10052 = 20104. Position
// 0 would give a negative offset, so callers check the position first.
qint64 recordOffset(qint64 position) {
  return static_cast<qint64>(position - 1) * static_cast<qint64>(layout::kRecordSize);
}

// Takes no lock and looks at no journal; openForChange and openForReading add both.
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
  } else if (access == Access::ReadWriteExisting) {
    fd = sysio::open(native.constData(), O_RDWR | kFlags);
  } else if (access == Access::Read) {
    // Read-only comes first so that a file the user may not write can still be read. Only a
    // missing file is created; any other failure is reported below.
    fd = sysio::open(native.constData(), O_RDONLY | kFlags);
    if (fd < 0 && errno == ENOENT)
      fd = sysio::open(native.constData(), O_RDWR | O_CREAT | kFlags, 0666);
  } else {
    fd = sysio::open(native.constData(), O_RDWR | O_CREAT | kFlags, 0666);
  }
  if (fd < 0)
    return Error{operation, path, systemReason(errno)};
  // From here the object owns the descriptor, so each early return closes it.
  RecordFile file(fd, path, operation);
  file.m_writable = access == Access::ReadWriteCreate || access == Access::ReadWriteExisting;
  if (sysio::fstat(fd, &file.m_info) != 0)
    return file.systemError();
  // A folder, a pipe or a device opens like a file, but is no notes file:
  // /dev/zero would read as an empty one, and take adds without keeping them.
  if (const QString reason = durable::notRegularReason(file.m_info); !reason.isEmpty())
    return file.error(reason);
  return file;
}

Result<RecordFile> RecordFile::openForChange(const QString& path, Access access, const QString& operation) {
  return openForChange(path, access, operation, std::chrono::steady_clock::now() + durable::lockWait());
}

// One deadline covers all rounds, so repeated replacements of the file cannot extend the wait. A
// round that fails the name check drops its descriptor, and with it the lock on the old file.
Result<RecordFile> RecordFile::openForChange(const QString& path, Access access, const QString& operation,
                                             std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto opened = open(path, access, operation);
    if (!opened)
      return opened;
    RecordFile& file = opened.value();
    if (const int error = durable::lockExclusive(file.m_fd, deadline); error == EWOULDBLOCK)
      return file.busy(false);
    else if (error != 0)
      return file.error(systemReason(error));
    // A rewrite by another program renames a new file over the path while it
    // holds the lock on the old one, which we then get: the lock must be on
    // the file the path names now.
    auto named = file.stillNamed();
    if (!named)
      return named.error();
    if (named.value()) {
      file.m_target = durable::resolvedTarget(path);
      // Must come before the caller sees the file: a leftover journal would otherwise be taken for
      // part of the new change, and the size could be that of a half-made one.
      if (Status rolled = file.rollBackLeftover(); !rolled.ok())
        return rolled.error();
      return opened;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return file.busy(false);
  }
}

Result<RecordFile> RecordFile::openForReading(const QString& path, const QString& operation, Wait wait) {
  const auto deadline = std::chrono::steady_clock::now() + (wait == Wait::Never ? std::chrono::milliseconds(0)
                                                                                  : durable::lockWait());
  // Set once a torn journal could not be cleared, so that the next round accepts the file instead
  // of trying the rollback again without end.
  bool tornLeftAlone = false;
  for (;;) {
    auto opened = open(path, Access::Read, operation);
    if (!opened)
      return opened;
    RecordFile& file = opened.value();
    const int error = wait == Wait::Never ? durable::tryLockShared(file.m_fd) : durable::lockShared(file.m_fd, deadline);
    if (error == EWOULDBLOCK)
      return file.busy(true);
    if (error != 0)
      return file.error(systemReason(error));
    auto named = file.stillNamed();
    if (!named)
      return named.error();
    if (!named.value()) {
      // With Wait::Never the deadline has already passed, so a file replaced in between gives Busy
      // at once.
      if (std::chrono::steady_clock::now() >= deadline)
        return file.busy(true);
      continue;
    }
    file.m_target = durable::resolvedTarget(path);
    // Under the shared lock no change is under way: a journal beside the
    // file is one that a change which did not finish left behind.
    const auto inspected = durable::RollbackJournal::inspect(file.m_target, path, operation);
    if (!inspected)
      return inspected.error();
    const auto found = inspected.value();
    if (found == durable::RollbackJournal::Found::None ||
        (found == durable::RollbackJournal::Found::Torn && tornLeftAlone))
      return opened;
    (void)file.close();
    if (wait == Wait::Never)
      return Error{operation, path, QStringLiteral("a change that did not finish must be rolled back first"),
                   Error::Kind::Busy};
    // The rollback needs the exclusive lock on a descriptor of its own, which the shared lock held
    // here would block; that is why it was closed first.
    auto rolled = openForChange(path, Access::ReadWriteExisting, operation, deadline);
    if (rolled) {
      (void)rolled.value().close();
      // Another change may have run between the two locks, so the file is opened and inspected
      // afresh.
      continue;
    }
    // A reader that may not write the file: a torn journal left the file as
    // it was, so it can be read as it is; a whole one cannot be undone.
    const Error& refused = rolled.error();
    if (found == durable::RollbackJournal::Found::Torn && refused.kind == Error::Kind::Failure) {
      tornLeftAlone = true;
      continue;
    }
    // Busy keeps its kind, so the caller can tell a wait that ran out from a rollback that failed.
    if (refused.kind != Error::Kind::Failure)
      return refused;
    return Error{operation, path,
                 QStringLiteral("a change that did not finish must be rolled back first, and it could not be: %1")
                     .arg(refused.reason)};
  }
}

// Compares device and inode of the path and the descriptor. A path that is gone gives false, not
// an error, so the callers open again.
Result<bool> RecordFile::stillNamed() {
  struct ::stat named {};
  const bool gone = sysio::stat(QFile::encodeName(m_path).constData(), &named) != 0;
  if (gone && errno != ENOENT)
    return systemError();
  struct ::stat held {};
  if (sysio::fstat(m_fd, &held) != 0)
    return systemError();
  // The status from open() was taken before the wait for the lock, and the file may have grown or
  // shrunk since.
  m_info = held;
  return !gone && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Call with the exclusive lock held and m_target set.
Status RecordFile::rollBackLeftover() {
  const auto found = durable::RollbackJournal::inspect(m_target, m_path, m_operation);
  if (!found)
    return found.error();
  if (found.value() == durable::RollbackJournal::Found::None)
    return {};
  int fd = m_fd;
  int own = -1;
  // This is the case of a file opened with ReadExisting, as the target of a copy is.
  if (!m_writable) {
    // The lock is on this descriptor; the rollback writes through another.
    own = sysio::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NONBLOCK);
    if (own < 0)
      return systemError();
    struct ::stat info {};
    // The path is opened a second time and could by now name another file; the journal must not be
    // applied to that one.
    if (sysio::fstat(own, &info) != 0 || info.st_dev != m_info.st_dev || info.st_ino != m_info.st_ino) {
      sysio::close(own);
      return error(systemReason(EAGAIN));
    }
    fd = own;
  }
  auto rolled = durable::RollbackJournal::rollBackLeftover(m_target, m_path, m_operation, fd);
  if (own >= 0)
    sysio::close(own);
  if (!rolled)
    return rolled.error();
  // A rollback can change the file's length, so the size held is renewed.
  if (sysio::fstat(m_fd, &m_info) != 0)
    return systemError();
  return {};
}

Result<qint64> RecordFile::currentSize() {
  if (sysio::fstat(m_fd, &m_info) != 0)
    return systemError();
  return static_cast<qint64>(m_info.st_size);
}

Error RecordFile::busy(bool reading) const {
  if (reading) {
    return Error{m_operation, m_path,
                 QStringLiteral("the notes file is busy: another window or program is changing it. Try again in a "
                                "moment"),
                 Error::Kind::Busy};
  }
  return Error{m_operation, m_path,
               QStringLiteral("the notes file is busy: another window or program is changing it, so nothing was "
                              "changed. Try again in a moment"),
               Error::Kind::Busy};
}

RecordFile::RecordFile(int fd, QString path, QString operation)
    : m_fd(fd), m_path(std::move(path)), m_operation(std::move(operation)) {}

// The source is left with -1, so only one object closes the descriptor.
RecordFile::RecordFile(RecordFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_writable(other.m_writable),
      m_info(other.m_info),
      m_path(std::move(other.m_path)),
      m_target(std::move(other.m_target)),
      m_operation(std::move(other.m_operation)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0)
      sysio::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_writable = other.m_writable;
    m_info = other.m_info;
    m_path = std::move(other.m_path);
    m_target = std::move(other.m_target);
    m_operation = std::move(other.m_operation);
  }
  return *this;
}

RecordFile::~RecordFile() {
  if (m_fd >= 0)
    sysio::close(m_fd);
}

Error RecordFile::error(const QString& reason) const { return Error{m_operation, m_path, reason}; }

// Reads errno, so it must be called directly after the call that failed.
Error RecordFile::systemError() const { return error(systemReason(errno)); }

// Gives fewer bytes than asked only at the end of the file: 10052 bytes asked at 20104 of a
// 25000-byte file give 4896. The rest of the buffer is left untouched, so a caller that wants
// zeros there fills it beforehand.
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

// Continues after a partial write. On an error, bytes already written stay in the file; undoing
// them is the journal's part.
Status RecordFile::writeAt(qint64 offset, const char* bytes, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t put = sysio::pwrite(m_fd, bytes + done, static_cast<size_t>(size - done), offset + done);
    if (put < 0)
      return systemError();
    // Without this, a write that makes no progress would loop forever.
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
  // Cleared before closing, so the destructor does not close the number again even if this close
  // fails. A second call does nothing and succeeds.
  const int fd = std::exchange(m_fd, -1);
  if (fd >= 0 && sysio::close(fd) != 0)
    return systemError();
  return {};
}

// The position only decides where the bytes go; rec.num is stored as the caller set it.
Status writenote(RecordFile& file, int position, const noterec& rec) {
  char bytes[layout::kRecordSize];
  encodeRecord(rec, bytes);
  return file.writeAt(recordOffset(position), bytes, sizeof bytes);
}

}  // namespace notesfile
