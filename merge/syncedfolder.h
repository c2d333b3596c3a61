#pragma once

#include <QString>

namespace merge {

// Whether a notes file lies in a folder that a file-sync engine keeps the
// same on several machines: the engine's marker lies in the file's folder or
// one above it.
//   Syncthing             .stfolder
//   Nextcloud, ownCloud   .sync_*.db, ._sync_*.db, .nextcloudsync.log, .owncloudsync.log
//   Dropbox               .dropbox, .dropbox.cache
// Only such a file (or one with a conflict copy beside it) needs what a merge
// keeps of it: a notebook that is never synced costs nothing more. Reads
// every folder from the file's up to the root; once per file in use is
// enough.
bool inSyncedFolder(const QString& notesFile);

}  // namespace merge
