#include "userfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>

namespace durable {

namespace {

std::optional<QString> baseFolder(const char* variable, const char* underHome) {
  const QString set = qEnvironmentVariable(variable);
  if (!set.isEmpty() && QDir::isAbsolutePath(set))
    return QDir::cleanPath(set) + QStringLiteral("/jotterly");
  // QDir::homePath() falls back to the root folder without HOME.
  const QString home = qEnvironmentVariable("HOME");
  if (home.isEmpty() || !QDir::isAbsolutePath(home))
    return std::nullopt;
  return QDir::cleanPath(home) + QLatin1Char('/') + QLatin1String(underHome) + QStringLiteral("/jotterly");
}

// /proc/self/mountinfo writes spaces, tabs, newlines and backslashes in
// paths as octal escapes.
QByteArray unescaped(const QByteArray& field) {
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out += static_cast<char>(code);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

struct Mount {
  QByteArray root;   // the mounted folder within its file system
  QByteArray point;  // where it is mounted
  QByteArray source; // e.g. /dev/sda2, tmpfs
  QByteArray device; // major:minor
};

// The mount that holds path (already resolved): the one mounted last at the
// longest mount point that is a prefix of it, on the same device.
std::optional<Mount> mountOf(const QByteArray& path, dev_t device) {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QByteArray wanted = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
  std::optional<Mount> best;
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype separator = fields.indexOf("-");
    if (fields.size() < 5 || separator < 6 || separator + 2 >= fields.size() || fields[2] != wanted)
      continue;
    Mount mount{unescaped(fields[3]), unescaped(fields[4]), unescaped(fields[separator + 2]), fields[2]};
    const bool under = path == mount.point || mount.point == "/" ||
                       (path.startsWith(mount.point) && path.at(mount.point.size()) == '/');
    if (under && (!best || mount.point.size() >= best->point.size()))
      best = mount;
  }
  return best;
}

}  // namespace

std::optional<QString> userStateFolder() { return baseFolder("XDG_STATE_HOME", ".local/state"); }

std::optional<QString> userConfigFolder() { return baseFolder("XDG_CONFIG_HOME", ".config"); }

QString notesFileKey(const QString& notesFile) {
  const QFileInfo file(notesFile);
  // A file not made yet is named by its folder, resolved, and its name.
  QString resolved = file.canonicalFilePath();
  if (resolved.isEmpty()) {
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
      resolved = folder + QLatin1Char('/') + file.fileName();
  }
  QByteArray named = QFile::encodeName(resolved.isEmpty() ? file.absoluteFilePath() : resolved);
  struct ::stat info {};
  if (!resolved.isEmpty() &&
      ::stat(QFile::encodeName(QFileInfo(resolved).absolutePath()).constData(), &info) == 0) {
    if (const std::optional<Mount> mount = mountOf(named, info.st_dev)) {
      // Sources that are not devices (tmpfs, overlay) say nothing of which
      // file system it is: the device number does.
      const QByteArray source = mount->source.startsWith('/') ? mount->source : mount->source + '@' + mount->device;
      // The path within the file system: the mount's root, then the rest.
      const QByteArray rest = mount->point == "/" ? named : named.mid(mount->point.size());
      const QByteArray within = mount->root == "/" ? (rest.isEmpty() ? QByteArray("/") : rest) : mount->root + rest;
      named = source + ':' + within;
    }
  }
  return QString::fromLatin1(QCryptographicHash::hash(named, QCryptographicHash::Sha256).toHex());
}

std::optional<QString> notesFileStateFolder(const QString& kind, const QString& notesFile) {
  const std::optional<QString> state = userStateFolder();
  if (!state)
    return std::nullopt;
  return *state + QLatin1Char('/') + kind + QLatin1Char('/') + notesFileKey(notesFile);
}

}  // namespace durable
