/*
 * Holds a folder's descriptor for work on names inside it, and forms names for hidden files that
 * fit the folder's limit. nameMax() of the open folder is the limit hiddenNameBeside takes.
 */
#include "besidefile.h"

#include "sysio.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace durable {

OpenFolder::OpenFolder(const QString& path, Use use) {
  // An O_PATH descriptor cannot be flushed, so sync() needs a folder opened with Use::Change.
  m_fd = sysio::open(QFile::encodeName(path).constData(), (use == Use::Look ? O_PATH : O_RDONLY) | O_DIRECTORY);
  if (m_fd < 0)
    m_error = errno;
}

// The source is left with -1, so its destructor closes nothing.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(other.m_error) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0)
      sysio::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
    m_error = other.m_error;
  }
  return *this;
}

OpenFolder::~OpenFolder() {
  if (m_fd >= 0)
    sysio::close(m_fd);
}

std::size_t OpenFolder::nameMax() const {
  // Without an open folder or a reported limit, NAME_MAX stands in.
  const long most = m_fd >= 0 ? ::fpathconf(m_fd, _PC_NAME_MAX) : -1;
  return most > 0 ? static_cast<std::size_t>(most) : NAME_MAX;
}

int OpenFolder::sync() const { return sysio::fsyncDir(m_fd) == 0 ? 0 : errno; }

FileName FileName::of(const QString& path) {
  const QFileInfo info(path);
  return {info.absolutePath(), QFile::encodeName(info.fileName())};
}

QByteArray hiddenNameBeside(const QByteArray& name, QByteArrayView suffix, std::size_t reserve, std::size_t nameMax) {
  QByteArray whole = '.' + name + suffix.toByteArray();
  if (static_cast<std::size_t>(whole.size()) + reserve <= nameMax)
    return whole;
  const QByteArray hash =
      QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(8);
  // With nameMax 255, a suffix of 5 bytes and reserve 6, fixed is 21 and 234 bytes of name are
  // kept.
  const qsizetype fixed = 1 + 1 + hash.size() + suffix.size() + static_cast<qsizetype>(reserve);
  qsizetype keep = std::max<qsizetype>(0, static_cast<qsizetype>(nameMax) - fixed);
  // Never cut through a character of several bytes.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  return '.' + name.left(keep) + '~' + hash + suffix.toByteArray();
}

}  // namespace durable
