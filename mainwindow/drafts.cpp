// Unsaved typing is never gone for good. The window's typing session
// (typingsession.h) keeps what is typed as a draft beside (not in) the notes
// file, a moment after the user stops typing and at once whenever the
// typing is dropped; the window tells it what the user does and shows what
// it holds. Edit > Restore Unsaved Note brings a dropped typing back, the
// last one at once, else the one chosen from the list of them.
//
// Typing that could not be kept (the state folder is read-only or full,
// there is no home) is said on the status bar while the user types, and
// closing the window or taking another file asks before it goes.

#include "mainfrm.h"

#include "choicedialog.h"
#include "listbox.h"
#include "messagebox.h"
#include "notefilter.h"
#include "textboxes.h"
#include "typingsession.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScopedValueRollback>

using windowsystem::MessageBox;

void mainfrm::createDraftKeeping() {
  m_typing->setTextSource([this] { return TypingSession::Texts{txttitle->text(), txtcontent->text()}; });
  connect(txttitle, &QLineEdit::textEdited, m_typing, &TypingSession::typed);
  connect(txtcontent, &QPlainTextEdit::textChanged, m_typing, &TypingSession::typed);
  connect(m_typing, &TypingSession::droppedChanged, this, &mainfrm::showCommandStates);
  // The status bar is written again only where what it says of keeping
  // changes: other notices follow its text (spelling's).
  connect(m_typing, &TypingSession::keepingChanged, this, [this] {
    if (keepingNotice() != m_keepingShown)
      showStatus();
  });
  // Edit while adding: what was typed goes on as the change of the note.
  connect(m_notebook, &Notebook::modeChanged, m_typing, [this](Notebook::Mode mode) {
    const int note = selectedNote();
    if (mode == Notebook::Mode::Editing && note >= 0 && !m_showingRestored)
      m_typing->editInstead(m_notebook->notes()->at(note).position, recordOf(note));
  });
}

// The record an edit of a listed note begins from: all its bytes as it is
// on show, else its listed fields.
QByteArray mainfrm::recordOf(int note) const {
  const notesfile::ListedNote& listed = m_notebook->notes()->at(note);
  if (listed.position == m_notebook->shownPosition() && !m_notebook->shownRecord().isEmpty())
    return m_notebook->shownRecord();
  return listed.keyBytes();
}

// The texts the mode began with: typing is what differs from them. What is
// on show while browsing is what Edit would begin from.
void mainfrm::beginTyping() {
  if (m_showingRestored)
    return;
  const TypingSession::Texts start{txttitle->text(), txtcontent->text()};
  const int note = selectedNote();
  if (m_notebook->mode() != Notebook::Mode::Adding && note >= 0)
    m_typing->beginEditing(m_notebook->notes()->at(note).position, recordOf(note), start);
  else
    m_typing->beginAdding(start);
}

// A typing that cannot be kept stays restorable while the window lives;
// the status bar says so (showStatus).
void mainfrm::dropTyping() {
  if (!m_showingRestored)
    (void)m_typing->drop();
}

