#pragma once

#include "recordidentity.h"

#include <optional>
#include <vector>

namespace merge {

// How a conflict is settled: by this machine's note, the copy's, or both.
// Where one side deleted the note, "this machine's" and "the copy's" mean the
// deletion and the changed note; both keeps the changed note.
enum class Resolution { KeepThis, KeepCopy, KeepBoth };

// One difference between the notes file in use and a conflict copy of it,
// and what the merge does about it.
struct Change {
  enum class Kind {
    // With a base, by records as a three-way merge of text merges lines:
    AddedInCopy,    // the copy has a note this file never had: it is added
    ChangedInCopy,  // the copy changed a note this file left alone: the copy's version replaces it
    DeletedInCopy,  // the copy deleted a note this file left alone: it goes
    Conflict,       // both changed the note, or one deleted what the other changed: the user decides
    // Without a base every note of either file is kept once; these mark
    // where they differ:
    OnlyHere,    // a note only this file has
    OnlyInCopy,  // a note only the copy has
    Different,   // a note the two hold differently (same date and place): both versions kept
  };
  enum class Conflict { ChangedOnBoth, ChangedHereDeletedInCopy, DeletedHereChangedInCopy };

  Kind kind = Kind::AddedInCopy;
  Conflict conflict = Conflict::ChangedOnBoth;  // for Kind::Conflict
  int here = -1;  // the note in this file (an index into its FileNotes), -1 for none
  int copy = -1;  // the note in the copy, -1 for none
  Resolution resolution = Resolution::KeepBoth;  // for Kind::Conflict; keeping both loses nothing

  bool isConflict() const { return kind == Kind::Conflict; }
};

// One note of the merged file, taken from one of the two files. A note that
// a conflict decides (change >= 0) is in the result only if the conflict's
// resolution keeps that side.
struct Take {
  enum class Side { Here, Copy };
  Side side = Side::Here;
  int index = 0;     // into that side's FileNotes
  int change = -1;   // the conflict that decides it, or -1
};

struct MergeOutline {
  bool threeWay = false;
  std::vector<Change> changes;  // in the order of the merged file
  std::vector<Take> result;     // every note the merged file may hold, in order
};

// Merges the notes of this file with those of the copy by their identities.
// With base (the identities of the notes as they were when both files last
// agreed), three-way: a note unchanged on one side takes the other side's
// change or deletion, notes added on either side are kept, and a note that
// both changed differently, or one deleted and the other changed, is a
// conflict. Without a base, every note of either file is kept once.
//
// A note changed in place keeps its date and its place among the notes both
// sides kept, which tells it from a note deleted and another added.
struct BaseNotes {
  std::vector<RecordId> ids;
  std::vector<NoteMark> marks;
};
MergeOutline outlineMerge(const FileNotes& here, const FileNotes& copy, const std::optional<BaseNotes>& base);

// Whether a note the outline takes is in the result as its conflicts are
// resolved now.
bool kept(const Take& take, const std::vector<Change>& changes);

}  // namespace merge
