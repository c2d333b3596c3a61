// The notebook of a file in a synced folder: the conflict copies that a
// file-sync engine leaves beside the file when it changed on two machines
// before they met, and the base that a merge of such a copy goes by (the
// states the file went through here, merge/basestore.h).
//
// The base is kept only of a file that needs it: one in a synced folder (an
// engine's marker in its folder or above, merge/syncedfolder.h) or with a
// conflict copy beside it. A notebook that is never synced writes nothing
// of it. Both are looked at on the disk queue: the folder at each listing
// and whenever it changes, the markers once for each file in use.

#include "notebook.h"

#include "conflictmerge.h"
#include "diskqueue.h"
#include "syncedfolder.h"

// After each listing, on the disk queue: whether the file lies in a synced
// folder (looked at once for each file in use), its conflict copies, and
// then the file as the listing found it as its base (read whole only where
// the base did not see it so). Not part of the listing, whose notes show
// first: looking means reading the file's folder and those above it. Still
// ahead of any change queued after the listing.
void Notebook::lookAtSyncLater() {
  DiskQueue::instance().run(
      [path = m_path, sync = m_sync] {
        if (!sync->looked) {
          sync->synced = merge::inSyncedFolder(path);
          sync->looked = true;
        }
        QList<merge::ConflictCopy> copies = merge::findConflictCopies(path);
        sync->copies = !copies.isEmpty();
        // A base not kept only makes a later merge ask more.
        if (sync->keepsBase())
          (void)merge::base::recordListing(path);
        return copies;
      },
      this,
      [this, path = m_path](QList<merge::ConflictCopy> copies) { takeConflictCopies(path, std::move(copies)); });
}

void Notebook::lookForConflictCopies() {
  if (!hasFile())
    return;
  DiskQueue::instance().run(
      [path = m_path, sync = m_sync] {
        QList<merge::ConflictCopy> copies = merge::findConflictCopies(path);
        sync->copies = !copies.isEmpty();
        return copies;
      },
      this,
      [this, path = m_path](QList<merge::ConflictCopy> copies) { takeConflictCopies(path, std::move(copies)); });
}

void Notebook::takeConflictCopies(const QString& path, QList<merge::ConflictCopy> copies) {
  if (path != m_path)
    return;  // another file was taken meanwhile
  const auto paths = [](const QList<merge::ConflictCopy>& list) {
    QStringList all;
    for (const merge::ConflictCopy& copy : list)
      all << copy.path;
    return all;
  };
  if (paths(copies) == paths(m_copies))
    return;
  m_copies = std::move(copies);
  emit conflictCopiesChanged();
}

void Notebook::forgetSync() {
  m_sync = std::make_shared<SyncState>();
  if (m_copies.isEmpty())
    return;
  m_copies.clear();
  emit conflictCopiesChanged();
}

QFuture<durable::Status> Notebook::mergeCopy(merge::MergePlan plan) {
  const QString operation = QStringLiteral("merge the conflicting copy into");
  if (plan.notesFile != m_path)
    return QtFuture::makeReadyFuture(durable::Status(
        durable::Error{operation, m_path, QStringLiteral("the merge was planned for another notes file")}));
  // The merge keeps the base itself: the merged file with what the copy
  // brought.
  auto planned = std::make_shared<const merge::MergePlan>(std::move(plan));
  return change(
      operation, [planned](const QString&) { return merge::applyMerge(*planned); }, std::nullopt);
}
