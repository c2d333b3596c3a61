#pragma once

// One window for each notes file: the window that shows a file listens on a
// local socket named for the user and the file, and a second start on that
// file asks it to come to the front (or to start a new note) instead of
// opening another window.
//
// The socket lies in $XDG_RUNTIME_DIR, the user's own folder that nobody
// else may enter, where it is usable; else in the temporary folder. Its name
// is "jotterly-<user id>-<key>", the key from durable::notesFileKey, so that
// the file reached through a link or another mount finds the same window.
// Beside it, "<name>.lock" is held locked by the window that owns the name
// while it runs: a socket whose lock nobody holds was left by a window that
// ended without removing it, and is taken over.
//
// Both sides make sure the other end is a process of the same user.

#include <QString>

namespace instance {

// The socket's path for a notes file.
QString socketPath(const QString& notesFile);

// The lock file beside the socket, held by the window that owns the name.
QString lockPath(const QString& notesFile);

// Whether a live window holds the file's name, though perhaps it does not
// listen yet (it is still being made).
bool nameIsHeld(const QString& notesFile);

// Whether the process at the other end of a connected local socket runs as
// this process's user.
bool peerIsThisUser(int socketDescriptor);

}  // namespace instance
