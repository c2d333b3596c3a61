#pragma once

#include "changeobserver.h"
#include "outcome.h"
#include "recordfile.h"
#include "rollbackjournal.h"

#include <utility>
#include <vector>

namespace notesfile {

// A change written into the notes file itself, under a rollback journal
// (durable::RollbackJournal): first the bytes it will write over are kept
// (keep) and the journal sealed, then the file is written, then commit()
// flushes it and removes the journal. A failure on the way puts the file
// back as it was; a crash leaves a journal that the next opening rolls back.
//
// The observers of the file's changes (changeobserver.h) are told once the
// journal is sealed, before the first write, of the bytes kept: exactly
// those the change writes over or cuts away. They are told again once the
// change is made or undone, before the lock is let go.
class InPlaceChange {
 public:
  // Begins a change of file, open for writing under its exclusive lock,
  // that makes it at most reach bytes long while it runs.
  static Result<InPlaceChange> begin(RecordFile& file, qint64 reach);

  InPlaceChange(InPlaceChange&& other) noexcept
      : m_file(other.m_file),
        m_journal(std::move(other.m_journal)),
        m_overwritten(std::move(other.m_overwritten)),
        m_observed(std::move(other.m_observed)),
        m_done(std::exchange(other.m_done, true)) {}
  InPlaceChange& operator=(InPlaceChange&&) = delete;
  // A change given up on the way, after a failure of its own, is undone.
  ~InPlaceChange() {
    if (!m_done)
      (void)m_journal.undo();
  }

  // Keeps the bytes [offset, offset + size) of the file as they are, before
  // they are written over; only bytes inside its length.
  Status keep(qint64 offset, qint64 size);
  // Only after seal() may the file be written.
  Status seal();

  Status write(qint64 offset, const char* bytes, qint64 size);
  Status truncate(qint64 size);
  // Flushes the file and removes the journal, which makes the change. Once
  // made, the scratch files killed rewrites left beside the file are
  // cleared, still under the lock, and the file is closed, which lets go of
  // it: the change is on disk, and a failing close can lose nothing of it.
  Status commit();

 private:
  InPlaceChange(RecordFile& file, durable::RollbackJournal journal) : m_file(&file), m_journal(std::move(journal)) {}
  Status undone(const Status& failure);

  RecordFile* m_file;
  durable::RollbackJournal m_journal;
  std::vector<std::pair<qint64, qint64>> m_overwritten;  // what keep() kept
  ObservedChange m_observed;
  bool m_done = false;  // committed or undone
};

}  // namespace notesfile
