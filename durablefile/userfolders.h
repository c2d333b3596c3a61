#pragma once

#include <QString>

#include <optional>

namespace durable {

// Where the program keeps what is not in a notes file, by the XDG base
// directory rules: $XDG_STATE_HOME (drafts, kept notes, copies) and
// $XDG_CONFIG_HOME (settings) when they name an absolute folder, else
// ~/.local/state and ~/.config. A relative value is ignored, as the rules
// say. With no usable home either (HOME unset, empty or relative) there is
// nowhere to keep anything: nothing is given, and nothing may be written
// under the current or the root folder instead.
std::optional<QString> userStateFolder();   // .../jotterly
std::optional<QString> userConfigFolder();  // .../jotterly

// Names a notes file for what is kept of it outside it: the hex SHA-256 of
// where the file lies on its file system (the mount's source and the path
// within it, symbolic links resolved), so that the same file reached through
// a link or another mount of its file system has one key. Where that cannot
// be found (the folder does not exist), the absolute path as given.
QString notesFileKey(const QString& notesFile);

// The folder of one kind of kept things ("drafts", "history", ...) of a
// notes file: <state>/<kind>/<key>. Nothing without a state folder.
std::optional<QString> notesFileStateFolder(const QString& kind, const QString& notesFile);

}  // namespace durable