// The session follows the file the refresh shows. What ended sessions left
// for it is read off the window's thread and told a moment later; that no
// draft can be kept at all is told once.
QString mainfrm::followFileInUse() {
  const QString file = m_notebook->hasFile() ? m_notebook->path() : QString();
  if (file != m_typing->file()) {
    m_typing->setFile(file).then(this, [this, file](const DraftStore::Left& left) {
      if (!m_notebook->hasFile() || m_notebook->path() != file)
        return;
      QString notice;
      if (const QList<Draft> offered = m_typing->dropped(); offered.size() == 1)
        notice = QStringLiteral("   An unsaved note from %1 was kept: Edit > Restore Unsaved Note brings it back.")
                     .arg(QLocale().toString(offered.first().saved.toLocalTime(), QLocale::ShortFormat));
      else if (offered.size() > 1)
        notice = QStringLiteral("   %1 unsaved notes were kept, the last from %2: Edit > Restore Unsaved Note brings them back.")
                     .arg(offered.size())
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
  }
  if (m_typing->cannotKeep() && !std::exchange(m_noHomeTold, true))
    return QStringLiteral("   No unsaved notes or recent files are kept: there is no home folder.");
  return QString();
}

// What the status bar says while typing cannot be kept; where no draft can
// be kept at all, that was said once at opening.
QString mainfrm::keepingNotice() const {
  if (m_typing->unkept() == 0 || !m_typing->keepProblem() || m_typing->cannotKeep())
    return QString();
  return QStringLiteral("   ") + m_typing->keepProblem()->message();
}

bool mainfrm::typingAtStake() const { return m_typing->typingChanged() || m_typing->unkept() > 0; }

// The typing in progress is kept at once, and what could not be kept is
// tried again, so that what would be lost is known.
QFuture<void> mainfrm::keepTypingFirst() {
  if (!typingAtStake())
    return QtFuture::makeReadyFuture();
  return waitForTyping(m_typing->keepNow());
}

QFuture<void> mainfrm::waitForTyping(QFuture<durable::Status> kept) {
  ++m_diskWaits;
  showCommandStates();
  return kept.then(this, [this](const durable::Status&) {
    --m_diskWaits;
    showCommandStates();
  });
}

// Typing that could not be kept goes only when the user says so.
bool mainfrm::mayLetTypingGo() {
  if (m_typing->unkept() == 0)
    return true;
  const std::optional<durable::Error> problem = m_typing->keepProblem() ? m_typing->keepProblem() : m_typing->cannotKeep();
  const QString question = QStringLiteral("What was typed and not saved could not be kept, and would be lost:\n\n%1")
                               .arg(problem ? problem->message() : QStringLiteral("It is not on disk."));
  return MessageBox::show(this, question, MessageBox::Buttons::DiscardCancel, MessageBox::Icon::None, QString(),
                          MessageBox::Answer::Cancel) == MessageBox::Answer::Discard;
}

QFuture<void> mainfrm::afterKeepingTyping(std::function<QFuture<void>()> then) {
  return keepTypingFirst()
      .then(this, [this, then = std::move(then)] { return mayLetTypingGo() ? then() : QtFuture::makeReadyFuture(); })
      .unwrap();
}

// Back into the boxes, in the mode it was typed in: editing the same note
// where that note is still listed as it was, else adding. With several
// kept, the user chooses, the newest first.
void mainfrm::restoreUnsavedNote() {
  const QList<Draft> offered = m_typing->dropped();
  if (offered.isEmpty())
    return;
  int chosen = 0;
  if (offered.size() > 1) {
    QStringList lines;
    for (const Draft& draft : offered) {
      const QString words = firstWords(draft);
      lines << QLocale().toString(draft.saved.toLocalTime(), QLocale::ShortFormat) + QStringLiteral("   ") +
                   (words.isEmpty() ? QStringLiteral("(nothing typed)") : words);
    }
    const std::optional<int> taken =
        windowsystem::ChoiceDialog::choose(this, QStringLiteral("Restore Unsaved Note"),
                                           QStringLiteral("Unsaved notes, the newest first:"), lines,
                                           QStringLiteral("&Restore"));
    if (!taken)
      return;
    chosen = *taken;
  }
  restoreTyping(offered.at(chosen).id);
}

// The session takes the typing back first (the one in progress dropped):
// what the window then does to show it is not typing of its own.
void mainfrm::restoreTyping(const QString& draftId) {
  const std::optional<TypingSession::Restored> restored = m_typing->restore(draftId, *m_notebook->notes());
  if (!restored)
    return;
  const QScopedValueRollback<bool> showing(m_showingRestored, true);
  int row = restored->row >= 0 ? m_shownNotes->fromNotes(restored->row) : -1;
  if (restored->row >= 0 && row < 0) {
    m_findfield->clear();  // the note it changes is shown again
    row = m_shownNotes->fromNotes(restored->row);
  }
  if (row >= 0) {
    m_notebook->setMode(Notebook::Mode::Browsing);
    selectEntry(row);
    m_notebook->setMode(Notebook::Mode::Editing);
  } else {
    m_notebook->setMode(Notebook::Mode::Adding);
    lab_noteinfo->clear();
  }
  txttitle->setText(restored->draft.title);
  txtcontent->setText(restored->draft.text);
}
