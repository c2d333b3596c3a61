// The history of the file in use (notebook.h keeps it): Edit > Undo Delete
// and Undo Update take back the window's last delete or update, Edit >
// Deleted and Earlier Notes... and File > Open Earlier Copy... show what the
// file's history holds, and what the history could not do is said on the
// status bar, once.
//
// Ctrl+Z is Undo only where the focus is not in a text box: there it is the
// box's own, undoing typing (or nothing, in a locked box).

#include "mainfrm.h"

#include "earliercopieswindow.h"
#include "keptnoteswindow.h"
#include "listbox.h"
#include "notefilter.h"
#include "textboxes.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Keeps Undo's keys for the text box it is installed on.
class TypingKeepsUndoKeys : public QObject {
 public:
  TypingKeepsUndoKeys(QAction* undo, QObject* parent) : QObject(parent), m_undo(undo) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride)
      return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    for (const QKeySequence& keys : m_undo->shortcuts()) {
      if (keys == QKeySequence(key->keyCombination())) {
        event->accept();  // the box takes the key: no shortcut
        return true;
      }
    }
    return false;
  }

 private:
  QAction* m_undo;
};

// Shows the history's window of the file in use, made the first time.
template <typename Window>
void showHistoryWindow(QPointer<Window>& window, QWidget* owner, Notebook* notebook) {
  if (window) {
    window->reload();
  } else {
    window = new Window(notebook->path(), owner);
    // A note put back is a change of the file the main window shows.
    QObject::connect(window, &Window::notesFileChanged, notebook, &Notebook::lookForOutsideChange);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace

void mainfrm::createHistory() {
  auto* keys = new TypingKeepsUndoKeys(m_undo, this);
  for (QWidget* box : {static_cast<QWidget*>(txttitle), static_cast<QWidget*>(txtcontent),
                       static_cast<QWidget*>(m_findfield)})
    box->installEventFilter(keys);
  connect(m_notebook, &Notebook::undoableChanged, this, [this] {
    showCommandStates();
    if (m_keptNotesWindow)
      m_keptNotesWindow->reload();  // a note kept, or back
  });
  connect(m_notebook, &Notebook::historyProblem, this, &mainfrm::tellHistoryProblem);
  connect(m_notebook, &Notebook::fileChanged, this, &mainfrm::followFileForHistory);
}

void mainfrm::showHistoryCommandStates(bool idle, bool writable) {
  const std::optional<Notebook::Undoable> undoable = m_notebook->undoable();
  if (!undoable) {
    m_undo->setText(QStringLiteral("&Undo"));
    m_undo->setToolTip(QString());
  } else if (undoable->how == history::HowLeft::Deleted) {
    m_undo->setText(QStringLiteral("&Undo Delete"));
    m_undo->setToolTip(QStringLiteral("Puts \u201C%1\u201D back as note %2").arg(undoable->title).arg(undoable->position));
  } else {
    m_undo->setText(QStringLiteral("&Undo Update"));
    m_undo->setToolTip(
        QStringLiteral("Gives note %1 its title and text back: \u201C%2\u201D").arg(undoable->position).arg(undoable->title));
  }
  if (!writable)
    m_undo->setToolTip(QStringLiteral("The notes file is read-only: ") + m_readOnlyShown + QLatin1Char('.'));
  m_undo->setEnabled(idle && m_fileShown && writable && undoable.has_value());
  m_keptnotes->setEnabled(idle && m_fileShown);
  m_earliercopy->setEnabled(idle && m_fileShown);
}

void mainfrm::undoChange() { track(undoNote()); }

QFuture<void> mainfrm::undoNote() {
  const std::optional<Notebook::Undoable> undoable = m_notebook->undoable();
  if (!undoable)
    return QtFuture::makeReadyFuture();
  dropTyping();  // kept as a draft, as a delete drops it
  const int position = undoable->position;
  return m_notebook->undo()
      .then(this,
            [this, position](const durable::Status& undone) {
              if (!reportChange(undone, QStringLiteral("The note is back.")))
                return reselectAfterFailure();
              // The note that came back is the one on show.
              return refresh().then(this, [this, position] {
                for (int row = 0; row < m_notebook->notes()->count(); ++row) {
                  if (m_notebook->notes()->at(row).position != position)
                    continue;
                  if (const int shown = m_shownNotes->fromNotes(row); shown >= 0)
                    selectEntry(shown);
                  break;
                }
              });
            })
      .unwrap();
}

void mainfrm::showKeptNotes() {
  if (hasFileInUse())
    showHistoryWindow(m_keptNotesWindow, this, m_notebook);
}

void mainfrm::openEarlierCopy() {
  if (hasFileInUse())
    showHistoryWindow(m_earlierCopiesWindow, this, m_notebook);
}

// What the history could not do is said once for each file in use, after
// what the status bar says of the file.
void mainfrm::tellHistoryProblem(Notebook::HistoryPart part, const QString& message) {
  if (m_historyTold.contains(part))
    return;
  m_historyTold.append(part);
  m_historyNotice += QStringLiteral("   ") + message;
  showStatus();
}

// Another file in use: the history's windows and notices were of the last.
void mainfrm::followFileForHistory() {
  const QString file = m_notebook->hasFile() ? m_notebook->path() : QString();
  if (file == m_historyFile)
    return;
  closeHistoryWindows();
  m_historyFile = file;
  m_historyTold.clear();
  m_historyNotice.clear();
}

void mainfrm::closeHistoryWindows() {
  // Each closes the windows of copies it opened with it.
  for (QWidget* window : {static_cast<QWidget*>(m_keptNotesWindow), static_cast<QWidget*>(m_earlierCopiesWindow)})
    if (window)
      window->close();
}
