#include "replacementfile.h"

#include "filelock.h"
#include "sysio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace durable {
namespace {

constexpr char kScratchInfix[] = ".saving-";
constexpr std::size_t kRandomPart = 6;  // the XXXXXX that makeScratch fills in

QString scratchPrefix(const QFileInfo& target) { return QLatin1String(".") + target.fileName() + QLatin1String(kScratchInfix); }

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

// Removes the scratch file at path if nobody holds it locked.
void removeIfAbandoned(const QByteArray& path) {
  // O_NOFOLLOW: a link of that name is not ours to follow.
  const int fd = sysio::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0)
    return;
  struct ::stat held {};
  struct ::stat named {};
  // Only while we hold its lock is it sure that no change is writing it; and
  // the name must still be that file, not one made since under it.
  if (sysio::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && tryLockExclusive(fd) == 0 &&
      sysio::stat(path.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
    sysio::unlink(path.constData());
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
  const QFileInfo info(resolved);
  QByteArray pattern = QFile::encodeName(info.absolutePath() + QLatin1Char('/') + scratchPrefix(info) +
                                         QString(kRandomPart, QLatin1Char('X')));
  const int fd = sysio::makeScratch(pattern.data());
  if (fd < 0)
    return Error{operation, target, systemReason(errno)};
  ReplacementFile file(fd, QFile::decodeName(pattern), resolved, target, operation);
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

ReplacementFile::ReplacementFile(int fd, QString scratch, QString target, QString shownPath,
                                 QString operation)
    : m_fd(fd),
      m_scratch(std::move(scratch)),
      m_target(std::move(target)),
      m_shownPath(std::move(shownPath)),
      m_operation(std::move(operation)) {}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_written(other.m_written),
      m_scratch(std::exchange(other.m_scratch, QString())),
      m_target(std::move(other.m_target)),
      m_shownPath(std::move(other.m_shownPath)),
      m_operation(std::move(other.m_operation)) {}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  if (m_fd >= 0)
    sysio::close(std::exchange(m_fd, -1));
  if (!m_scratch.isEmpty())
    sysio::unlink(QFile::encodeName(std::exchange(m_scratch, QString())).constData());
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

Status ReplacementFile::commit() {
  if (sysio::fdatasync(m_fd) != 0)
    return failure(errno);
  const QByteArray scratch = QFile::encodeName(m_scratch);
  if (sysio::rename(scratch.constData(), QFile::encodeName(m_target).constData()) != 0)
    return failure(errno);
  m_scratch.clear();  // it is the target now
  // Closed only now, which lets go of its lock: until the rename it was a
  // scratch file being written. The contents are on disk already.
  if (sysio::close(std::exchange(m_fd, -1)) != 0)
    return Status::doneWithWarning(unconfirmed(errno));

  const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
  const int dirFd = sysio::open(folder.constData(), O_RDONLY | O_DIRECTORY);
  if (dirFd < 0)
    return Status::doneWithWarning(unconfirmed(errno));
  const int synced = sysio::fsyncDir(dirFd);
  const int syncError = errno;
  sysio::close(dirFd);
  if (synced != 0)
    return Status::doneWithWarning(unconfirmed(syncError));
  return {};
}

Status ReplacementFile::commitWithoutFlush() {
  const QByteArray scratch = QFile::encodeName(m_scratch);
  if (sysio::rename(scratch.constData(), QFile::encodeName(m_target).constData()) != 0)
    return failure(errno);
  m_scratch.clear();
  // Nothing was promised to be on disk, so a failing close loses nothing.
  sysio::close(std::exchange(m_fd, -1));
  return {};
}

void ReplacementFile::removeAbandoned(const QString& target) { removeAbandoned(target, QByteArray()); }

void ReplacementFile::removeAbandonedBeside() const {
  removeAbandoned(m_target, QFile::encodeName(QFileInfo(m_scratch).fileName()));
}

void ReplacementFile::removeAbandoned(const QString& target, const QByteArray& ownName) {
  const QFileInfo info(resolvedTarget(target));
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  const QByteArray prefix = QFile::encodeName(scratchPrefix(info));
  // Reading the folder changes nothing, so it needs no fault hook.
  DIR* dir = ::opendir(folder.constData());
  if (!dir)
    return;
  QList<QByteArray> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (isScratchName(entry->d_name, prefix) && ownName != entry->d_name)
      found.append(folder + '/' + entry->d_name);
  }
  ::closedir(dir);
  for (const QByteArray& path : found)
    removeIfAbandoned(path);
}

}  // namespace durable
