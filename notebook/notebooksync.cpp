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

bool Notebook::keepsBase() const { return m_synced.value_or(false) || !m_copies.isEmpty(); }

// The file as the listing found it, recorded after the listing on the disk
// queue, so that the notes show first; the state is only read whole when
// the file is not as the base last saw it.
void Notebook::recordListingLater() {
  if (!keepsBase())
    return;
  // A base not kept only makes a later merge ask more.
  DiskQueue::instance().run([path = m_path] { (void)merge::base::recordListing(path); });
}

void Notebook::lookForConflictCopies() {
  if (!hasFile())
    return;
  DiskQueue::instance().run([path = m_path] { return merge::findConflictCopies(path); }, this,
                            [this, path = m_path](QList<merge::ConflictCopy> copies) {
                              takeConflictCopies(path, std::move(copies));
                            });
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
  m_synced.reset();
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
