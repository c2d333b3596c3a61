#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

// Typing that is not stored in a notes file yet: what was typed for a new
// note or for a change of one, kept outside the notes file so that it
// outlives a Cancel, a crash or the end of the session (see DraftStore).
struct Draft {
  enum class Mode : quint8 { Adding, Editing };

  QString id;  // names its file; not held in the file itself
  Mode mode = Mode::Adding;
  int position = 0;    // editing: the record that was edited
  QByteArray started;  // editing: that record as the edit began from it, all its bytes or at least its listed fields
  QDateTime saved;     // when it was last kept
  QString title;
  QString text;
  // Set just before the typing is stored: a digest of each record it
  // becomes (recordDigest), and where the first of them is looked for
  // first. A draft whose records are found in the notes file was stored,
  // though the program ended before the draft was removed.
  bool storing = false;
  QList<QByteArray> becomes;
  int becomesAt = 0;

  bool operator==(const Draft&) const = default;
};

// One draft file's bytes: a header with its length, the draft, and a
// digest of it, so that a file cut short or damaged is told from a draft.
QByteArray serializeDraft(const Draft& draft);

// What a draft file holds. Never throws and never trusts a length it reads:
// any bytes at all give one of the three outcomes.
struct DraftReading {
  enum class Outcome {
    Read,
    Damaged,  // cut short, or not what a draft file holds
    NotOurs,  // written by a newer version, or kept for another notes file
  };
  Outcome outcome = Outcome::Damaged;
  QList<Draft> drafts;  // Read: one from a draft file, up to two from an old one
  QString problem;      // Damaged: what is wrong, as a reason, e.g. "it is cut short"
};

DraftReading parseDraft(QByteArrayView bytes);

// The single draft file that earlier versions kept for each notes file
// (named by a digest of the notes file's absolute path): the typing in
// progress and the last typing dropped. forFile is the absolute path the
// file must have been kept for.
DraftReading parseOldDrafts(QByteArrayView bytes, const QString& forFile);

// The largest draft file read; a longer one is damaged.
inline constexpr qsizetype kMaxDraftFileSize = 16 * 1024 * 1024;

// The digest of a record's content and title fields (10040 bytes from the
// content's offset), what a stored typing is recognised by.
QByteArray recordDigest(const char* contentAndTitle);
// The records storing title and text makes: as new notes, one for each
// piece; or as the change of one note.
QList<QByteArray> digestsAsNew(const QString& title, const QString& text);
QList<QByteArray> digestsAsChange(const QString& title, const QString& text);

// The start of what was typed, for a list to choose from: the title and
// the text's first words, on one line, at most maxLength characters.
QString firstWords(const Draft& draft, int maxLength = 60);
