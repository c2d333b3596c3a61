#include "recentfiles.h"

#include "userfolders.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString kKey = QStringLiteral("recentFiles");

// A settings object on the file itself: QSettings' own user paths are fixed
// at their first use in a process, and the file should follow the
// environment the program (or a test) runs in.
QStringList stored() {
  if (RecentFiles::settingsFile().isEmpty())
    return {};
  return QSettings(RecentFiles::settingsFile(), QSettings::IniFormat).value(kKey).toStringList();
}

}  // namespace

QString RecentFiles::settingsFile() {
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
  if (settingsFile().isEmpty())
    return;  // nowhere to keep them
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList files = stored();
  if (!files.isEmpty() && files.first() == absolute)
    return;
  files.removeAll(absolute);
  files.prepend(absolute);
  while (files.size() > kKept)
    files.removeLast();
  QSettings settings(settingsFile(), QSettings::IniFormat);
  settings.setValue(kKey, files);
}

QString RecentFiles::lastFolder(const QStringList& files) {
  return files.isEmpty() ? QString() : QFileInfo(files.first()).absolutePath();
}
