// The file in use: choosing it, the refresh that lists it, showing the
// selected note, and the file commands.

#include "mainfrm.h"

#include "filedialog.h"
#include "listbox.h"
#include "messagebox.h"
#include "notesfile.h"
#include "recentfiles.h"
#include "textboxes.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include "notefilter.h"
#include <QStatusBar>
#include <QToolBar>

namespace {

const QString kNoFile = QStringLiteral("NULL");
const QString kNotesFilter = QStringLiteral("Jotterly Files") + QStringLiteral("(*.jtf)|*.jtf");
// A notes file named without the extension can be found again.
const QString kAllFilesFilter = QStringLiteral("All Files(*)|*");

}  // namespace

void mainfrm::showError(const durable::Error& error) { windowsystem::MessageBox::show(this, error.message()); }

bool mainfrm::reportChange(const durable::Status& status, const QString& done) {
  if (!status.ok()) {
    showError(status.error());
    return false;
  }
  if (status.warning())
    windowsystem::MessageBox::show(this, done + QLatin1Char(' ') + status.warning()->message());
  return true;
}

// The hidden mirrors of the notebook's file in use, written only here.
void mainfrm::showFileInUse() {
  lab_usefile->setText(m_notebook->hasFile() ? m_notebook->path() : kNoFile);
  fileselect_check->setChecked(m_notebook->fileChosen());
}

// The refresh: asks for a file when none has been chosen, lists the file in
// use, sets the window to match and returns to browsing.
void mainfrm::refresh() {
  if (!m_notebook->fileChosen())
    newfile();

  if (hasFileInUse()) {
    if (const durable::Status listed = m_notebook->refresh(); !listed.ok()) {
      // A file that cannot be read is not taken into use; nothing in it is
      // touched.
      showError(listed.error());
      m_notebook->close();
    }
    m_notebook->setFileChosen(true);
  }
  if (hasFileInUse())
    RecentFiles::add(m_notebook->path());
  showRecentFiles();
  mainframe->setVisible(hasFileInUse());
  Toolbar1->setVisible(hasFileInUse());
  m_findfield->setVisible(hasFileInUse());
  for (QAction* item : {m_edit->menuAction(), m_options->menuAction(), m_savefileas, m_closefile})
    item->setEnabled(hasFileInUse());
  m_edit->setEnabled(hasFileInUse());
  m_options->setEnabled(hasFileInUse());

  m_statusNotice = draftNotice();
  showStatus();
  labdate->setText(notesfile::todaytext());
  cmdcancelClick();
  showRestoreState();
}

// Asks for the notes file with the open dialog. A name that does not exist
// yet is taken: listing it creates the new, empty notes file.
void mainfrm::newfile() {
  CommonDialog1->setFlags(windowsystem::CommonDialog::kHideReadOnly);
  CommonDialog1->setFilter(kNotesFilter);
  const std::optional<QString> chosen = CommonDialog1->showOpen(kAllFilesFilter, RecentFiles::lastFolder());
  if (chosen)
    m_notebook->setFile(*chosen);
}

// File > Recent Files: the file opens as Open File would open it.
void mainfrm::showRecentFiles() {
  m_recentfiles->clear();
  for (const QString& path : RecentFiles::list()) {
    // "&" in a path is shown, not taken for an access key.
    QAction* item = m_recentfiles->addAction(QString(path).replace(QLatin1Char('&'), QLatin1String("&&")));
    connect(item, &QAction::triggered, this, [this, path] { openRecent(path); });
  }
  m_recentfiles->setEnabled(!m_recentfiles->isEmpty());
}

void mainfrm::openRecent(const QString& path) {
  dropTyping();
  m_notebook->setFile(path);
  m_notebook->setFileChosen(true);
  refresh();
}

void mainfrm::newFileCommand() {
  dropTyping();
  m_notebook->setFileChosen(false);
  refresh();
}

void mainfrm::saveFileAs() {
  CommonDialog1->setFlags(windowsystem::CommonDialog::kHideReadOnly);
  CommonDialog1->setFilter(kNotesFilter);
  CommonDialog1->setFileName(QString());
  const std::optional<QString> target = CommonDialog1->showSave();
  if (!target)
    return;
  const durable::Status copied = m_notebook->saveAs(*target);
  if (!copied.ok()) {
    showError(copied.error());
    return;
  }
  QString done = QStringLiteral("Copied");
  if (copied.warning())
    done += QStringLiteral("\n\n") + copied.warning()->message();
  windowsystem::MessageBox::show(this, done);
  cmdcancelClick();
  refresh();
}

void mainfrm::closeFile() {
  dropTyping();
  m_notebook->close();
  refresh();
}

// Shows the note of the selected entry, read from its own record.
void mainfrm::showSelectedNote() {
  const int note = selectedNote();
  if (note < 0 || !hasFileInUse())
    return;
  dropTyping();  // a selection while typing replaces the typing
  auto read = m_notebook->show(note);
  if (!read) {
    showError(read.error());
    return;
  }
  const notesfile::noterec& shown = read.value();
  txtcontent->setText(notesfile::withoutTrailingSpaces(shown.content));
  txttitle->setText(notesfile::withoutTrailingSpaces(shown.title));
  txttitle->setCursorPosition(0);
  lab_noteinfo->setText(QStringLiteral("Created on : ") + notesfile::withoutTrailingSpaces(shown.created) +
                        QStringLiteral(".   Size : ") + QString::number(txtcontent->textLength()) +
                        QStringLiteral(" Bytes"));
  beginTyping();
}

// Another program changed the file while it was browsed: list it again and
// keep the note on show where it is still there.
void mainfrm::showChangeOutside() {
  if (const durable::Status listed = m_notebook->refresh(); !listed.ok()) {
    showError(listed.error());
    return;
  }
  const int row = m_notebook->rowOfShown();
  if (const int shown = m_shownNotes->fromNotes(row); shown >= 0)
    selectEntry(shown);
  else
    cmdcancelClick();
}
