#pragma once

// The notes file: listing its notes, reading one, and the three changes
// (adding a note in pieces, replacing a note, deleting a note). Every
// operation opens the file and closes it again before it returns.
//
// Each change runs under an exclusive lock on the notes file, held only while
// it runs, so that changes from other windows and programs take turns; what a
// change reads of the file it reads under the lock. A change that cannot have
// the lock within durable::lockWait() (5 s) writes nothing and gives an Error
// of Kind::Busy. Listing and reading hold a shared lock while they read, so
// they never see a record half written; they wait for a change under way as
// their Wait says.
//
// Changes are written into the file in place under a rollback journal
// (durable::RollbackJournal), so each costs what it changes and a crash at
// any moment leaves the old contents or the new: an update writes only its
// records, an add only its pieces, a delete moves only the records after
// the note, or rewrites the file through a replacement file where that is
// cheaper (see deletion.cpp). A journal that a crashed change left beside the
// file is rolled back by whoever opens it next, reader or change. What of
// this program must know of a change before it is made (the day's copy of
// the file) hears of it through changeobserver.h.
//
// A file whose length is not a whole number of records (never one this
// program wrote) is read as if its shorter last piece were completed with
// zero bytes. Changes keep every byte of it: an add writes after the completed
// record, an update leaves it as it is, and a delete that moves it writes the
// completed record whole.
//
// Records past position 32767, which num cannot number, are listed and kept
// as recordlayout.h tells. A file of more records than a listing can hold
// (INT_MAX) is refused with a message naming its size.

#include "noterec.h"
#include "outcome.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <array>
#include <ctime>
#include <optional>
#include <vector>

namespace notesfile {

// One listed note: its record position and the fields a listing reads (num,
// created and title), kept as the bytes on disk and decoded only when shown.
struct ListedNote {
  static constexpr std::size_t kKeySize = layout::kNumSize + layout::kCreatedSize + layout::kTitleSize;

  int position = 0;
  std::array<char, kKeySize> key{};  // num, created, title

  qint16 num() const;
  // created and title whole, with their fill: exactly 50 characters.
  QString entryText() const;
  QString created() const;
  QString title() const;
  // The key as a change's expectation (see RecordCheck).
  QByteArray keyBytes() const { return QByteArray(key.data(), static_cast<qsizetype>(key.size())); }
};

// The listed fields of a whole record.
std::array<char, ListedNote::kKeySize> listedKey(const char* record);

// Which file a listing read, and as it was then: another program that
// changes it changes its size or time, one that replaces it its inode.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  qint64 size = -1;
  timespec modified{};

  static FileStamp of(const struct ::stat& info);
  bool operator==(const FileStamp& other) const;
};

// The notes of a file in file order: each record whose num is above 0.
struct NoteListing {
  std::vector<ListedNote> notes;
  FileStamp stamp;

  QStringList texts() const;
  QList<int> positions() const;
};

// Lists the notes. A file that does not exist is created empty. Only the
// file's data is read: its holes hold no notes, so a sparse file lists at
// the speed of its data.
Result<NoteListing> listnotes(const QString& path, Wait wait = Wait::ForWriters);

// Reads the record at a 1-based position.
Result<noterec> readnote(const QString& path, int position, Wait wait = Wait::ForWriters);
// The same record as its 10052 bytes.
Result<QByteArray> readrecord(const QString& path, int position, Wait wait = Wait::ForWriters);

// What a change of one note expects to find at its position: the record's
// bytes as they were read when the note was shown (all 10052), or at least
// its listed fields (ListedNote::keyBytes). Where the record holds anything
// else, or there is no note at the position any more, another window or
// program has changed the file: the change writes nothing and gives an Error
// of Kind::Changed. The check is made under the lock.
struct RecordCheck {
  int position = 0;
  QByteArray expected;
};

// The refusal of a change whose record another program changed.
Error changedByOthers(const QString& operation, const QString& path);

// Stores text under title as one new note per piece, after the last record of
// the file, each numbered with its position, dated today and titled with its
// piece title. An empty text stores nothing. An add that would take the file
// beyond 32767 notes writes nothing. An add is whole or not at all: any
// failure, the final flush included, cuts the file back to its length before
// the add, all pieces together, and so does the next opening after a crash.
Status appendpieces(const QString& path, const QString& title, const QString& text);

// One note of an add of several (appendnotes).
struct NewNote {
  enum class Titles {
    // title is the note's title, and each piece is stored under its piece
    // title, as appendpieces stores them.
    Pieces,
    // title is the first record's title as it is stored, piece prefix and
    // all (a note brought back from an export of the file); the pieces after
    // it are titled as appendpieces titles them, from the title after that
    // prefix where it has one.
    Stored,
  };
  QString title;
  QString text;
  std::optional<QString> created;  // none: today's date, taken anew for each piece
  Titles titles = Titles::Pieces;
};

// Stores the notes, in the order given, after the last record of the file as
// one change: all of them or none, as appendpieces stores one. A note of
// Titles::Pieces with an empty text stores nothing; one of Titles::Stored
// stores a record with an empty content, so that such a note comes back.
// Gives the position of the first record written, 0 when there was nothing to
// store (the file is then not touched), with a warning where the change was
// made but the system could not confirm it is on disk.
Result<int> appendnotes(const QString& path, const QList<NewNote>& notes);

// Puts a new title and text into the note at a position; its number, its date
// and every other byte of the file stay as they were. Only that record is
// written.
Status replacenote(const QString& path, int position, const QString& title, const QString& text);
Status replacenote(const QString& path, const RecordCheck& at, const QString& title, const QString& text);

// Puts a new text, in as many pieces as the note has, into the notes of a
// note stored in pieces, each with its piece title; every piece must hold
// what its check expects. A text of another number of pieces writes nothing
// and gives an error. Only those records are written, as one change.
Status replacepieces(const QString& path, const QList<RecordCheck>& pieces, const QString& title, const QString& text);

// Removes the note at a position, leaves out every record whose num is 0 or
// below, and numbers the remaining notes 1, 2, 3 ... in their old order.
Status deletenote(const QString& path, int position);
Status deletenote(const QString& path, const RecordCheck& at);

// Puts a whole record back into the file, as a note that was deleted or
// replaced is brought back: its created, content and title bytes exactly
// as given, its num that of the position it lands at.
//
// appendrecord adds it after the last record and gives that position; with
// onlyAt, only where that is the position onlyAt (a note deleted last put
// back), else it writes nothing and gives an Error of Kind::Changed.
// insertrecord puts it at at.position, where the record must hold what at
// expects (as for a delete), and moves every record from there on one
// position up, numbering each note with its new position; records whose
// num is 0 or below stay as they are. Neither takes the file beyond 32767
// notes.
Result<int> appendrecord(const QString& path, const QByteArray& record, std::optional<int> onlyAt = std::nullopt);
Status insertrecord(const QString& path, const RecordCheck& at, const QByteArray& record);

// Copies a notes file byte for byte to target, replacing any file there
// under that file's lock, since another window may have it in use. Copying a
// file onto itself leaves it as it is. The notes file is read under its shared
// lock, after any journal left beside it is rolled back, so the copy is of a
// file no change is half way through; its holes stay holes.
Status copynotesfile(const QString& source, const QString& target);

}  // namespace notesfile
