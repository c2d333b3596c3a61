#pragma once

#include "recordlayout.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace notesfile {

// One note as it is held in memory. A record read from a file has each text
// field at exactly its width; a record to be written has its texts fitted to
// the widths when it is encoded.
struct noterec {
  qint16 num = 0;
  QString created;  // 10 characters, the date the note was added
  QString content;  // 10000 characters, line breaks as CR LF
  QString title;    // 40 characters
};

// Fills text out on the right with spaces, or cuts it, to width characters
// as the notes file stores them (see codepage.h: a surrogate pair is one).
QString fitField(QStringView text, qsizetype width);

// A field as it is shown: only the trailing U+0020 fill is removed.
QString withoutTrailingSpaces(QStringView field);

// Writes the record's 10052 bytes to out.
void encodeRecord(const noterec& rec, char* out);
noterec decodeRecord(const char* record);

qint16 recordNum(const char* record);
void setRecordNum(char* record, qint16 num);

// Encodes text, fitted to the field's width, over the field's bytes.
void encodeField(QStringView text, char* field, qsizetype width);

// The list entry of a record: created and title whole, with their fill,
// exactly 50 characters.
QString entryText(const char* created, const char* title);

// A date as created holds it: in the locale's short date form, or as
// yyyy-MM-dd where that form would not fit the 10 characters of created or
// holds characters the code page has no byte for (the native digits of
// Persian or Bengali, which would be stored as question marks).
QString datetext(QDate date, const QLocale& locale);
// Today's date so, in the given locale or in the default one (QLocale(): the
// system's, unless the program has set another with QLocale::setDefault).
QString todaytext(const QLocale& locale);
QString todaytext();

// A text of L characters is stored as ceil(L / 10000) pieces; piece k holds
// characters (k - 1) * 10000 + 1 up to k * 10000, characters counted as the
// notes file stores them (a surrogate pair is one, never split between two
// pieces). No piece for an empty text.
QList<QStringView> splitPieces(QStringView text);

// "[k] "
QString piecePrefix(int k);
// The piece prefix followed by the title, fitted to 40 characters.
QString pieceTitle(int k, QStringView title);

// The number of records a file of the given size holds; a shorter last piece
// counts as a record (it reads as if completed with zero bytes).
qint64 recordCount(qint64 fileSize);

// Whether the record at a position holds a note, by its num: above 0, or past
// kMaxNotes its position wrapped to 16 bits (see recordlayout.h).
bool holdsNote(qint16 num, qint64 position);
inline bool holdsNote(const char* record, qint64 position) { return holdsNote(recordNum(record), position); }

// The num a change writes for the note at a position: the position, or
// kMaxNotes past it.
qint16 numberFor(qint64 position);

}  // namespace notesfile
