#pragma once

// The notes file: listing its notes, reading one, and the three changes
// (adding a note in pieces, replacing a note, deleting a note). Every
// operation opens the file and closes it again before it returns.
//
// A file whose length is not a whole number of records (never one this
// program wrote) is read as if its shorter last piece were completed with
// zero bytes. Changes keep every byte of it: an add writes after the completed
// record, and a rewrite writes the completed record whole.

#include "error.h"
#include "noterec.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace notesfile {

// The notes of a file in file order: the list entry text of each record whose
// num is above 0, and the record position it came from.
struct NoteList {
  QStringList texts;
  QList<int> positions;
};

// Lists the notes. A file that does not exist is created empty.
Result<NoteList> listnotes(const QString& path);

// Reads the record at a 1-based position.
Result<noterec> readnote(const QString& path, int position);

// Stores text under title as one new note per piece, after the last record of
// the file, each numbered with its position, dated today and titled with its
// piece title. An empty text stores nothing. An add that would take the file
// beyond 32767 notes writes nothing. A failure part way keeps the pieces
// written before it, each a whole note; the file always ends on a whole record.
Status appendpieces(const QString& path, const QString& title, const QString& text);

// Puts a new title and text into the note at a position; its number, its date
// and every other byte of the file stay as they were.
Status replacenote(const QString& path, int position, const QString& title, const QString& text);

// Removes the note at a position, leaves out every record whose num is 0 or
// below, and numbers the remaining notes 1, 2, 3 ... in their old order.
Status deletenote(const QString& path, int position);

// Copies a notes file byte for byte to target, replacing any file there.
// Copying a file onto itself leaves it as it is.
Status copynotesfile(const QString& source, const QString& target);

}  // namespace notesfile
