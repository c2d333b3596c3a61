#pragma once

#include "error.h"
#include "keptnote.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Putting notes back into a notes file, through its own changes: under its
// lock, and only where the records are still what they were checked to be.
namespace history {

struct Restored {
  bool inPlace = false;  // at its old place; else a new note after the last
  int position = 0;      // where it is now
  // The note is back, but what it overwrote could not be kept, or it could
  // not be taken out of the kept notes.
  std::optional<durable::Error> warning;
};

// Whether a kept note would go back to its old place: that place still
// holds what the change left there (for a note deleted last, nothing yet).
[[nodiscard]] durable::Result<bool> fitsItsPlace(const QString& notesFile, const KeptNote& note);

enum class Where {
  InPlaceOrAtTheEnd,  // its old place where it fits it, else after the last note
  OnlyInPlace,        // its old place or nowhere, as Undo takes back a change
};

// Puts a kept note back: into its old place when it fits it (a deleted note
// moves the notes from there on up and they are numbered anew, a replaced
// note takes its title and text back), else as a new note after the last
// one, with its date, title and text as they were; or, only in place, not
// at all, with an Error of Kind::Changed. What a restore in place
// overwrites is kept in its turn, and the restored note leaves the kept
// notes. A place that changed between the look and the change is told as
// a change by another program, with nothing written.
[[nodiscard]] durable::Result<Restored> restore(const QString& notesFile, const KeptNote& note, int minimumFreePercent,
                                                Where where = Where::InPlaceOrAtTheEnd);

struct TakenBack {
  bool added = false;  // false: the file holds that note already
  int position = 0;    // where it is
};

// Takes a note of another notes file (an earlier copy) back into notesFile,
// as a new note after the last, unless notesFile holds a note of the same
// date, title and text already.
[[nodiscard]] durable::Result<TakenBack> takeBack(const QString& notesFile, const QByteArray& record);

}  // namespace history
