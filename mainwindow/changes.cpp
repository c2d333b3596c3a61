// Changes under way. What a handler does with files runs on the disk queue,
// and the handler goes on from there once the job is done; from its first
// job to its last step a handler's work is one flow. While a flow or a job
// of the notebook is under way:
//
//   - the commands are off, but About and Exit: they act on the notes listed
//     and shown, which the work under way is about to change (those that
//     change the file are also off while it cannot be written);
//   - the text boxes are locked and the list takes no clicks or keys that
//     would choose another note: the change is about what they showed when
//     it began, and typing meanwhile would be dropped by the Cancel step
//     that follows it;
//   - the window shows a busy cursor and, once it has waited for the disk
//     longer than a moment, a busy bar beside the status text;
//   - closing the window waits for the end, and so does showing another
//     program's change of the file.
//
// The window keeps painting and answering meanwhile.

#include "mainfrm.h"

#include "delayedprogress.h"
#include "listbox.h"
#include "textboxes.h"
#include "typingsession.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

void mainfrm::createChangeIndicator() {
  m_progress = new DelayedProgress(StatusBar1);
  m_progress->setObjectName(QStringLiteral("changeProgress"));
  m_progress->setMaximumSize(StatusBar1->height() * 5, StatusBar1->height() - 6);
  StatusBar1->addPermanentWidget(m_progress);
  connect(m_notebook, &Notebook::busyChanged, this, [this] {
    showCommandStates();
    afterChanges();
  });
  List1->installEventFilter(this);
  List1->viewport()->installEventFilter(this);
}

bool mainfrm::changeUnderWay() const { return m_changes > 0 || m_notebook->busy(); }

// A future takes one continuation only (the next replaces it), so the
// flow's end is told by the future given back.
QFuture<void> mainfrm::track(QFuture<void> flow) {
  if (flow.isFinished())
    return flow;
  beginChange();
  const auto end = [this] {
    if (!m_ending)
      endChange();
  };
  return flow.then(this, end).onCanceled(this, end);
}

void mainfrm::beginChange() {
  ++m_changes;
  showCommandStates();
}

void mainfrm::endChange() {
  --m_changes;
  showCommandStates();
  afterChanges();
}

// What waited for the changes to end.
void mainfrm::afterChanges() {
  if (changeUnderWay())
    return;
  if (std::exchange(m_outsideChangeWaiting, false))
    m_notebook->lookForOutsideChange();
  if (std::exchange(m_closeWhenDone, false))
    close();
}

// Every enabled state of the commands, the three buttons and the text boxes,
// from the file the last refresh showed, the mode, and what is under way.
void mainfrm::showCommandStates() {
  const bool idle = !changeUnderWay();
  const bool file = m_fileShown;
  for (QAction* item : {m_newfile, m_openfile})
    item->setEnabled(idle);
  m_recentfiles->setEnabled(idle && !m_recentfiles->isEmpty());
  for (QAction* item : {m_savefileas, m_closefile})
    item->setEnabled(idle && file);
  for (QMenu* menu : {m_edit, m_options}) {
    menu->menuAction()->setEnabled(file);
    menu->setEnabled(file);
  }
  // A file that cannot be written is only read: the commands that would
  // change it are off, with the reason in their tooltips.
  const bool writable = m_readOnlyShown.isEmpty();
  for (QAction* item : {m_newnote, m_editnote, m_deletenote})
    item->setEnabled(idle && writable);
  m_makehtml->setEnabled(idle);
  m_restorenote->setEnabled(idle && file && writable && m_typing->hasDropped());
  m_printnote->setEnabled(idle && !m_printing);
  showHistoryCommandStates(idle, writable);
  showMergeCommandState();
  showToolbarStates();

  const Notebook::Mode mode = m_notebook->mode();
  cmdsave->setEnabled(idle && writable && mode == Notebook::Mode::Adding);
  cmdcancel->setEnabled(idle && mode != Notebook::Mode::Browsing);
  cmdchanges->setEnabled(idle && writable && mode == Notebook::Mode::Editing);
  setBoxesLocked(!idle || mode == Notebook::Mode::Browsing);

  if (!idle || m_printing)
    setCursor(Qt::BusyCursor);
  else
    unsetCursor();
  m_progress->setWaiting(m_diskWaits > 0 || m_notebook->busy());
}

// While a change is under way the list shows its notes and scrolls, but
// takes no clicks or keys that would choose another note.
bool mainfrm::eventWhileChanging(QObject* watched, QEvent* event) const {
  if (!changeUnderWay() || (watched != List1 && watched != List1->viewport()))
    return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return true;
    case QEvent::MouseMove:
      return static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      return key != Qt::Key_Tab && key != Qt::Key_Backtab;
    }
    default:
      return false;
  }
}

// Unloading the main window takes the About window with it. Nothing is
// saved: notes change only through explicit commands. A change under way is
// let finish first; its outcome may still have to be told. Typing not yet
// kept is kept first, and where it could not be, the user is asked whether
// it may go.
void mainfrm::closeEvent(QCloseEvent* event) {
  if (changeUnderWay()) {
    m_closeWhenDone = true;
    event->ignore();
    return;
  }
  if (!std::exchange(m_typingLetGo, false) && typingAtStake()) {
    event->ignore();
    const QFuture<void> asked = track(afterKeepingTyping([this] {
      m_typingLetGo = true;
      m_closeWhenDone = true;  // once this flow has ended
      return QtFuture::makeReadyFuture();
    }));
    if (asked.isFinished())
      QTimer::singleShot(0, this, &mainfrm::afterChanges);
    return;
  }
  dropTyping();
  if (m_about)
    m_about->close();
  closeHistoryWindows();
  event->accept();
}

// The session manager may end the program as soon as this returns, so the
// typing is on disk by then: the one place the window waits for the queue.
void mainfrm::keepUnsavedTyping() {
  dropTyping();
  DiskQueue::instance().waitForIdle();
}
