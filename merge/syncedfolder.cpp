#include "syncedfolder.h"

#include "foldernames.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace merge {

namespace {

// Markers of a fixed name, file or folder alike: Syncthing has made
// .stfolder as either over the years.
const char* const kMarkers[] = {".stfolder", ".nextcloudsync.log", ".owncloudsync.log", ".dropbox", ".dropbox.cache"};

bool endsWith(const char* name, std::size_t length, const char* end) {
  const std::size_t size = std::strlen(end);
  return length >= size && std::strcmp(name + length - size, end) == 0;
}

// Nextcloud's and ownCloud's sync journal, named after the account:
// .sync_*.db or ._sync_*.db.
bool isJournal(const char* name) {
  const std::size_t length = std::strlen(name);
  const bool start = std::strncmp(name, ".sync_", 6) == 0 || std::strncmp(name, "._sync_", 7) == 0;
  return start && endsWith(name, length, ".db");
}

bool isMarker(const char* name) {
  if (name[0] != '.')
    return false;
  for (const char* marker : kMarkers)
    if (std::strcmp(name, marker) == 0)
      return true;
  return isJournal(name);
}

bool holdsMarker(const QDir& folder) { return !namesIn(folder.path(), isMarker).isEmpty(); }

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
