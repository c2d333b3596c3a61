#pragma once

#include "error.h"
#include "keptnote.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The notes that left one notes file by a delete or an update, kept in the
// user's state folder (<state>/history/<key of the notes file>/kept.jtf,
// mode 0600) as entries of two records each (keptnote.h), newest last.
//
// Every operation runs under the kept notes' own exclusive lock, so that two
// windows or programs keeping notes of one file take turns. Keeping a note
// is one append of its entry and one flush: a crash leaves the entry whole
// or cut short, and a cut-short tail is cut away by the next keep. Removing
// entries writes the kept notes anew beside them and renames them into
// place.
namespace history {

class KeptNotes {
 public:
  explicit KeptNotes(QString notesFile);

  // Where they are kept; nothing without a state folder.
  std::optional<QString> storePath() const;

  // Keeps a note, unless that would leave less than minimumFreePercent of
  // the disk free: a failure then, as for every other reason, and the
  // change the note left by goes ahead all the same.
  [[nodiscard]] durable::Status keep(const KeptNote& note, int minimumFreePercent) const;
  // Keeps several notes with one append and one flush; a failure keeps none
  // of them.
  [[nodiscard]] durable::Status keep(const QList<KeptNote>& notes, int minimumFreePercent) const;

  // The whole entries, newest first; none when nothing is kept.
  [[nodiscard]] durable::Result<QList<KeptNote>> list() const;

  // Removes an entry for good; one that is no longer there is no failure.
  [[nodiscard]] durable::Status remove(const QByteArray& id) const;

  // Removes the entries kept before now less days, and gives how many went.
  // Days of 0 keep all.
  [[nodiscard]] durable::Result<int> removeOlderThan(int days, const QDateTime& now) const;

 private:
  QString m_notesFile;
};

}  // namespace history
