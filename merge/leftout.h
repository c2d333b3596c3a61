#pragma once

#include "conflictmerge.h"

#include <vector>

namespace merge {

// A note of either file that the merged file will not hold, as this machine
// would lose it: one the merge takes out of the notes file in use (deleted in
// the copy, or replaced by the copy's version), and one only the copy had
// that a conflict's resolution leaves out. (The copy's old versions of notes
// this file changed or deleted since are not among them: this file had left
// them before the merge.) The merge keeps these with the deleted and replaced
// notes of the file (history/keptnotes.h), as a delete or an update would.
struct LeftOut {
  Take::Side side = Take::Side::Here;
  int index = 0;  // into that side's FileNotes
  // Where it was in the merged file's terms: the place of the note that
  // replaced it, or, for a note the merge deletes, the place it would have
  // had, which the merged note after it now has.
  int position = 1;
  bool replaced = false;
};

// Those of a plan as its conflicts are resolved now, in the order of its
// changes. A merge without a base keeps every note: none.
std::vector<LeftOut> leftOut(const MergePlan& plan);

}  // namespace merge
