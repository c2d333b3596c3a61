// Unsaved typing is never gone for good: while a note is added or edited the
// typing is kept as a draft beside (not in) the notes file, a moment after
// the user stops typing, and at once whenever the typing is dropped. Edit >
// Restore Unsaved Note brings the last dropped typing back. Nothing here asks
// a question or changes what the boxes and modes do.

#include "mainfrm.h"

#include "draftstore.h"
#include "listbox.h"
#include "textboxes.h"

#include <QAction>
#include <QLabel>
#include <QLocale>
#include "notefilter.h"
#include <QStatusBar>
#include <QTimer>

namespace {

// How long typing rests before it is kept.
constexpr int kKeepTypingAfterMilliseconds = 2000;

}  // namespace

void mainfrm::createDraftKeeping() {
  m_keepTyping = new QTimer(this);
  m_keepTyping->setSingleShot(true);
  m_keepTyping->setInterval(kKeepTypingAfterMilliseconds);
  connect(m_keepTyping, &QTimer::timeout, this, &mainfrm::keepTyping);
  connect(txttitle, &QLineEdit::textEdited, this, &mainfrm::keepTypingSoon);
  connect(txtcontent, &QPlainTextEdit::textChanged, this, &mainfrm::keepTypingSoon);
}

// The texts the mode began with: typing is what differs from them.
void mainfrm::beginTyping() {
  m_typingStart = {txttitle->text(), txtcontent->text()};
  m_keepTyping->stop();
}

bool mainfrm::typingChanged() const {
  return m_notebook->mode() != Notebook::Mode::Browsing && m_notebook->hasFile() &&
         (txttitle->text() != m_typingStart.title || txtcontent->text() != m_typingStart.text);
}

Draft mainfrm::typingDraft() const {
  Draft draft;
  draft.saved = QDateTime::currentDateTime();
  draft.title = txttitle->text();
  draft.text = txtcontent->text();
  const int note = selectedNote();
  if (m_notebook->mode() == Notebook::Mode::Editing && note >= 0) {
    draft.mode = Draft::Mode::Editing;
    draft.position = m_notebook->notes()->at(note).position;
    draft.expected = m_notebook->notes()->at(note).keyBytes();
  }
  return draft;
}

void mainfrm::keepTypingSoon() {
  if (m_notebook->mode() != Notebook::Mode::Browsing)
    m_keepTyping->start();
}

void mainfrm::keepTyping() {
  if (!typingChanged())
    return;
  // Kept again at the next pause or drop where it fails.
  DiskQueue::instance().run(
      [path = m_notebook->path(), draft = typingDraft()] { (void)DraftStore::keepTyping(path, draft); });
}

void mainfrm::dropTyping() {
  m_keepTyping->stop();
  if (!typingChanged())
    return;
  DiskQueue::instance().run(
      [path = m_notebook->path(), draft = typingDraft()] { return DraftStore::dropTyping(path, draft); }, this,
      [this](const durable::Status& kept) {
        if (!kept.ok())
          showError(kept.error());
      });
  m_typingRestored = false;
  m_typingStart = {txttitle->text(), txtcontent->text()};
  m_draftToRestore = true;
  showCommandStates();
}

// What is in the boxes was stored in the notes file.
void mainfrm::forgetTyping() {
  m_keepTyping->stop();
  DiskQueue::instance().run(
      [path = m_notebook->path(), alsoDropped = m_typingRestored] { DraftStore::stored(path, alsoDropped); });
  if (m_typingRestored)
    m_draftToRestore = false;
  m_typingRestored = false;
  m_typingStart = {txttitle->text(), txtcontent->text()};
}

// On the disk queue, as a refresh lists the file: a leftover of a run that
// ended without dropping its typing becomes the draft to restore, and the
// draft to restore is told of once, when the file is opened.
mainfrm::KeptDrafts mainfrm::lookAtDrafts(const QString& notesFile, bool tell) {
  if (notesFile.isEmpty())
    return {};
  if (tell)
    DraftStore::adoptLeftover(notesFile);
  return {tell, DraftStore::dropped(notesFile)};
}

QString mainfrm::draftNotice(const KeptDrafts& kept) const {
  if (!kept.told || !kept.dropped)
    return QString();
  return QStringLiteral("   An unsaved note from %1 was kept: Edit > Restore Unsaved Note brings it back.")
      .arg(QLocale().toString(kept.dropped->saved, QLocale::ShortFormat));
}

// Back into the boxes, in the mode it was typed in: editing the same note
// where that note is still listed as it was, else adding.
void mainfrm::restoreUnsavedNote() {
  const QString path = m_notebook->path();
  track(waitFor([path] { return DraftStore::dropped(path); })
            .then(this, [this, path](const std::optional<Draft>& draft) {
              if (!draft || path != m_notebook->path())
                return;
              dropTyping();
              int row = -1;
              if (draft->mode == Draft::Mode::Editing) {
                const int note = m_notebook->notes()->rowOf(draft->position, draft->expected);
                if (note >= 0)
                  row = m_shownNotes->fromNotes(note);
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
              beginTyping();
              txttitle->setText(draft->title);
              txtcontent->setText(draft->text);
              m_typingRestored = true;
            }));
}
