// Conflict copies of the file in use: when a file-sync engine left one beside
// it (the notebook finds them, notebooksync.cpp), the status bar says so and
// File > Merge Conflicting Copy… merges the oldest into the file in use
// through the merge window (merge/mergewindow.h). Without a copy the item is
// not shown and the status bar says nothing of it: a notebook that is never
// synced looks as it always has.
//
// The plan of the merge and the notes the window shows are read on the disk
// queue; the merge itself is one of the notebook's changes, followed by a
// refresh as every change is.

#include "mainfrm.h"

#include "conflictmerge.h"
#include "mergewindow.h"

#include <QAction>
#include <QMenu>

void mainfrm::createMergeCommands() {
  m_mergecopy = findChild<QAction*>(QStringLiteral("m_mergecopy"), Qt::FindDirectChildrenOnly);
  m_mergecopy->setVisible(false);
  m_file->addAction(m_mergecopy);
  connect(m_notebook, &Notebook::conflictCopiesChanged, this, [this] {
    showCommandStates();
    showStatus();
  });
}

// Shown while the file in use has a conflict copy beside it; on while the
// window browses and could change the file: the merge rewrites the whole
// file, so a note being typed is saved or cancelled first.
void mainfrm::showMergeCommandState() {
  const bool copies = m_fileShown && !m_notebook->conflictCopies().isEmpty();
  m_mergecopy->setVisible(copies);
  m_mergecopy->setEnabled(copies && !changeUnderWay() && m_readOnlyShown.isEmpty() &&
                          m_notebook->mode() == Notebook::Mode::Browsing);
}

QString mainfrm::mergeNotice() const {
  if (!m_fileShown)
    return QString();
  const qsizetype copies = m_notebook->conflictCopies().size();
  if (copies == 0)
    return QString();
  if (copies == 1)
    return QStringLiteral("   A sync engine left a conflicting copy of this file beside it: File > Merge Conflicting "
                          "Copy… merges it.");
  return QStringLiteral("   A sync engine left %1 conflicting copies of this file beside it: File > Merge "
                        "Conflicting Copy… merges them, the oldest first.")
      .arg(copies);
}

void mainfrm::mergeConflictingCopy() {
  if (!m_mergecopy->isEnabled() || m_notebook->conflictCopies().isEmpty())
    return;
  const QString path = m_notebook->path();
  const QString copy = m_notebook->conflictCopies().first().path;
  track(waitFor([path, copy] { return std::make_shared<durable::Result<merge::MergePlan>>(merge::planMerge(path, copy)); })
            .then(this, [this, path](const std::shared_ptr<durable::Result<merge::MergePlan>>& planned) {
              if (!planned->ok()) {
                showError(planned->error());
                return;
              }
              if (path == m_notebook->path())
                showMergeWindow(std::make_shared<const merge::MergePlan>(std::move(planned->value())));
            }));
}

// The window is modal to this one and writes nothing; Merge writes the plan
// as it was settled there.
void mainfrm::showMergeWindow(std::shared_ptr<const merge::MergePlan> plan) {
  const auto loadNotes = [this, plan](int change) {
    return DiskQueue::instance().run([plan, change] { return merge::notesOf(*plan, change); }, this,
                                     [](durable::Result<merge::ChangeNotes> notes) { return notes; });
  };
  auto* window = new MergeWindow(*plan, loadNotes, this);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::WindowModal);
  connect(window, &QDialog::accepted, this, [this, window] { track(mergeAsPlanned(window->plan())); });
  window->open();
}

QFuture<void> mainfrm::mergeAsPlanned(merge::MergePlan plan) {
  return m_notebook->mergeCopy(std::move(plan))
      .then(this,
            [this](const durable::Status& merged) {
              if (!reportChange(merged, QStringLiteral("The conflicting copy was merged.")))
                return reselectAfterFailure();
              return refresh();
            })
      .unwrap();
}
