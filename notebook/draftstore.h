#pragma once

#include "draft.h"
#include "error.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The drafts of one window's session for one notes file, on disk. Each draft
// is a small file of its own in the notes file's drafts folder
// (durable::notesFileStateFolder("drafts", ...), so one folder however the
// file is reached), named <session>-<draft>.draft, mode 0600, written whole
// through a replacement file; a removal is flushed to disk as a creation is.
// Several windows on one notes file keep their drafts side by side, and none
// overwrites another's.
//
// While a session lives it holds a lock on <session>.lock in that folder, so
// that other sessions leave its drafts alone. A session that ended (the
// window closed, the program crashed or was killed) leaves its drafts; the
// next session to open the notes file adopts them (adoptLeft).
//
// Not thread safe: a store is used by one thread at a time, the disk
// queue's.
class DraftStore {
 public:
  // A new random name for a session or a draft.
  static QString newId();

  DraftStore(const QString& notesFile, const QString& session);
  ~DraftStore();  // release()
  DraftStore(const DraftStore&) = delete;
  DraftStore& operator=(const DraftStore&) = delete;

  const QString& notesFile() const { return m_notesFile; }
  const QString& session() const { return m_session; }
  // The folder, or nothing when there is no state folder to keep drafts in.
  // Found at its first use (it looks at the file system), on the thread
  // that uses the store.
  const std::optional<QString>& folder();
  QString fileOf(const QString& draftId);

  [[nodiscard]] durable::Status keep(const Draft& draft);
  // Removes the draft's file (one that is not there is removed already) and
  // flushes the folder, so that a stored note's draft does not come back
  // after a power cut.
  [[nodiscard]] durable::Status remove(const QString& draftId);

  struct Left {
    QList<Draft> drafts;            // adopted: this session's drafts now
    QList<durable::Error> damaged;  // each unreadable draft, moved aside to the path it names
  };
  // Takes over the drafts that ended sessions left for this notes file, and
  // those an earlier version kept in its single draft file for it, and any
  // of this session's own from an earlier visit. A draft that was stored
  // before its session ended (see Draft::storing) is removed instead. An
  // unreadable draft is moved aside (<name>.damaged), never deleted, and
  // told of once. Best effort: whatever cannot be taken over stays where it
  // is for a later session.
  Left adoptLeft();

  // Lets go of the session's lock; a session that left no draft removes its
  // lock file too. Nothing is kept after it.
  void release();

 private:
  [[nodiscard]] durable::Status ensureLocked();
  [[nodiscard]] durable::Status ensureFolder();
  durable::Status syncFolder(const QString& operation, const QString& shownPath) const;
  bool adoptFile(const QString& name, const QString& draftId, Left& left);
  void adoptOldDrafts(const QString& path, Left& left);
  durable::Error moveAside(const QString& path, const QString& problem);

  QString m_notesFile;
  QString m_session;
  std::optional<QString> m_folder;
  bool m_folderFound = false;
  int m_lock = -1;
  QSet<QString> m_onDisk;  // drafts of this session whose files may exist
};

// Whether the notes file holds the records a draft said it would become,
// one after another: looked for at the draft's position first, then
// anywhere (another window may have deleted notes before it since). A
// draft with no records to become (an empty text stores nothing) was
// stored. A file that cannot be read holds nothing.
bool notesFileHolds(const QString& notesFile, const Draft& draft);
