#include "restore.h"

#include "clock.h"
#include "codepage.h"
#include "keptnotes.h"
#include "notesfile.h"
#include "recordfile.h"
#include "recordlayout.h"

#include <cstring>

namespace history {

using durable::Error;
using durable::Result;
using durable::Status;
using namespace notesfile::layout;

namespace {

const QString kLookOperation = QStringLiteral("restore the note to");

// The record at a note's old place as it is now; empty past the end.
struct Place {
  QByteArray record;
  int records = 0;  // in the file
};

Result<Place> placeOf(const QString& notesFile, int position) {
  auto opened = notesfile::RecordFile::open(notesFile, notesfile::RecordFile::Access::ReadExisting, kLookOperation);
  if (!opened)
    return opened.error();
  Place place;
  place.records = notesfile::recordCount(opened.value().sizeAtOpen());
  if (position >= 1 && position <= place.records) {
    place.record = QByteArray(kRecordSize, '\0');  // a shorter last piece reads completed with zero bytes
    auto got = opened.value().readAt(notesfile::recordOffset(position), place.record.data(), kRecordSize);
    if (!got)
      return got.error();
  }
  (void)opened.value().close();  // only read
  return place;
}

bool fits(const KeptNote& note, const Place& place) {
  if (place.record.isEmpty())
    return note.how == HowLeft::Deleted && note.left.kind == LeftBehind::Kind::Nothing &&
           place.records == note.position - 1;
  return note.left.heldBy(place.record);
}

QString field(const QByteArray& record, std::size_t offset, std::size_t size) {
  return notesfile::codepage::decode(record.constData() + offset, static_cast<qsizetype>(size));
}

// The note is back: it leaves the kept notes, or that is said.
Restored back(const QString& notesFile, const KeptNote& note, bool inPlace, int position,
              std::optional<Error> warning) {
  if (Status removed = KeptNotes(notesFile).remove(note.id()); !removed.ok() && !warning)
    warning = removed.error();
  return Restored{inPlace, position, std::move(warning)};
}

}  // namespace

Result<bool> fitsItsPlace(const QString& notesFile, const KeptNote& note) {
  auto place = placeOf(notesFile, note.position);
  if (!place)
    return place.error();
  return fits(note, place.value());
}

Result<Restored> restore(const QString& notesFile, const KeptNote& note, int minimumFreePercent, Where where) {
  auto place = placeOf(notesFile, note.position);
  if (!place)
    return place.error();
  const bool inPlace = fits(note, place.value());
  if (!inPlace && where == Where::OnlyInPlace)
    return Error{kLookOperation, notesFile, QStringLiteral("what is at its place has changed since, so nothing was changed"),
                 Error::Kind::Changed};
  if (!inPlace || place.value().record.isEmpty()) {
    // A note deleted last goes back after the last one, which only in place
    // must still be where it was.
    auto added = notesfile::appendrecord(
        notesFile, note.record, where == Where::OnlyInPlace ? std::optional<int>(note.position) : std::nullopt);
    if (!added)
      return added.error();
    return back(notesFile, note, added.value() == note.position && inPlace, added.value(), {});
  }

  const notesfile::RecordCheck check{note.position, place.value().record};
  if (note.how == HowLeft::Deleted) {
    if (Status inserted = notesfile::insertrecord(notesFile, check, note.record); !inserted.ok())
      return inserted.error();
    return back(notesFile, note, true, note.position, {});
  }

  // Its title and text go back over the note that replaced them, which is
  // kept in its turn first, as every update keeps what it overwrites.
  const KeptNotes kept(notesFile);
  const KeptNote overwritten = KeptNote::replaced(note.position, place.value().record, note.record, now());
  const Status keptOverwritten = kept.keep(overwritten, minimumFreePercent);
  // The fields whole, fill and all, so that every byte comes back.
  const Status replaced = notesfile::replacenote(notesFile, check, field(note.record, kTitleOffset, kTitleSize),
                                                 field(note.record, kContentOffset, kContentSize));
  if (!replaced.ok()) {
    if (keptOverwritten.ok())
      (void)kept.remove(overwritten.id());  // it was not overwritten after all
    return replaced.error();
  }
  std::optional<Error> warning;
  if (!keptOverwritten.ok())
    warning = keptOverwritten.error();
  return back(notesFile, note, true, note.position, std::move(warning));
}

Result<TakenBack> takeBack(const QString& notesFile, const QByteArray& record) {
  if (record.size() != static_cast<qsizetype>(kRecordSize))
    return Error{kLookOperation, notesFile, QStringLiteral("the note is not a whole record")};
  auto listed = notesfile::listnotes(notesFile);
  if (!listed)
    return listed.error();
  const auto key = notesfile::listedKey(record.constData());
  for (const notesfile::ListedNote& candidate : listed.value().notes) {
    // The same date and title, whatever its number, then the same text.
    if (std::memcmp(candidate.key.data() + kNumSize, key.data() + kNumSize, key.size() - kNumSize) != 0)
      continue;
    auto there = notesfile::readrecord(notesFile, candidate.position);
    if (there && std::memcmp(there.value().constData() + kCreatedOffset, record.constData() + kCreatedOffset,
                             kRecordSize - kCreatedOffset) == 0)
      return TakenBack{false, candidate.position};
  }
  auto added = notesfile::appendrecord(notesFile, record);
  if (!added)
    return added.error();
  return TakenBack{true, added.value()};
}

}  // namespace history
