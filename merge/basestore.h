#pragma once

#include "mergeplan.h"
#include "recordidentity.h"

#include <QString>

#include <optional>
#include <vector>

namespace merge {

// What this machine keeps of a notes file to merge conflict copies of it
// later: the identities (and date and title marks) of its notes as the file
// was after each of its last changes and listings here, 16 bytes a note, in
// durable::notesFileStateFolder("merge", path), one small file each. Written
// without a flush: a base lost in a power cut only makes a later merge ask
// more. Never on the window's thread: each reads the notes file whole.
//
// A three-way merge needs the notes as they were when both versions last
// agreed. The newest of these states will not do: on each machine it is that
// machine's own side of the conflict. So each state also says how it came
// about and which notes it brought in, and the base of a merge is the newest
// state that both versions show they have come through (see baseFor).
namespace base {

// The file was listed: as this program left it, or as another program or a
// file-sync engine put it there.
durable::Status recordListing(const QString& notesFile);
// This program changed the file.
durable::Status recordChange(const QString& notesFile);

// What one change of this program did to the notes, so that the state after
// it comes from the state before it and the records the change wrote, not
// from reading the whole file again.
struct OwnChange {
  enum class Kind { Added, Replaced, Deleted };
  Kind kind = Kind::Added;
  int position = 0;  // Replaced, Deleted: the note's record
};
// The same, after change, which found the file as before tells. Where the
// newest state is not of that file, or the file is not as such a change
// leaves it (another program changed it too, a delete rewrote it anew), the
// whole file is read as recordChange(notesFile) reads it.
durable::Status recordChange(const QString& notesFile, const notesfile::FileStamp& before, const OwnChange& change);
// A merge wrote the file: its notes now, from the file as stamp tells, and
// those of the copy that was merged into it.
durable::Status recordMerge(const QString& notesFile, const FileNotes& merged, const std::vector<RecordId>& copy);

// The notes both here and copy come from, as far as this machine can tell,
// or none (then the merge keeps every note of either).
//
// A version has come through a state when it holds a note that the state
// brought in, or is that state: a note changed here shows that a version
// holding it comes from this machine's file after that change, and a note
// that arrived from elsewhere shows the same of a version made (by its
// modification time) after it arrived.
// Through this machine's own changes a version that came through a later
// one came through the earlier ones too. A listing made while a conflict
// copy lay beside the file is one side of that conflict, never a base.
std::optional<BaseNotes> baseFor(const QString& notesFile, const FileNotes& here, const FileNotes& copy);

// Where the states of a notes file are kept; none without a state folder.
std::optional<QString> folderOf(const QString& notesFile);

}  // namespace base
}  // namespace merge
