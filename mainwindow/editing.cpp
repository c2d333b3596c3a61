// The editing modes and the commands that move between them.
//
//   mode       Save      Cancel    Update    title and text
//   browsing   disabled  disabled  disabled  locked
//   adding     enabled   enabled   disabled  unlocked
//   editing    disabled  enabled   enabled   unlocked
//
// A change that fails keeps the mode and everything typed, so the user can
// try again; the notes file is as it was before (or, for an add that failed
// part way, holds the whole pieces written before the failure).

#include "mainfrm.h"

#include "messagebox.h"
#include "notesfile.h"
#include "textboxes.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>

using windowsystem::MessageBox;

namespace {

constexpr int kOneRecordOfText = 10000;

}  // namespace

void mainfrm::setMode(bool save, bool cancel, bool update) {
  cmdsave->setEnabled(save);
  cmdcancel->setEnabled(cancel);
  cmdchanges->setEnabled(update);
}

void mainfrm::setBoxesLocked(bool locked) {
  txttitle->setLocked(locked);
  txtcontent->setLocked(locked);
}

int mainfrm::selectedIndex() const {
  const QList<QListWidgetItem*> selected = List1->selectedItems();
  return selected.isEmpty() ? -1 : List1->row(selected.first());
}

// Selecting from the program shows the note just as a user's selection does,
// also when the entry was selected already.
void mainfrm::selectEntry(int row) {
  {
    const QSignalBlocker quiet(List1);
    List1->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  }
  List1->scrollToItem(List1->item(row));
  showSelectedNote();
}

void mainfrm::addnew() {
  setMode(true, true, false);
  setBoxesLocked(false);
  txttitle->setText(QStringLiteral("Title comes Here"));
  txtcontent->setText(QStringLiteral("Content Comes Here"));
  lab_noteinfo->clear();
}

void mainfrm::editnote() {
  if (selectedIndex() < 0) {
    MessageBox::show(this, QStringLiteral("Please select an entry to edit."));
    return;
  }
  setBoxesLocked(false);
  setMode(false, true, true);
}

// Informs that a text too long for one note is stored in pieces.
bool mainfrm::warnIfTooBig() {
  if (txtcontent->textLength() <= kOneRecordOfText)
    return false;
  MessageBox::show(this, QStringLiteral("This note is very big. It will be saved in pieces"), MessageBox::Buttons::Ok,
                   MessageBox::Icon::Information, QStringLiteral("Confirm Save as..."));
  return true;
}

void mainfrm::cmdsaveClick() {
  warnIfTooBig();
  const bool couldSave = cmdsave->isEnabled(), couldCancel = cmdcancel->isEnabled(),
             couldUpdate = cmdchanges->isEnabled();
  cmdcancel->setEnabled(false);
  cmdsave->setEnabled(false);
  if (const auto status = notesfile::appendpieces(fileInUse(), txttitle->text(), txtcontent->text()); !status.ok()) {
    showError(status.error());
    setMode(couldSave, couldCancel, couldUpdate);
    return;
  }
  cmdcancelClick();
  refresh();
}

void mainfrm::cmdchangesClick() {
  if (warnIfTooBig()) {
    // Stored as new notes after the last one; the edited note stays as it was.
    cmdsaveClick();
    return;
  }
  const int row = selectedIndex();
  if (row < 0) {
    MessageBox::show(this, QStringLiteral("Please select an entry to edit."));
    return;
  }
  if (const auto status = notesfile::replacenote(fileInUse(), m_positions.at(row), txttitle->text(), txtcontent->text()); !status.ok()) {
    showError(status.error());
    return;
  }
  cmdcancelClick();
  refresh();
}

// The Cancel step: back to browsing with the last note on show.
void mainfrm::cmdcancelClick() {
  setMode(false, false, false);
  setBoxesLocked(true);
  txttitle->clear();
  txtcontent->clear();
  lab_noteinfo->clear();
  if (List1->count() > 0)
    selectEntry(List1->count() - 1);
}

void mainfrm::remove() {
  const int row = selectedIndex();
  if (row < 0) {
    MessageBox::show(this, QStringLiteral("Please select an entry."));
    return;
  }
  const auto answer = MessageBox::show(this, QStringLiteral("Delete Note?"), MessageBox::Buttons::YesNo,
                                       MessageBox::Icon::None, QStringLiteral("Confirm Delete"));
  if (answer != MessageBox::Answer::Yes)
    return;
  if (const auto status = notesfile::deletenote(fileInUse(), m_positions.at(row)); !status.ok()) {
    showError(status.error());
    return;
  }
  refresh();
}
