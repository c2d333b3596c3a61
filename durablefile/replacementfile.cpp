#include "replacementfile.h"

#include "filelock.h"
#include "sysio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <dirent.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace durable {
namespace {

constexpr char kScratchInfix[] = ".saving-";
constexpr std::size_t kRandomPart = 6;  // the XXXXXX that makeScratch fills in

// The scratch file's name up to its random part.
QByteArray scratchPrefix(const FileName& target, std::size_t nameMax) {
  return hiddenNameBeside(target.name, kScratchInfix, kRandomPart, nameMax);
}

// Whether name is prefix followed by exactly a random part as makeScratch
// makes it: letters and digits.
bool isScratchName(const char* name, const QByteArray& prefix) {
  const std::size_t length = std::strlen(name);
  if (length != static_cast<std::size_t>(prefix.size()) + kRandomPart ||
      std::memcmp(name, prefix.constData(), static_cast<std::size_t>(prefix.size())) != 0)
    return false;
  for (std::size_t i = static_cast<std::size_t>(prefix.size()); i < length; ++i) {
    const char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      return false;
  }
  return true;
}

// Removes the scratch file called name in folder if nobody holds it locked.
void removeIfAbandoned(int folder, const QByteArray& name) {
  // O_NOFOLLOW: a link of that name is not ours to follow.
  const int fd = sysio::openAt(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0)
    return;
  struct ::stat held {};
  struct ::stat named {};
  // Only while we hold its lock is it sure that no change is writing it; and
  // the name must still be that file, not one made since under it.
  if (sysio::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && tryLockExclusive(fd) == 0 &&
      sysio::statAt(folder, name.constData(), &named) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino)
    sysio::unlinkAt(folder, name.constData());
  sysio::close(fd);
}

}  // namespace

QString resolvedTarget(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  if (!canonical.isEmpty())
    return canonical;
  return info.absoluteFilePath();
}

Result<ReplacementFile> ReplacementFile::create(const QString& target, const QString& operation,
                                                const std::optional<Identity>& keep) {
  const QString resolved = resolvedTarget(target);
  const FileName where = FileName::of(resolved);
  OpenFolder folder(where.folder);
  if (!folder.ok())
    return Error{operation, target, systemReason(folder.error())};
  QByteArray name = scratchPrefix(where, folder.nameMax()) + QByteArray(kRandomPart, 'X');
  const int fd = sysio::makeScratchAt(folder.fd(), name.data());
  if (fd < 0)
    return Error{operation, target, systemReason(errno)};
  ReplacementFile file(std::move(folder), fd, std::move(name), resolved, target, operation);
  // Held until the file is renamed into place: it marks the file as being
  // written, so that removeAbandoned() leaves it alone.
  if (const int error = tryLockExclusive(fd); error != 0)
    return file.failure(error);
  if (!keep)
    return file;
  // Keep the file's permissions; its owner too, where we may (as root).
  if (sysio::fchmod(fd, keep->mode & 07777) != 0)
    return file.failure(errno);
  if (sysio::fchown(fd, keep->owner, keep->group) != 0 && errno != EPERM)
    return file.failure(errno);
  return file;
}

ReplacementFile::ReplacementFile(OpenFolder folder, int fd, QByteArray scratch, QString target, QString shownPath,
                                 QString operation)
    : m_folder(std::move(folder)),
      m_fd(fd),
      m_scratch(std::move(scratch)),
      m_target(std::move(target)),
      m_shownPath(std::move(shownPath)),
      m_operation(std::move(operation)) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : m_folder(std::move(other.m_folder)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_written(other.m_written),
      m_scratch(std::exchange(other.m_scratch, QByteArray())),
      m_target(std::move(other.m_target)),
      m_shownPath(std::move(other.m_shownPath)),
      m_operation(std::move(other.m_operation)) {}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  if (m_fd >= 0)
    sysio::close(std::exchange(m_fd, -1));
  if (!m_scratch.isEmpty())
    sysio::unlinkAt(m_folder.fd(), std::exchange(m_scratch, QByteArray()).constData());
}

Error ReplacementFile::failure(int error) const { return Error{m_operation, m_shownPath, systemReason(error)}; }

Error ReplacementFile::unconfirmed(int error) const {
  return Error{QStringLiteral("confirm that the change is safely on disk for"), m_shownPath, systemReason(error)};
}

Status ReplacementFile::append(const char* bytes, qint64 size) {
  qint64 done = 0;
  while (done < size) {
    const ssize_t put = sysio::pwrite(m_fd, bytes + done, static_cast<size_t>(size - done), m_written);
    if (put < 0)
      return failure(errno);
    if (put == 0)
      return failure(ENOSPC);
    done += put;
    m_written += put;
  }
  return {};
}

// Bytes skipped at the end are a hole that only the length can make.
Status ReplacementFile::completeLength() {
  struct ::stat written {};
  if (sysio::fstat(m_fd, &written) != 0)
    return failure(errno);
  if (written.st_size < m_written && sysio::ftruncate(m_fd, m_written) != 0)
    return failure(errno);
  return {};
}

Status ReplacementFile::renameIntoPlace() {
  const QByteArray target = FileName::of(m_target).name;
  if (sysio::renameAt(m_folder.fd(), m_scratch.constData(), target.constData()) != 0)
    return failure(errno);
  m_scratch.clear();  // it is the target now
  return {};
}

Status ReplacementFile::commit() {
  if (Status completed = completeLength(); !completed.ok())
    return completed;
  if (sysio::fdatasync(m_fd) != 0)
    return failure(errno);
  if (Status renamed = renameIntoPlace(); !renamed.ok())
    return renamed;
  // Closed only now, which lets go of its lock: until the rename it was a
  // scratch file being written. The contents are on disk already.
  if (sysio::close(std::exchange(m_fd, -1)) != 0)
    return Status::doneWithWarning(unconfirmed(errno));
  if (const int error = m_folder.sync(); error != 0)
    return Status::doneWithWarning(unconfirmed(error));
  return {};
}

Status ReplacementFile::commitWithoutFlush() {
  if (Status completed = completeLength(); !completed.ok())
    return completed;
  if (Status renamed = renameIntoPlace(); !renamed.ok())
    return renamed;
  // Nothing was promised to be on disk, so a failing close loses nothing.
  (void)sysio::close(std::exchange(m_fd, -1));
  return {};
}

void ReplacementFile::removeAbandoned(const QString& target) { removeAbandoned(target, QByteArray()); }

void ReplacementFile::removeAbandonedBeside() const { removeAbandoned(m_target, m_scratch); }

void ReplacementFile::removeAbandoned(const QString& target, const QByteArray& ownName) {
  const FileName where = FileName::of(resolvedTarget(target));
  // Reading the folder changes nothing, so it needs no fault hook; only the
  // removals go through it. closedir closes the descriptor.
  const int listed = ::open(QFile::encodeName(where.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (!dir) {
    if (listed >= 0)
      ::close(listed);
    return;
  }
  const long nameMax = ::fpathconf(listed, _PC_NAME_MAX);
  const QByteArray prefix = scratchPrefix(where, nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX);
  QList<QByteArray> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (isScratchName(entry->d_name, prefix) && ownName != entry->d_name)
      found.append(entry->d_name);
  }
  if (found.isEmpty()) {
    ::closedir(dir);
    return;
  }
  for (const QByteArray& name : found)
    removeIfAbandoned(::dirfd(dir), name);
  ::closedir(dir);
}

}  // namespace durable
