#pragma once

#include "noterec.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// A note that left its notes file, kept with when and how it left.
//
// It is kept as two records of the notes file's own format, so that the
// kept notes of a file are a notes file too (one a user could open): the
// note's record exactly as it was, then a record whose num is -1, which
// holds no note, carrying the rest as lines of text in its content:
//
//   Jotterly kept note
//   how: deleted                      or replaced
//   when: 2024-05-17T10:22:33.123Z
//   position: 17                      where it was
//   record: <digest of the kept record>
//   left: nothing | listed <hex> | record <digest>
//   sum: <digest of the lines above>
//
// with the date it was kept in created and, for a replaced note, the title
// of the note that took its place in title. The digests tell a whole entry
// from one a crash cut short.
namespace history {

enum class HowLeft { Deleted, Replaced };

// What the change left at the note's place, by which it is told later
// whether that place still holds it: nothing (the note was the last), the
// listed fields of the note that moved up into it (a delete), or the whole
// record that took its place (an update), kept as its digest.
struct LeftBehind {
  enum class Kind { Nothing, Listed, Record };
  Kind kind = Kind::Nothing;
  QByteArray bytes;  // Listed: the 52 listed bytes; Record: the record's digest (digest.h)

  // Whether a record of 10052 bytes is what the change left.
  bool heldBy(const QByteArray& record) const;
  bool operator==(const LeftBehind&) const = default;
};

struct KeptNote {
  static constexpr qsizetype kEntrySize = 2 * 10052;

  HowLeft how = HowLeft::Deleted;
  QDateTime when;     // to the millisecond
  int position = 0;   // its place in the notes file
  QByteArray record;  // its 10052 bytes as they were
  LeftBehind left;
  QString replacedBy;  // replaced: the title of the note that took its place

  // Names it among the kept notes of its file: the digest of when, how and
  // where it left and of its record.
  QByteArray id() const;

  // A note deleted from position; next is the record (or its listed fields)
  // of the note after it as it was listed before the delete, empty when it
  // was the last. The delete moves that note up into position and numbers
  // it so.
  static KeptNote deleted(int position, const QByteArray& record, const QByteArray& next, const QDateTime& when);
  // A note whose title and text were replaced, leaving replacement.
  static KeptNote replaced(int position, const QByteArray& record, const QByteArray& replacement,
                           const QDateTime& when);

  notesfile::noterec note() const { return notesfile::decodeRecord(record.constData()); }
  // The note's title and the start of its text, as they are shown.
  QString title() const;
  QString firstWords(int characters = 80) const;

  // Its two records.
  QByteArray entry() const;
  // An entry read back; nothing when it is not whole.
  static std::optional<KeptNote> fromEntry(const char* entry);
};

// The record a replace leaves: record with the new title and text put in.
QByteArray replacedRecord(const QByteArray& record, const QString& title, const QString& text);

}  // namespace history
