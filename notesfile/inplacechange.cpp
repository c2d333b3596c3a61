/*
 * Changes the notes file in place: begin() opens the journal, keep() saves old bytes and notes
 * their ranges, seal() hands those ranges to the observers, and write() and truncate() then alter
 * the file. A failure there or in the flush of commit() goes through undone(), which rolls back
 * and marks the change as over, so that the destructor does not undo it twice.
 */
#include "inplacechange.h"

#include "replacementfile.h"

#include <algorithm>

namespace notesfile {

Result<InPlaceChange> InPlaceChange::begin(RecordFile& file, qint64 reach) {
  auto journal = durable::RollbackJournal::begin(file.target(), file.path(), file.operation(), file.descriptor(),
                                                 file.sizeAtOpen(), reach);
  if (!journal)
    return journal.error();
  return InPlaceChange(file, std::move(journal.value()));
}

Status InPlaceChange::keep(qint64 offset, qint64 size) {
  if (Status kept = m_journal.keep(offset, size); !kept.ok())
    return kept;
  // Bytes past the length at opening have no old content to tell of: in a file of 100 bytes,
  // keep(90, 20) notes 10 bytes from 90.
  const qint64 end = std::min(offset + size, m_file->sizeAtOpen());
  if (offset < end)
    m_overwritten.emplace_back(offset, end - offset);
  return {};
}

Status InPlaceChange::seal() {
  if (Status sealed = m_journal.seal(); !sealed.ok())
    return sealed;
  m_observed.ahead(m_file->path(), m_file->descriptor(), m_overwritten);
  return {};
}

Status InPlaceChange::undone(const Status& failure) {
  // Should putting the old bytes back fail too, the journal stays and the
  // next opening does it; the failure told is the first one.
  m_done = true;
  (void)m_journal.undo();
  m_observed.done();
  return failure;
}

Status InPlaceChange::write(qint64 offset, const char* bytes, qint64 size) {
  if (Status written = m_file->writeAt(offset, bytes, size); !written.ok())
    return undone(written);
  return {};
}

Status InPlaceChange::truncate(qint64 size) {
  if (Status cut = m_file->truncate(size); !cut.ok())
    return undone(cut);
  return {};
}

Status InPlaceChange::commit() {
  // The flush comes before finish(): with the journal gone, a crash could leave a half-written
  // file that nothing restores.
  if (Status synced = m_file->syncData(); !synced.ok())
    return undone(synced);
  m_done = true;
  const Status committed = m_journal.finish();
  m_observed.done();
  if (committed.ok()) {
    durable::ReplacementFile::removeAbandoned(m_file->target());
    (void)m_file->close();
  }
  return committed;
}

}  // namespace notesfile
