#pragma once

// Notes files for the merge tests, written and read note by note: each note
// a date, a title and a text, numbered by its place.

#include "recordidentity.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace fixture {

struct Note {
  QString date;
  QString title;
  QString text;
  bool operator==(const Note&) const = default;
};

// A note named by a word: dated by it, titled and texted after it, so that
// every word gives a note of its own. "b'" and "b''" are b changed in place:
// b's date and title, another text.
Note note(const QString& word);
QList<Note> notes(const QString& words);  // "a b' c +x": space-separated words

// The word a note was made from.
QString wordOf(const Note& note);
QString wordsOf(const QList<Note>& notes);

QByteArray record(qint16 num, const Note& note);
bool writeNotes(const QString& path, const QList<Note>& notes);
// The notes of a file (num above 0), and whether every num is its position.
QList<Note> readNotes(const QString& path, bool* numbered = nullptr);
QString wordsIn(const QString& path);

// The notes as a merge reads them from a file, made in memory.
merge::FileNotes fileNotes(const QList<Note>& notes);

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);
// Every name in a folder, hidden ones included, sorted.
QStringList entriesOf(const QString& folder);

}  // namespace fixture
