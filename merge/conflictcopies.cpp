#include "conflictcopies.h"

#include "foldernames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace merge {

namespace {

// The stem and extension as the engines split a name: at its last dot, a
// name with no dot (or one only at its start) having no extension.
struct SplitName {
  QString stem;
  QString extension;  // with its dot, or empty
};

SplitName split(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0)
    return {name, QString()};
  return {name.left(dot), name.mid(dot)};
}

QDateTime dateTimeOf(const QString& date, const QString& dateFormat, const QString& time,
                     const QString& timeFormat) {
  const QDate day = QDate::fromString(date, dateFormat);
  if (!day.isValid())
    return {};
  if (time.isEmpty())
    return day.startOfDay();
  const QTime at = QTime::fromString(time, timeFormat);
  if (!at.isValid())
    return {};
  return QDateTime(day, at);
}

}  // namespace

std::optional<ConflictCopy> conflictCopyNamed(const QString& notesFileName, const QString& name) {
  const SplitName notes = split(notesFileName);
  if (notes.stem.isEmpty() || !name.startsWith(notes.stem) || !name.endsWith(notes.extension))
    return std::nullopt;
  // What the engine put between the stem and the extension.
  const QString marker = name.mid(notes.stem.size(), name.size() - notes.stem.size() - notes.extension.size());
  if (marker.isEmpty())
    return std::nullopt;

  static const QRegularExpression syncthing(
      QStringLiteral("^\\.sync-conflict-(\\d{8})-(\\d{6})-([A-Z0-9]+)$"));
  static const QRegularExpression nextcloud(
      QStringLiteral("^ \\(conflicted copy (?:(.+) )?(\\d{4}-\\d{2}-\\d{2}) (\\d{6})\\)$"));
  static const QRegularExpression dropbox(
      QStringLiteral("^ \\((.+)'s conflicted copy (\\d{4}-\\d{2}-\\d{2})(?: \\(\\d+\\))?\\)$"));

  ConflictCopy copy;
  if (const auto found = syncthing.match(marker); found.hasMatch()) {
    copy.engine = ConflictCopy::Engine::Syncthing;
    copy.madeAt = dateTimeOf(found.captured(1), QStringLiteral("yyyyMMdd"), found.captured(2),
                             QStringLiteral("HHmmss"));
    copy.madeBy = found.captured(3);
  } else if (const auto found = nextcloud.match(marker); found.hasMatch()) {
    copy.engine = ConflictCopy::Engine::Nextcloud;
    copy.madeAt = dateTimeOf(found.captured(2), QStringLiteral("yyyy-MM-dd"), found.captured(3),
                             QStringLiteral("HHmmss"));
    copy.madeBy = found.captured(1);
  } else if (const auto found = dropbox.match(marker); found.hasMatch()) {
    copy.engine = ConflictCopy::Engine::Dropbox;
    copy.madeAt = dateTimeOf(found.captured(2), QStringLiteral("yyyy-MM-dd"), QString(), QString());
    copy.madeBy = found.captured(1);
  } else {
    return std::nullopt;
  }
  // A name of that shape with a date that is none (month 13) is no copy.
  if (!copy.madeAt.isValid())
    return std::nullopt;
  copy.path = name;
  return copy;
}

QList<ConflictCopy> findConflictCopies(const QString& notesFile) {
  const QFileInfo notes(notesFile);
  const QDir folder = notes.absoluteDir();
  QList<ConflictCopy> copies;
  // Names first, and only those that may be copies looked at: the folder
  // may hold many other files.
  const QString stem = split(notes.fileName()).stem;
  if (stem.isEmpty())
    return copies;
  const QByteArray stemBytes = QFile::encodeName(stem);
  const QStringList names = namesIn(folder.path(), [&](const char* name) {
    return std::strncmp(name, stemBytes.constData(), static_cast<std::size_t>(stemBytes.size())) == 0;
  });
  for (const QString& name : names) {
    auto copy = conflictCopyNamed(notes.fileName(), name);
    if (!copy)
      continue;
    const QFileInfo entry(folder.filePath(name));
    if (!entry.isFile() || entry.isSymLink())
      continue;
    copy->path = entry.absoluteFilePath();
    copies.append(*copy);
  }
  std::stable_sort(copies.begin(), copies.end(), [](const ConflictCopy& a, const ConflictCopy& b) {
    return a.madeAt != b.madeAt ? a.madeAt < b.madeAt : a.path < b.path;
  });
  return copies;
}

}  // namespace merge
