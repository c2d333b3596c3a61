#include "keptchanges.h"

#include "clock.h"
#include "keptnotes.h"
#include "recordlayout.h"
#include "restore.h"

using durable::Error;
using durable::Status;

namespace keptchanges {

namespace {

QString undoOperation(history::HowLeft how) {
  return how == history::HowLeft::Deleted ? QStringLiteral("undo the delete in") : QStringLiteral("undo the update in");
}

// Whether a whole record holds the listed fields expected (none: any).
bool listedAs(const QByteArray& record, const QByteArray& expected) {
  if (expected.isEmpty())
    return true;
  const auto key = notesfile::listedKey(record.constData());
  return QByteArray::fromRawData(key.data(), static_cast<qsizetype>(key.size())) == expected;
}

}  // namespace

Outcome keepAndChange(const QString& path, notesfile::RecordCheck check, const Taking& taking, int minimumFreePercent,
                      const std::function<Status(const notesfile::RecordCheck&)>& change) {
  Outcome outcome;
  if (check.expected.size() != static_cast<qsizetype>(notesfile::layout::kRecordSize)) {
    // Only its listed fields are known (it was not on show): the record as
    // it is now, where they still agree, is what the change takes out.
    auto read = notesfile::readrecord(path, check.position);
    if (!read || !listedAs(read.value(), check.expected)) {
      // The change finds out what is wrong with it; in the moment since, it
      // can only have been changed back.
      outcome.status = change(check);
      if (outcome.status.ok())
        outcome.problem = Error{QStringLiteral("keep the deleted or replaced note from"), path,
                                read ? QStringLiteral("it changed while it was read") : read.error().reason};
      return outcome;
    }
    check.expected = read.value();
  }
  const QByteArray& record = check.expected;
  const history::KeptNote note =
      taking.how == history::HowLeft::Deleted
          ? history::KeptNote::deleted(taking.place, record, taking.next, history::now())
          : history::KeptNote::replaced(check.position, record,
                                        history::replacedRecord(record, taking.title, taking.text), history::now());
  const history::KeptNotes kept(path);
  const Status keptIt = kept.keep(note, minimumFreePercent);
  outcome.status = change(check);
  if (!outcome.status.ok()) {
    if (keptIt.ok())
      (void)kept.remove(note.id());  // it did not leave after all
    return outcome;
  }
  outcome.undo = Undo{note, keptIt.ok()};
  if (!keptIt.ok())
    outcome.problem = keptIt.error();
  return outcome;
}

Outcome undo(const QString& path, const Undo& undo, int minimumFreePercent) {
  Outcome outcome;
  auto restored = history::restore(path, undo.note, minimumFreePercent, history::Where::OnlyInPlace);
  if (restored) {
    outcome.problem = restored.value().warning;
    return outcome;
  }
  const Error& failed = restored.error();
  if (failed.kind != Error::Kind::Changed) {
    outcome.status = Error{undoOperation(undo.note.how), path, failed.reason, failed.kind};
    outcome.undo = undo;  // to be tried again
    return outcome;
  }
  // Refused for good: Undo is about a place that is not what the change
  // left any more. What it took out stays among the kept notes.
  bool kept = undo.kept;
  if (!kept) {
    const Status keptNow = history::KeptNotes(path).keep(undo.note, minimumFreePercent);
    kept = keptNow.ok();
    if (!kept)
      outcome.problem = keptNow.error();
  }
  QString reason = undo.note.how == history::HowLeft::Deleted
                       ? QStringLiteral("the notes at its place have changed since, so nothing was changed")
                       : QStringLiteral("the note has changed since, so nothing was changed");
  if (kept)
    reason += undo.note.how == history::HowLeft::Deleted
                  ? QStringLiteral(". Edit > Deleted and Earlier Notes\u2026 still has the deleted note")
                  : QStringLiteral(". Edit > Deleted and Earlier Notes\u2026 still has its title and text from before");
  outcome.status = Error{undoOperation(undo.note.how), path, reason, Error::Kind::Changed};
  return outcome;
}

}  // namespace keptchanges
