#include "retention.h"

#include "userfolders.h"

#include <QSettings>

namespace history {
namespace {

int setting(const QSettings& settings, const QString& key, int fallback, int lowest, int highest) {
  bool ok = false;
  const int value = settings.value(key).toInt(&ok);
  return ok && value >= lowest && value <= highest ? value : fallback;
}

}  // namespace

QString Retention::settingsFile() {
  const std::optional<QString> config = durable::userConfigFolder();
  return config ? *config + QStringLiteral("/jotterly.conf") : QString();
}

Retention Retention::load() {
  Retention retention;
  if (settingsFile().isEmpty())
    return retention;
  // On the file itself: QSettings' own paths are fixed at their first use in
  // a process, and the settings should follow the environment the program
  // (or a test) runs in.
  const QSettings settings(settingsFile(), QSettings::IniFormat);
  retention.daysToKeep = setting(settings, QStringLiteral("history/daysToKeep"), kDaysToKeep, 0, 1 << 20);
  retention.minimumFreePercent =
      setting(settings, QStringLiteral("history/minimumFreePercent"), kMinimumFreePercent, 0, 100);
  return retention;
}

}  // namespace history
