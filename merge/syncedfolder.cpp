#include "syncedfolder.h"

#include <QDir>
#include <QFileInfo>

namespace merge {

namespace {

// Markers of a fixed name, file or folder alike: Syncthing has made
// .stfolder as either over the years.
const char* const kMarkers[] = {".stfolder", ".nextcloudsync.log", ".owncloudsync.log", ".dropbox", ".dropbox.cache"};
// The sync journal of Nextcloud and ownCloud, named after the account.
const QStringList kJournals = {QStringLiteral(".sync_*.db"), QStringLiteral("._sync_*.db")};

bool holdsMarker(const QDir& folder) {
  for (const char* marker : kMarkers)
    if (QFileInfo::exists(folder.filePath(QLatin1String(marker))))
      return true;
  return !folder.entryList(kJournals, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

}  // namespace

bool inSyncedFolder(const QString& notesFile) {
  // Where the file really lies: the engine syncs the folder a link leads to.
  const QFileInfo file(notesFile);
  const QString real = file.canonicalFilePath();
  QDir folder = QFileInfo(real.isEmpty() ? file.absoluteFilePath() : real).absoluteDir();
  for (;;) {
    if (holdsMarker(folder))
      return true;
    if (folder.isRoot() || !folder.cdUp())
      return false;
  }
}

}  // namespace merge
