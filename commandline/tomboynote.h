#pragma once

// Notes of Gnote and Tomboy, one XML file each (.note):
//
//   <note version="0.3" xmlns="http://beatniksoftware.com/tomboy" ...>
//     <title>Groceries</title>
//     <text xml:space="preserve"><note-content version="0.1">Groceries
//
//   milk <bold>and</bold> bread
//   <list><list-item dir="ltr">eggs
//   </list-item></list></note-content></text>
//     <create-date>2024-01-15T10:20:30.1234560+01:00</create-date>
//     <tags><tag>system:notebook:Home</tag></tags>
//   </note>
//
// The content starts with the title as its first line; markup (bold, sizes,
// links) is only the look of the text, list items are shown with a bullet.

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

namespace commandline {

struct TomboyNote {
  QString title;
  QString text;  // the content after its title line, line breaks as LF
  QDate created;  // not valid where the note gives no date
  bool isTemplate = false;  // the program's own template for new notes
};

// The note, or why the XML is none: problem is set then.
std::optional<TomboyNote> readTomboyNote(const QByteArray& xml, QString* problem);

}  // namespace commandline
