#include "spellingchoice.h"

#include "userfolders.h"

#include <QSettings>

namespace spelling::spellingchoice {
namespace {

const QString kCheck = QStringLiteral("spelling/check");
const QString kLanguages = QStringLiteral("spelling/languages");

}  // namespace

// A settings object on the file itself, as the recent files have: QSettings'
// own user paths are fixed at their first use in a process.
QString settingsFile() {
  const std::optional<QString> config = durable::userConfigFolder();
  return config ? *config + QStringLiteral("/jotterly.conf") : QString();
}

std::optional<SpellingChoice> read(const QString& settingsFile) {
  if (settingsFile.isEmpty())
    return std::nullopt;
  const QSettings settings(settingsFile, QSettings::IniFormat);
  if (!settings.contains(kCheck))
    return std::nullopt;
  return SpellingChoice{settings.value(kCheck).toBool(), settings.value(kLanguages).toStringList()};
}

void write(const QString& settingsFile, const SpellingChoice& choice) {
  if (settingsFile.isEmpty())
    return;
  QSettings settings(settingsFile, QSettings::IniFormat);
  settings.setValue(kCheck, choice.check);
  settings.setValue(kLanguages, choice.languages);
}

}  // namespace spelling::spellingchoice
