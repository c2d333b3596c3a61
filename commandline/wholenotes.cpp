/*
 * Groups listed notes into whole ones by title, finds the group of an index, and reads chosen
 * groups into one text each. Groups hold only indexes, so readTexts must get the listing they were
 * made from. The file may change between listing and reading: records are compared with their
 * listed keys, and the file's stamp once all are read.
 */
#include "wholenotes.h"

#include "noterec.h"
#include "recordlayout.h"

#include <QFile>

#include <sys/stat.h>

#include <cerrno>

namespace commandline {
namespace {

const QString kListOperation = QStringLiteral("read the notes of");

durable::Error changedWhileRead(const QString& path) {
  return durable::Error{kListOperation, path, QStringLiteral("another program kept changing it while it was read"),
                        durable::Error::Kind::Changed};
}

}  // namespace

QString titleWithoutPrefix(const QString& title) {
  const QString prefix = notesfile::piecePrefix(1);
  if (title.startsWith(prefix))
    return title.mid(prefix.size());
  // The prefix of an empty title, its blank lost with the fill.
  return title == prefix.trimmed() ? QString() : title;
}

std::vector<WholeNote> wholeNotes(const notesfile::NoteListing& listing) {
  const std::vector<notesfile::ListedNote>& notes = listing.notes;
  const QString first = notesfile::piecePrefix(1);
  std::vector<WholeNote> whole;
  for (std::size_t i = 0; i < notes.size();) {
    WholeNote note{i, 1};
    // The field whole: the prefix of an empty title ends in the fill.
    const QString title = notes[i].title();
    // Only a title with the prefix for 1 opens a run; a later piece without its first stands
    // alone.
    if (title.startsWith(first)) {
      const QString after = notesfile::withoutTrailingSpaces(QStringView(title).mid(first.size()));
      // After the first piece count is 1, so the title of piece 2 must follow directly. A gap or
      // another title ends the run, and a repeated first title starts a new one.
      while (i + note.count < notes.size() &&
             notes[i + note.count].title() == notesfile::pieceTitle(static_cast<int>(note.count) + 1, after))
        ++note.count;
    }
    whole.push_back(note);
    // count is at least 1, so the loop moves on and the runs leave no gap, which wholeNoteOf
    // relies on.
    i += note.count;
  }
  return whole;
}

WholeNote wholeNoteOf(const std::vector<WholeNote>& notes, std::size_t index) {
  // The runs are in order and cover every index: the last that starts at or
  // before it.
  std::size_t low = 0, high = notes.size();
  // With runs starting at 0, 3 and 4, index 2 first meets the run at 3, so high becomes 1 and low
  // stays 0. An index past the end gives the last run.
  while (high - low > 1) {
    const std::size_t middle = (low + high) / 2;
    if (notes[middle].first <= index)
      low = middle;
    else
      high = middle;
  }
  // An empty list has no run 0, so at() throws here.
  return notes.at(low);
}

durable::Result<notesfile::NoteListing> listExisting(const QString& path) {
  struct ::stat info {};
  // Only a name that leads to nothing stops here; other failures of stat go on to listnotes.
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT)
    return durable::Error{kListOperation, path, durable::systemReason(ENOENT)};
  return notesfile::listnotes(path);
}

durable::Result<std::vector<NoteText>> readTexts(const QString& path, const notesfile::NoteListing& listing,
                                                   const std::vector<WholeNote>& chosen) {
  std::vector<NoteText> texts;
  texts.reserve(chosen.size());
  for (const WholeNote& whole : chosen) {
    NoteText note;
    for (std::size_t k = 0; k < whole.count; ++k) {
      const notesfile::ListedNote& listed = listing.notes.at(whole.first + k);
      auto read = notesfile::readrecord(path, listed.position);
      if (!read)
        return read.error();
      const QByteArray& record = read.value();
      // A record that no longer holds what was listed: the file has changed.
      if (notesfile::listedKey(record.constData()) != listed.key)
        return changedWhileRead(path);
      const notesfile::noterec rec = notesfile::decodeRecord(record.constData());
      if (k == 0) {
        note.position = listed.position;
        note.title = notesfile::withoutTrailingSpaces(rec.title);
        note.created = notesfile::withoutTrailingSpaces(rec.created);
      }
      // Blanks at the end of an earlier piece belong to the text, as the next piece goes on right
      // after them.
      note.text += k + 1 < whole.count ? rec.content : notesfile::withoutTrailingSpaces(rec.content);
      note.pieceDates << notesfile::withoutTrailingSpaces(rec.created);
    }
    // The first piece's date counted as often as there are pieces means all are the same; a note
    // of one piece always ends up here.
    if (note.pieceDates.count(note.created) == note.pieceDates.size())
      note.pieceDates.clear();
    texts.push_back(std::move(note));
  }
  struct ::stat info {};
  // Done after the last read, so that a change to a record already read is noticed too.
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    return durable::Error{kListOperation, path, durable::systemReason(errno)};
  if (!(notesfile::FileStamp::of(info) == listing.stamp))
    return changedWhileRead(path);
  return texts;
}

}  // namespace commandline
