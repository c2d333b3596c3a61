#pragma once

#include "keptnote.h"
#include "notesfile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// The notebook's deletes and updates keep the note they take out before
// they are made, among the kept notes of the file (history/keptnotes.h), and
// Undo puts it back. Both run on the disk queue; these are the jobs.
namespace keptchanges {

// What Undo of a change puts back: the note it took out, and whether that
// is among the kept notes of the file too.
struct Undo {
  history::KeptNote note;
  bool kept = false;
};

struct Outcome {
  durable::Status status;  // the change's
  // What Undo would put back now: after a change that was made, or an undo
  // that failed and may be tried again.
  std::optional<Undo> undo;
  // What the history could not do; the change was made all the same.
  std::optional<durable::Error> problem;
};

// What a change takes out of the note check is about.
struct Taking {
  history::HowLeft how = history::HowLeft::Deleted;
  // Deleted: the place the note goes back to (its list row + 1, which the
  // notes after it move up to) and the listed fields of the note after it,
  // empty for the last. Replaced: the new title and text.
  int place = 0;
  QByteArray next;
  QString title;
  QString text;
};

// Keeps the note at check.position as check expects it (all its bytes, or
// read now where only its listed fields are known, which the change then
// expects whole), then makes the change. A change that is refused or fails
// takes the note out of the kept notes again; a note that cannot be kept is
// a problem told, never a reason to leave the change out.
Outcome keepAndChange(const QString& path, notesfile::RecordCheck check, const Taking& taking, int minimumFreePercent,
                      const std::function<durable::Status(const notesfile::RecordCheck&)>& change);

// Puts the note back in its place, or refuses (Kind::Changed) where that
// place has changed since; a note that was not kept is kept then.
Outcome undo(const QString& path, const Undo& undo, int minimumFreePercent);

}  // namespace keptchanges
