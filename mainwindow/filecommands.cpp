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
QFuture<void> mainfrm::refresh() {
  if (!m_notebook->fileChosen())
    newfile();

  showFileOrWelcome();
  QFuture<void> listed = QtFuture::makeReadyFuture();
  if (hasFileInUse()) {
    listed = m_notebook->refresh().then(this, [this](const durable::Status& status) {
      if (!status.ok()) {
        // A file that cannot be read is not taken into use; nothing in it
        // is touched.
        showError(status.error());
        m_notebook->close();
        showFileOrWelcome();
      }
      m_notebook->setFileChosen(true);
    });
  }
  return listed
      .then(this,
            [this] {
              const QString path = m_notebook->path();
              return waitFor([path] {
                if (!path.isEmpty())
                  RecentFiles::add(path);
                return RecentFiles::list();
              });
            })
      .unwrap()
      .then(this, [this](const QStringList& recent) {
        showRecentFiles(recent);
        m_readOnlyShown = m_notebook->readOnlyReason();
        m_statusNotice = (m_readOnlyShown.isEmpty() ? QString() : QStringLiteral("   Read-only: ") + m_readOnlyShown +
                                                                     QLatin1Char('.')) +
                         followFileInUse();
        showReadOnlyReasons();
        showStatus();
        labdate->setText(notesfile::todaytext());
        cmdcancelClick();
      });
}

// The parts of the window shown with a file in use, or the welcome panel.
void mainfrm::showFileOrWelcome() {
  m_fileShown = hasFileInUse();
  mainframe->setVisible(m_fileShown);
  Toolbar1->setVisible(m_fileShown);
  m_findfield->setVisible(m_fileShown);
  showCommandStates();
}

// Asks for the notes file with the open dialog. A name that does not exist
// yet is taken: listing it creates the new, empty notes file.
void mainfrm::newfile() {
  CommonDialog1->setFlags(windowsystem::CommonDialog::kHideReadOnly);
  CommonDialog1->setFilter(kNotesFilter);
  // Read here only for the dialog that comes first, before the window
  // shows; each refresh reads them again on the disk queue.
  if (!m_recentFiles)
    m_recentFiles = RecentFiles::list();
  const std::optional<QString> chosen = CommonDialog1->showOpen(kAllFilesFilter, RecentFiles::lastFolder(*m_recentFiles));
  // Another file takes the place of this one's typing that could not be
  // kept only when the user lets it go; else this file stays, as on Cancel.
  if (chosen && (*chosen == m_notebook->path() || mayLetTypingGo()))
    m_notebook->setFile(*chosen);
}

// File > Recent Files: the file opens as Open File would open it.
void mainfrm::showRecentFiles(const QStringList& files) {
  m_recentFiles = files;
  m_recentfiles->clear();
  for (const QString& path : files) {
    // "&" in a path is shown, not taken for an access key.
    QAction* item = m_recentfiles->addAction(QString(path).replace(QLatin1Char('&'), QLatin1String("&&")));
    connect(item, &QAction::triggered, this, [this, path] { openRecent(path); });
  }
  showCommandStates();
}

void mainfrm::openRecent(const QString& path) {
  if (changeUnderWay())
    return;
  const auto open = [this, path] {
    dropTyping();
    m_notebook->setFile(path);
    m_notebook->setFileChosen(true);
    return refresh();
  };
  track(path == m_notebook->path() ? open() : afterKeepingTyping(open));
}

// The typing is kept before the dialog, so that what could not be kept is
// known once another file is chosen (newfile); the refresh's Cancel step
// drops it.
void mainfrm::newFileCommand() {
  track(keepTypingFirst()
            .then(this,
                  [this] {
                    m_notebook->setFileChosen(false);
                    return refresh();
                  })
            .unwrap());
}

void mainfrm::saveFileAs() { track(copyFileInUse()); }

QFuture<void> mainfrm::copyFileInUse() {
  CommonDialog1->setFlags(windowsystem::CommonDialog::kHideReadOnly);
  CommonDialog1->setFilter(kNotesFilter);
  CommonDialog1->setFileName(QString());
  const std::optional<QString> target = CommonDialog1->showSave();
  if (!target)
    return QtFuture::makeReadyFuture();
  return m_notebook->saveAs(*target)
      .then(this,
            [this](const durable::Status& copied) {
              if (!copied.ok()) {
                showError(copied.error());
                return QtFuture::makeReadyFuture();
              }
              QString done = QStringLiteral("Copied");
              if (copied.warning())
                done += QStringLiteral("\n\n") + copied.warning()->message();
              windowsystem::MessageBox::show(this, done);
              cmdcancelClick();
              return refresh();
            })
      .unwrap();
}

void mainfrm::closeFile() {
  track(afterKeepingTyping([this] {
    dropTyping();
    m_notebook->close();
    return refresh();
  }));
}

// Shows the note of the selected entry, read from its own record.
void mainfrm::showSelectedNote() {
  const int note = selectedNote();
  if (note < 0 || !hasFileInUse())
    return;
  dropTyping();  // a selection while typing replaces the typing
  auto read = m_notebook->show(note);
  if (!read && read.error().kind == durable::Error::Kind::Busy) {
    // Another program is changing the file: the note is read once it is
    // done, off the window's thread, the window busy meanwhile.
    track(m_notebook->showLater(note).then(this, [this, note](const durable::Result<notesfile::noterec>& later) {
      // A note listed anew meanwhile is shown by the selection that follows.
      const bool stale = !later && later.error().kind == durable::Error::Kind::Changed;
      if (selectedNote() == note && !stale)
        showNote(later);
    }));
    return;
  }
  showNote(read);
}

void mainfrm::showNote(const durable::Result<notesfile::noterec>& read) {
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
// keep the note on show where it is still there. While a change of this
// window is under way, that change's own listing comes first.
void mainfrm::showChangeOutside() {
  if (changeUnderWay()) {
    m_outsideChangeWaiting = true;
    return;
  }
  track(m_notebook->refresh().then(this, [this](const durable::Status& listed) {
    if (!listed.ok()) {
      showError(listed.error());
      return;
    }
    const int row = m_notebook->rowOfShown();
    if (const int shown = m_shownNotes->fromNotes(row); shown >= 0)
      selectEntry(shown);
    else
      cmdcancelClick();
  }));
}
