#include "replacementfile.h"

#include "sysio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

namespace durable {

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
  QByteArray pattern = QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName() +
                                         QLatin1String(".saving-XXXXXX"));
  const int fd = sysio::makeScratch(pattern.data());
  if (fd < 0)
    return Error{operation, target, systemReason(errno)};
  ReplacementFile file(fd, QFile::decodeName(pattern), resolved, target, operation);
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
  if (sysio::close(std::exchange(m_fd, -1)) != 0)
    return failure(errno);
  const QByteArray scratch = QFile::encodeName(m_scratch);
  if (sysio::rename(scratch.constData(), QFile::encodeName(m_target).constData()) != 0)
    return failure(errno);
  m_scratch.clear();  // it is the target now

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

}  // namespace durable
