#pragma once

// The head of an exported note's text or Markdown file, which carries what
// the file's name and time cannot say exactly: the note's title as stored and
// its date as the created field holds it (any 10 characters, in whatever
// form the locale that saved it wrote dates). Written as a block of YAML
// front matter, which Markdown tools show as the page's metadata:
//
//   ---
//   title: "[1] Groceries"
//   created: "12/22/26"
//   ---
//   milk
//
// The values are double-quoted strings with JSON's escapes, which YAML reads
// alike. Lines end in CR LF, as the note's own text does. A note in pieces
// whose pieces were saved on different days (a long note saved at
// midnight) also has the date of each piece:
//
//   piece-dates: ["12/22/26", "12/23/26"]

#include <QString>
#include <QStringList>

#include <optional>

namespace commandline {

struct NoteHeader {
  QString title;
  QString created;
  QStringList pieceDates;  // empty unless the pieces' dates differ
};

QString writeHeader(const NoteHeader& header);

struct HeadedText {
  NoteHeader header;
  QString text;  // everything after the head, as it is
};

// A head of exactly this form (title and created once each, piece-dates at
// most once, either line end), and the text after it; nothing where the file
// does not start with one.
std::optional<HeadedText> readHeader(const QString& file);

// A string in double quotes with JSON's escapes, every control character
// escaped.
QString quoted(QStringView text);

}  // namespace commandline
