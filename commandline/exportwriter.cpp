/*
 * Puts files into one folder so that each appears under its name only once its content is
 * complete. open makes the folder and keeps a descriptor to it, write fills a scratch file and
 * renames it, and finish uses the descriptor to flush the whole file system. write does no
 * flushing of its own, so finish has to follow the last write if the files are to be on disk. The
 * descriptor belongs to one object at a time and is closed by its destructor.
 */
#include "exportwriter.h"

#include "sysio.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace commandline {
namespace {

namespace sysio = durable::sysio;

const QString kOperation = QStringLiteral("export the note to");
const QString kFlushOperation = QStringLiteral("flush the exported notes in");

}  // namespace

durable::Result<ExportWriter> ExportWriter::open(const QString& folder) {
  const QString absolute = QDir(folder).absolutePath();
  if (!QDir().mkpath(absolute)) {
    // mkpath tells only that it failed. A look at the path separates the case worth naming,
    // something other than a folder already standing there, from the rest.
    struct ::stat info {};
    const bool exists = ::stat(QFile::encodeName(absolute).constData(), &info) == 0;
    return durable::Error{kOperation, absolute,
                          exists && !S_ISDIR(info.st_mode) ? durable::systemReason(ENOTDIR)
                                                           : QStringLiteral("the folder could not be made")};
  }
  const int fd = sysio::open(QFile::encodeName(absolute).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return durable::Error{kOperation, absolute, durable::systemReason(errno)};
  return ExportWriter(fd, absolute);
}

// The moved-from writer is left with -1, so its destructor does not close the descriptor the new
// one now holds.
ExportWriter::ExportWriter(ExportWriter&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_folder(std::move(other.m_folder)) {}

ExportWriter::~ExportWriter() {
  if (m_fd >= 0)
    (void)sysio::close(m_fd);
}

durable::Status ExportWriter::write(const QString& name, const QByteArray& bytes,
                                    const std::optional<QDateTime>& modified) {
  const QString target = m_folder + QLatin1Char('/') + name;
  // In the same folder as the target, since a rename works only within one file system. The bytes
  // are handed over writable, and the later unlink and rename use the name they hold afterwards.
  QByteArray scratch = QFile::encodeName(m_folder + QStringLiteral("/.") + name + QStringLiteral(".saving-XXXXXX"));
  const int fd = sysio::makeScratch(scratch.data());
  if (fd < 0)
    return durable::Error{kOperation, target, durable::systemReason(errno)};
  // Takes the error as a value: errno is read at the call, before close and unlink can overwrite
  // it.
  const auto failure = [&](int error) {
    (void)sysio::close(fd);
    (void)sysio::unlink(scratch.constData());
    return durable::Error{kOperation, target, durable::systemReason(error)};
  };
  qint64 done = 0;
  while (done < bytes.size()) {
    const ssize_t put = sysio::pwrite(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), done);
    // Nothing written while bytes remain would repeat this loop forever, so it counts as an
    // input/output error.
    if (put <= 0)
      return failure(put < 0 ? errno : EIO);
    done += put;
  }
  // Set after the last write, which would otherwise move the time to now again. UTIME_OMIT leaves
  // the access time alone.
  if (modified) {
    const qint64 seconds = modified->toSecsSinceEpoch();
    const struct ::timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    if (::futimens(fd, times) != 0)
      return failure(errno);
  }
  // A close may be the first to report a failed write, so it is checked before the rename. failure
  // is not used from here on, as it would close the descriptor a second time.
  if (sysio::close(fd) != 0) {
    const int error = errno;
    (void)sysio::unlink(scratch.constData());
    return durable::Error{kOperation, target, durable::systemReason(error)};
  }
  if (sysio::rename(scratch.constData(), QFile::encodeName(target).constData()) != 0) {
    const int error = errno;
    (void)sysio::unlink(scratch.constData());
    return durable::Error{kOperation, target, durable::systemReason(error)};
  }
  return {};
}

durable::Status ExportWriter::finish() {
  // The contents go first, then the folder's own entries. If the first call fails the second is
  // not made, so errno belongs to the call that failed.
  if (sysio::syncFileSystem(m_fd) != 0 || sysio::fsyncDir(m_fd) != 0)
    return durable::Status::doneWithWarning(durable::Error{kFlushOperation, m_folder, durable::systemReason(errno)});
  return {};
}

}  // namespace commandline
