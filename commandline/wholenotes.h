#pragma once

// Notes as the window's list shows a text saved in pieces: listed notes that
// follow one another titled "[1] T", "[2] T", "[3] T"... (each piece's title
// as Save makes it from the first one's) are one note, whole; any other
// listed note is one on its own.

#include "notesfile.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace commandline {

struct WholeNote {
  std::size_t first = 0;  // into the listing's notes
  std::size_t count = 1;  // its pieces
};

// Every listed note in exactly one whole note, in file order.
std::vector<WholeNote> wholeNotes(const notesfile::NoteListing& listing);

// The whole note that the listed note at index is a piece of.
WholeNote wholeNoteOf(const std::vector<WholeNote>& notes, std::size_t index);

// A whole note as it reads.
struct NoteText {
  int position = 0;  // of its first piece
  QString title;     // the first piece's title as stored, without its fill
  QString created;   // the first piece's date, without its fill
  QStringList pieceDates;  // each piece's date so, where they are not all the same; else empty
  // The pieces' contents one after the other: each whole but the last, which
  // is without its fill, so that stored again in pieces it splits where it
  // did.
  QString text;
};

// The title a note is known by: its title without the piece prefix for 1.
QString titleWithoutPrefix(const QString& title);

// The listing of a file that must exist: listing a path that names nothing
// would create an empty notes file there.
durable::Result<notesfile::NoteListing> listExisting(const QString& path);

// Reads the chosen whole notes. When the file is no longer the one listed
// (another program changed it meanwhile), gives an Error of Kind::Changed:
// list it again and read again.
durable::Result<std::vector<NoteText>> readTexts(const QString& path, const notesfile::NoteListing& listing,
                                                   const std::vector<WholeNote>& chosen);

// How often a command lists and reads again a file that keeps changing.
inline constexpr int kReadTries = 5;

}  // namespace commandline
