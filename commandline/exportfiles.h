#pragma once

// An export: one file per whole note in a folder, named by the note's title
// and in one of three forms.
//
//   txt, md  the head of noteheader.h, then the note's text as stored (its
//            line breaks CR LF). The two differ in their extension only:
//            a note's text reads as Markdown as it is.
//   html     a page of its own that any browser shows as the note reads:
//            UTF-8 declared, title and text escaped, line breaks and runs of
//            blanks kept.
//
// Names: the title without its piece prefix, with what file systems refuse
// or take for something else (/ \ : * ? " < > |, control characters, a
// leading dot, trailing dots and blanks) made "_"; "Untitled" for a title
// of nothing else. A name that another note of the export or a file already
// in the folder has (letter case aside) is numbered: "Groceries (2).txt".
// No file in the folder is ever replaced.

#include "wholenotes.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

namespace commandline {

enum class ExportFormat { Text, Markdown, Html };

std::optional<ExportFormat> exportFormatNamed(const QString& name);
QString extensionOf(ExportFormat format);

// A title made into a file name's stem.
QString safeName(const QString& title);

// Names not yet taken in a folder, one after another.
class FileNames {
 public:
  // Takes the names of the files already in the folder.
  explicit FileNames(const QString& folder);
  // The stem, numbered where need be, with the extension; taken from then on.
  QString take(const QString& stem, const QString& extension);

 private:
  QSet<QString> m_taken;  // in lower case
};

// The bytes of a note's file.
QByteArray exportedFile(const NoteText& note, ExportFormat format);

}  // namespace commandline
