// Unsaved typing is never gone for good: the window's typing session
// (typingsession.h) keeps what is typed as a draft beside (not in) the notes
// file, a moment after the user stops typing, and at once whenever the
// typing is dropped. Edit > Restore Unsaved Note brings the last dropped
// typing back. Nothing here asks a question or changes what the boxes and
// modes do.

#include "mainfrm.h"

#include "listbox.h"
#include "notefilter.h"
#include "textboxes.h"
#include "typingsession.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace {

TypingSession* sessionOf(const QObject* window) {
  return window->findChild<TypingSession*>(QStringLiteral("typingsession"), Qt::FindDirectChildrenOnly);
}

}  // namespace

void mainfrm::createDraftKeeping() {
  auto* session = new TypingSession(this);
  session->setObjectName(QStringLiteral("typingsession"));
  session->setTextSource([this] { return TypingSession::Texts{txttitle->text(), txtcontent->text()}; });
  connect(txttitle, &QLineEdit::textEdited, session, &TypingSession::typed);
  connect(txtcontent, &QPlainTextEdit::textChanged, session, &TypingSession::typed);
  connect(session, &TypingSession::droppedChanged, this, [this, session] {
    m_draftToRestore = !session->dropped().isEmpty();
    showCommandStates();
  });
  // Edit while adding: what was typed goes on as the change of the note.
  connect(m_notebook, &Notebook::modeChanged, session, [this, session](Notebook::Mode mode) {
    const int note = selectedNote();
    if (mode == Notebook::Mode::Editing && note >= 0)
      session->editInstead(m_notebook->notes()->at(note).position, m_notebook->notes()->at(note).keyBytes());
  });
}

// The texts the mode began with: typing is what differs from them. What is
// on show while browsing is what Edit would begin from.
void mainfrm::beginTyping() {
  TypingSession* session = sessionOf(this);
  const TypingSession::Texts start{txttitle->text(), txtcontent->text()};
  const int note = selectedNote();
  if (m_notebook->mode() != Notebook::Mode::Adding && note >= 0)
    session->beginEditing(m_notebook->notes()->at(note).position, m_notebook->notes()->at(note).keyBytes(), start);
  else
    session->beginAdding(start);
}

bool mainfrm::typingChanged() const { return m_notebook->hasFile() && sessionOf(this)->typingChanged(); }

void mainfrm::dropTyping() {
  sessionOf(this)->drop().then(this, [this](const durable::Status& kept) {
    if (!kept.ok())
      showError(kept.error());
  });
}

// What is in the boxes was stored in the notes file.
void mainfrm::forgetTyping() { (void)sessionOf(this)->stored(); }

// Said once, when the file is opened: the drafts that earlier sessions left
// come a moment later, read off the window's thread.
QString mainfrm::draftNotice() {
  TypingSession* session = sessionOf(this);
  const QString file = m_notebook->hasFile() ? m_notebook->path() : QString();
  if (file == session->file())
    return QString();
  session->setFile(file).then(this, [this, session, file](const DraftStore::Left& left) {
    if (!m_notebook->hasFile() || m_notebook->path() != file)
      return;
    QString notice;
    if (const QList<Draft> offered = session->dropped(); !offered.isEmpty())
      notice = QStringLiteral("   An unsaved note from %1 was kept: Edit > Restore Unsaved Note brings it back.")
                   .arg(QLocale().toString(offered.first().saved.toLocalTime(), QLocale::ShortFormat));
    for (const durable::Error& damaged : left.damaged)
      notice += QStringLiteral("   An unsaved note could not be read (%1) and was moved aside to %2.")
                    .arg(damaged.reason, damaged.path);
    if (notice.isEmpty())
      return;
    // After what the refresh put there (a read-only file, say).
    m_statusNotice += notice;
    showStatus();
  });
  return QString();
}

// Back into the boxes, in the mode it was typed in: editing the same note
// where that note is still listed as it was, else adding.
void mainfrm::restoreUnsavedNote() {
  TypingSession* session = sessionOf(this);
  if (session->dropped().isEmpty())
    return;
  const QString id = session->dropped().first().id;
  dropTyping();
  const std::optional<TypingSession::Restored> plan = session->restorable(id, *m_notebook->notes());
  if (!plan)
    return;
  int row = plan->row >= 0 ? m_shownNotes->fromNotes(plan->row) : -1;
  if (plan->row >= 0 && row < 0) {
    m_findfield->clear();  // the note it changes is shown again
    row = m_shownNotes->fromNotes(plan->row);
  }
  if (row >= 0) {
    m_notebook->setMode(Notebook::Mode::Browsing);
    selectEntry(row);
    m_notebook->setMode(Notebook::Mode::Editing);
  } else {
    m_notebook->setMode(Notebook::Mode::Adding);
    lab_noteinfo->clear();
    txttitle->setText(QStringLiteral("Title comes Here"));
    txtcontent->setText(QStringLiteral("Content Comes Here"));
  }
  const std::optional<TypingSession::Restored> restored = session->restore(id, *m_notebook->notes());
  txttitle->setText(restored->draft.title);
  txtcontent->setText(restored->draft.text);
}
