#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace merge {

// A copy of a notes file that a file-sync engine kept beside it because the
// file changed on two machines before they met: the engine put one version
// under the file's name and the other under a name of this kind.
struct ConflictCopy {
  enum class Engine { Syncthing, Nextcloud, Dropbox };

  QString path;
  Engine engine = Engine::Syncthing;
  // When the engine made the copy, as its name tells (the day only, for
  // Dropbox), in local time.
  QDateTime madeAt;
  // The machine or the user the copy names: Syncthing's short device id,
  // Dropbox's computer name, Nextcloud's user where it gives one.
  QString madeBy;
};

// Whether name, a file name in the notes file's folder, is a conflict copy
// of the notes file named notesFileName, by one of the names the engines give
// them (notes.jtf stands for any notes file name, its extension for any):
//   notes.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.jtf            Syncthing
//   notes (conflicted copy YYYY-MM-DD HHMMSS).jtf             Nextcloud
//   notes (conflicted copy USER YYYY-MM-DD HHMMSS).jtf        Nextcloud, newer
//   notes (NAME's conflicted copy YYYY-MM-DD).jtf             Dropbox
//   notes (NAME's conflicted copy YYYY-MM-DD (2)).jtf         Dropbox, the next one that day
// Names are compared exactly, case and all, as the engines make them.
std::optional<ConflictCopy> conflictCopyNamed(const QString& notesFileName, const QString& name);

// The conflict copies of a notes file in its folder, oldest first. Only
// regular files count; a folder that cannot be read has none.
QList<ConflictCopy> findConflictCopies(const QString& notesFile);

}  // namespace merge
