#pragma once

// Files read into notes for `import`:
//
//   - a file an export wrote (txt or md with the head of noteheader.h): the
//     note comes back as it was, its title as stored and its date as the
//     created field held it, its text as it is;
//   - a Gnote or Tomboy note (.note): its title, its text and its creation
//     date;
//   - any other file, as text (Markdown included): titled by its first
//     heading ("# Groceries") for a Markdown file (.md, .markdown), else by
//     its name without the extension, and dated with the day it was last
//     changed.
//
// A text from outside has its line breaks made CR LF and loses the line
// breaks at its end; its title gets its piece prefix, as Save gives one.

#include "notesfile.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace commandline {

struct ImportedFile {
  QString path;
  // What the file gives: one note, or the pieces of one note each on its own
  // (a note whose pieces were saved on different days). None: why not is in
  // `skipped`.
  QList<notesfile::NewNote> notes;
  QString skipped;
};

// Reads one file. An Error names the file and why it cannot be read as a
// note (not there, not a regular file, not UTF-8, a broken .note).
durable::Result<ImportedFile> readImport(const QString& path, const QLocale& locale);

// The first heading of a Markdown text, without its marks; empty if none.
QString firstHeading(const QString& text);

}  // namespace commandline
