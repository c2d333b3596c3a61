#include "recentfiles.h"

#include "sysio.h"
#include "userfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>

namespace {

namespace sysio = durable::sysio;

// Each path as its file name bytes, ended by a NUL, which no path holds.
QStringList decode(const QByteArray& bytes) {
  QStringList files;
  for (const QByteArray& path : bytes.split('\0'))
    if (!path.isEmpty())
      files << QFile::decodeName(path);
  return files;
}

QByteArray encode(const QStringList& files) {
  QByteArray bytes;
  for (const QString& path : files)
    bytes += QFile::encodeName(path) + '\0';
  return bytes;
}

QStringList stored() {
  const QString kept = RecentFiles::file();
  if (kept.isEmpty())
    return {};
  QFile file(kept);
  if (file.open(QIODevice::ReadOnly))
    return decode(file.readAll());
  if (file.exists())
    return {};
  return QSettings(RecentFiles::earlierSettingsFile(), QSettings::IniFormat)
      .value(QStringLiteral("recentFiles"))
      .toStringList();
}

// A new file beside the list, renamed over it. Not ReplacementFile, whose
// point is the flushes (of the file and of its folder) that make a change
// outlive a power cut: a lost entry of this list costs the user nothing,
// while a flush right after another program replaced a large file waits for
// the file system to write all of it (hundreds of milliseconds on ext4).
void replace(const QString& target, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(target).absolutePath()))
    return;
  QByteArray scratch = QFile::encodeName(QFileInfo(target).absolutePath() + QStringLiteral("/.recent-files.XXXXXX"));
  const int fd = sysio::makeScratch(scratch.data());
  if (fd < 0)
    return;
  const bool written = sysio::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
  const bool closed = sysio::close(fd) == 0;
  if (!written || !closed || sysio::rename(scratch.constData(), QFile::encodeName(target).constData()) != 0)
    sysio::unlink(scratch.constData());
}

}  // namespace

QString RecentFiles::file() {
  const std::optional<QString> state = durable::userStateFolder();
  return state ? *state + QStringLiteral("/recent-files") : QString();
}

QString RecentFiles::earlierSettingsFile() {
  const std::optional<QString> config = durable::userConfigFolder();
  return config ? *config + QStringLiteral("/jotterly.conf") : QString();
}

QStringList RecentFiles::list() {
  QStringList existing;
  for (const QString& path : stored())
    if (QFileInfo(path).isFile())
      existing << path;
  return existing;
}

void RecentFiles::add(const QString& path) {
  if (file().isEmpty())
    return;  // nowhere to keep them
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList files = stored();
  if (!files.isEmpty() && files.first() == absolute)
    return;
  files.removeAll(absolute);
  files.prepend(absolute);
  while (files.size() > kKept)
    files.removeLast();
  replace(file(), encode(files));
}

QString RecentFiles::lastFolder(const QStringList& files) {
  return files.isEmpty() ? QString() : QFileInfo(files.first()).absolutePath();
}
