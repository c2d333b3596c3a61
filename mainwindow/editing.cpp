// The editing commands. The notebook keeps the mode; the window shows it:
//
//   mode       Save      Cancel    Update    title and text
//   browsing   disabled  disabled  disabled  locked
//   adding     enabled   enabled   disabled  unlocked
//   editing    disabled  enabled   enabled   unlocked
//
// A change that fails keeps the mode and everything typed, so the user can
// try again, and the list is read again so that it shows the file as it is.
// A change that happened is reported as done, even where the system could
// not confirm that it is safely on disk.

#include "mainfrm.h"

#include "codepage.h"
#include "listbox.h"
#include "messagebox.h"
#include "textboxes.h"
#include "typingsession.h"

#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include "notefilter.h"
#include <QTimer>
#include <QToolButton>

using windowsystem::MessageBox;

namespace {

constexpr int kOneRecordOfText = 10000;

}  // namespace

// The buttons and the locks follow the mode, and what is under way
// (changes.cpp).
void mainfrm::showMode(Notebook::Mode) { showCommandStates(); }

void mainfrm::setBoxesLocked(bool locked) {
  txttitle->setLocked(locked);
  txtcontent->setLocked(locked);
}

int mainfrm::selectedIndex() const { return List1->currentRow(); }

int mainfrm::selectedNote() const {
  const int row = selectedIndex();
  return row < 0 ? -1 : m_shownNotes->toNotes(row);
}

// Selecting from the program shows the note just as a user's selection does,
// also when the entry was selected already.
void mainfrm::selectEntry(int row) {
  {
    const QSignalBlocker quiet(List1);
    List1->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  }
  List1->scrollTo(m_shownNotes->index(row, 0));
  showSelectedNote();
}

// After a change failed the list is read again; the note that was selected
// stays selected where the file still holds it unchanged, without showing
// it again over what was typed.
QFuture<void> mainfrm::reselectAfterFailure() {
  return m_notebook->refresh().then(this, [this](const durable::Status& listed) {
    if (!listed.ok())
      return;  // the failure shown already says what is wrong with the file
    const int row = m_notebook->rowOfShownExactly();
    if (row < 0)
      return;
    const QSignalBlocker quiet(List1);
    List1->setCurrentRow(m_shownNotes->fromNotes(row));
  });
}

void mainfrm::addnew() {
  dropTyping();
  m_notebook->setMode(Notebook::Mode::Adding);
  txttitle->setText(QStringLiteral("Title comes Here"));
  txtcontent->setText(QStringLiteral("Content Comes Here"));
  lab_noteinfo->clear();
  beginTyping();
  // Typing replaces the placeholders: the title's at once, the text's when
  // the text box is first entered.
  txttitle->setFocus(Qt::OtherFocusReason);
  txttitle->selectAll();
  m_selectContentPlaceholder = true;
}

