// The file in use: choosing it, the refresh that lists it, showing the
// selected note, and the file commands.

#include "mainfrm.h"

#include "filedialog.h"
#include "messagebox.h"
#include "notesfile.h"
#include "textboxes.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>

namespace {

const QString kNoFile = QStringLiteral("NULL");
const QString kNotesFilter = QStringLiteral("Jotterly Files") + QStringLiteral("(*.jtf)|*.jtf");

}  // namespace

QString mainfrm::fileInUse() const { return lab_usefile->text(); }

bool mainfrm::hasFileInUse() const { return fileInUse() != kNoFile; }

void mainfrm::showError(const durable::Error& error) {
  windowsystem::MessageBox::show(this, error.message());
}

// The refresh: asks for a file when none has been chosen, lists the file in
// use, sets the window to match and returns to browsing.
void mainfrm::refresh() {
  if (!fileselect_check->isChecked())
    newfile();

  if (hasFileInUse()) {
    auto listed = notesfile::listnotes(fileInUse());
    if (listed) {
      mainframe->show();
      Toolbar1->show();
      List1->clear();
      const notesfile::NoteListing& notes = listed.value();
      m_positions = notes.positions();
      List1->addItems(notes.texts());
    } else {
      // A file that cannot be read is not taken into use; nothing in it is
      // touched.
      showError(listed.error());
      lab_usefile->setText(kNoFile);
    }
    fileselect_check->setChecked(true);
  }
  if (!hasFileInUse()) {
    mainframe->hide();
    Toolbar1->hide();
    // Nothing of a closed file stays behind, so "NULL" is never read as a path.
    List1->clear();
    m_positions.clear();
  }
  for (QAction* item : {m_edit->menuAction(), m_options->menuAction(), m_savefileas, m_closefile})
    item->setEnabled(hasFileInUse());
  m_edit->setEnabled(hasFileInUse());
  m_options->setEnabled(hasFileInUse());

  StatusBar1->showMessage(QStringLiteral("Using ") + fileInUse().toLower());
  labdate->setText(notesfile::todaytext());
  cmdcancelClick();
}

// Asks for the notes file with the open dialog. A name that does not exist
// yet is taken: listing it creates the new, empty notes file.
void mainfrm::newfile() {
  CommonDialog1->setFlags(windowsystem::CommonDialog::kHideReadOnly);
  CommonDialog1->setFilter(kNotesFilter);
  const std::optional<QString> chosen = CommonDialog1->showOpen();
  if (chosen)
    lab_usefile->setText(*chosen);
}

void mainfrm::newFileCommand() {
  fileselect_check->setChecked(false);
  refresh();
}

void mainfrm::saveFileAs() {
  CommonDialog1->setFlags(windowsystem::CommonDialog::kHideReadOnly);
  CommonDialog1->setFilter(kNotesFilter);
  CommonDialog1->setFileName(QString());
  const std::optional<QString> target = CommonDialog1->showSave();
  if (!target)
    return;
  if (const auto status = notesfile::copynotesfile(fileInUse(), *target); !status.ok()) {
    showError(status.error());
    return;
  }
  windowsystem::MessageBox::show(this, QStringLiteral("Copied"));
  cmdcancelClick();
  refresh();
}

void mainfrm::closeFile() {
  lab_usefile->setText(kNoFile);
  refresh();
}

// Shows the note of the selected entry, read from its own record.
void mainfrm::showSelectedNote() {
  const int row = selectedIndex();
  if (row < 0 || !hasFileInUse())
    return;
  auto read = notesfile::readnote(fileInUse(), m_positions.at(row));
  if (!read) {
    showError(read.error());
    return;
  }
  const notesfile::noterec& note = read.value();
  txtcontent->setText(notesfile::withoutTrailingSpaces(note.content));
  txttitle->setText(notesfile::withoutTrailingSpaces(note.title));
  txttitle->setCursorPosition(0);
  lab_noteinfo->setText(QStringLiteral("Created on : ") + notesfile::withoutTrailingSpaces(note.created) +
                        QStringLiteral(".   Size : ") + QString::number(txtcontent->textLength()) +
                        QStringLiteral(" Bytes"));
}

// The toolbar runs a command by the caption of the clicked button.
void mainfrm::Toolbar1ButtonClick(QAction* button) {
  const QString caption = button->text();
  if (caption == QLatin1String("New Note"))
    addnew();
  else if (caption == QLatin1String("Open File"))
    newFileCommand();
  else if (caption == QLatin1String("Print"))
    printnote();
  else if (caption == QLatin1String("Make HTML"))
    makehtml();
  else if (caption == QLatin1String("Remove"))
    remove();
  else if (caption == QLatin1String("Edit"))
    editnote();
  else if (caption == QLatin1String("About JT"))
    showAbout();
  else if (caption == QLatin1String("Exit"))
    unload();
}
