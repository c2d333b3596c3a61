#pragma once

#include "mergeplan.h"
#include "noterec.h"
#include "recordidentity.h"

#include <QString>

#include <optional>

namespace merge {

// A merge of a conflict copy into the notes file in use, as it will be made:
// both files' notes as they were read, what differs and what the merge does
// about each difference. A value: the merge window shows it and sets the
// conflicts' resolutions, and applyMerge() writes it.
struct MergePlan {
  QString notesFile;
  QString copyFile;
  FileNotes here;  // the notes file in use as the plan was made from it
  FileNotes copy;
  bool threeWay = false;
  std::vector<Change> changes;
  std::vector<Take> result;

  // The notes the merged file will hold, with the resolutions as set.
  int resultCount() const;
  int count(Change::Kind kind) const;
};

// Reads both files whole and plans the merge against the base this machine
// kept of the notes file (see basestore.h), or without one.
durable::Result<MergePlan> planMerge(const QString& notesFile, const QString& copyFile);

// The two notes of a change as the plan's files hold them, to show side by
// side; none where that side has no note.
struct ChangeNotes {
  std::optional<notesfile::noterec> here;
  std::optional<notesfile::noterec> copy;
};
durable::Result<ChangeNotes> notesOf(const MergePlan& plan, int change);

// Writes the merged file as one change: under the notes file's lock, through
// a replacement file, the notes numbered 1 to n. The file in use must still
// hold exactly the notes the plan was made from, and the copy be as it was,
// else nothing is written and the Error is of Kind::Changed.
//
// The notes the merged file leaves out (leftout.h) are first kept with the
// file's deleted and replaced notes (history/keptnotes.h). Only once the
// merged file is in place does the copy go: removed, since every note of it
// is then in the merged file or kept; where they could not be kept, put
// away whole into notesFileStateFolder("conflicts", notesFile) instead, and
// the merge is a success with a warning. So is a merge whose copy cannot
// be taken away: it stays.
durable::Status applyMerge(const MergePlan& plan);

// Where merged copies of a notes file are put away whole.
std::optional<QString> keptCopiesFolder(const QString& notesFile);

}  // namespace merge