bool mainfrm::eventFilter(QObject* watched, QEvent* event) {
  if (eventWhileChanging(watched, event))
    return true;
  if (watched == m_findfield && event->type() == QEvent::KeyPress && handleFindFieldKey(static_cast<QKeyEvent*>(event)))
    return true;
  if (watched == txtcontent && event->type() == QEvent::FocusIn && std::exchange(m_selectContentPlaceholder, false) &&
      m_notebook->mode() == Notebook::Mode::Adding && txtcontent->text() == QLatin1String("Content Comes Here")) {
    // After the click that gave the focus has placed the cursor.
    QTimer::singleShot(0, txtcontent, [box = txtcontent] { box->selectAll(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

// Characters the notes file has no byte for would be stored as "?": asked
// once before anything is stored.
bool mainfrm::acceptsLostCharacters(const QStringList& lost) {
  if (lost.isEmpty())
    return true;
  const QString question =
      QStringLiteral("The notes file cannot hold these characters, so they would be stored as \"?\": %1\n\nSave anyway?")
          .arg(lost.join(QLatin1Char(' ')));
  return MessageBox::show(this, question, MessageBox::Buttons::YesNo, MessageBox::Icon::None, QString(),
                          MessageBox::Answer::No) == MessageBox::Answer::Yes;
}

void mainfrm::editnote() {
  if (selectedIndex() < 0) {
    MessageBox::show(this, QStringLiteral("Please select an entry to edit."));
    return;
  }
  if (m_notebook->mode() == Notebook::Mode::Browsing)
    beginTyping();  // editing from adding keeps what was typed as typing
  m_notebook->setMode(Notebook::Mode::Editing);
}

// Informs that a text too long for one note is stored in pieces. The text's
// length is counted as the notes file stores it, where a character beyond
// the basic plane takes one byte, not the two code units the box counts.
bool mainfrm::warnIfTooBig() {
  if (txtcontent->textLength() <= kOneRecordOfText ||
      notesfile::codepage::encodedSize(txtcontent->text()) <= kOneRecordOfText)
    return false;
  MessageBox::show(this, QStringLiteral("This note is very big. It will be saved in pieces"), MessageBox::Buttons::Ok,
                   MessageBox::Icon::Information, QStringLiteral("Confirm Save as..."));
  return true;
}

void mainfrm::cmdsaveClick() { track(saveNote()); }

// Where the first record of a new note is expected: after the last note
// listed.
int mainfrm::nextPosition() const {
  const NotesModel& listed = *m_notebook->notes();
  return listed.count() > 0 ? listed.at(listed.count() - 1).position + 1 : 1;
}

// Storing goes around the change: the draft records what the typing
// becomes, on the disk queue before the change, and goes once the change
// is made; a change refused or failed leaves the typing as it was.
QFuture<void> mainfrm::saveNote() {
  warnIfTooBig();
  const TypingSession::Texts texts{txttitle->text(), txtcontent->text()};
  if (!acceptsLostCharacters(m_typing->checkBeforeStoring(texts, *m_notebook->notes()).lostCharacters))
    return QtFuture::makeReadyFuture();
  (void)m_typing->storing(TypingSession::StoreAs::NewNotes, texts, nextPosition());
  return m_notebook->add(texts.title, texts.text)
      .then(this, [this](const durable::Status& saved) { return afterStoring(saved, QStringLiteral("The note was saved.")); })
      .unwrap();
}

// What Save and Update do once the note is stored, or was not.
QFuture<void> mainfrm::afterStoring(const durable::Status& stored, const QString& done) {
  if (!reportChange(stored, done)) {
    (void)m_typing->notStored();
    return reselectAfterFailure();
  }
  (void)m_typing->stored();
  cmdcancelClick();
  return refresh();
}

void mainfrm::cmdchangesClick() { track(updateNote()); }

// The change is checked against the record the edit began from, which for
// a restored edit is the record as it was then: a note changed since is
// not written over. An edit already known to be stale is refused without
// the question about characters.
QFuture<void> mainfrm::updateNote() {
  if (warnIfTooBig()) {
    // Stored as new notes after the last one; the edited note stays as it was.
    return saveNote();
  }
  const int note = selectedNote();
  if (note < 0) {
    MessageBox::show(this, QStringLiteral("Please select an entry to edit."));
    return QtFuture::makeReadyFuture();
  }
  const TypingSession::Texts texts{txttitle->text(), txtcontent->text()};
  const TypingSession::StoreCheck check = m_typing->checkBeforeStoring(texts, *m_notebook->notes());
  if (!check.stale && !acceptsLostCharacters(check.lostCharacters))
    return QtFuture::makeReadyFuture();
  const std::optional<notesfile::RecordCheck> started = m_typing->editCheck();
  if (started)
    (void)m_typing->storing(TypingSession::StoreAs::Change, texts, started->position);
  QFuture<durable::Status> updated = started ? m_notebook->update(*started, texts.title, texts.text)
                                             : m_notebook->update(note, texts.title, texts.text);
  return updated
      .then(this,
            [this](const durable::Status& done) { return afterStoring(done, QStringLiteral("The note was updated.")); })
      .unwrap();
}

// The Cancel step: back to browsing with the last note on show.
void mainfrm::cmdcancelClick() {
  dropTyping();
  m_notebook->setMode(Notebook::Mode::Browsing);
  txttitle->clear();
  txtcontent->clear();
  lab_noteinfo->clear();
  if (List1->count() > 0)
    selectEntry(List1->count() - 1);
}

void mainfrm::remove() { track(deleteNote()); }

QFuture<void> mainfrm::deleteNote() {
  const int note = selectedNote();
  if (note < 0) {
    MessageBox::show(this, QStringLiteral("Please select an entry."));
    return QtFuture::makeReadyFuture();
  }
  // No is the default: a stray Enter deletes nothing.
  const auto answer = MessageBox::show(this, QStringLiteral("Delete Note?"), MessageBox::Buttons::YesNo,
                                       MessageBox::Icon::None, QStringLiteral("Confirm Delete"), MessageBox::Answer::No);
  if (answer != MessageBox::Answer::Yes)
    return QtFuture::makeReadyFuture();
  return m_notebook->remove(note)
      .then(this,
            [this](const durable::Status& removed) {
              if (!reportChange(removed, QStringLiteral("The note was deleted.")))
                return reselectAfterFailure();
              return refresh();
            })
      .unwrap();
}
