/*
 * Shows the notes of one earlier copy read-only and adds the chosen one to the notes file. list()
 * fills the rows and selects the last, the selection makes showSelected() read that record, and
 * takeBackSelected() hands the same record to history::takeBack(). The file work goes through
 * DiskQueue, with results handled in then(). A count of work under way holds Take Back off until
 * the record in m_shown is settled.
 */
#include "earliercopywindow.h"

#include "controls.h"
#include "diskqueue.h"
#include "messagebox.h"
#include "restore.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using windowsystem::MessageBox;

// buildControls() comes before list() because the selection made when the listing arrives depends
// on the connections made there.
EarlierCopyWindow::EarlierCopyWindow(const QString& copy, const QDate& date, const QString& notesFile, QWidget* parent)
    : QWidget(parent, Qt::Window), m_copy(copy), m_notesFile(notesFile) {
  setObjectName(QStringLiteral("earlierCopyWindow"));
  setWindowTitle(tr("%1 as It Was on %2")
                     .arg(QFileInfo(notesFile).fileName(), QLocale().toString(date, QLocale::LongFormat)));
  setAttribute(Qt::WA_DeleteOnClose);
  buildControls();
  list();
}

void EarlierCopyWindow::buildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* columns = new QHBoxLayout;
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("copyNotesList"));
  m_list->setAccessibleName(tr("Notes of the copy"));
  columns->addWidget(m_list, 2);
  auto* shown = new QVBoxLayout;
  m_title = historycontrols::noteTitle(QStringLiteral("copyNoteTitle"), this);
  shown->addWidget(m_title);
  m_info = new QLabel(this);
  m_info->setObjectName(QStringLiteral("copyNoteInfo"));
  shown->addWidget(m_info);
  m_text = historycontrols::noteText(QStringLiteral("copyNoteText"), this);
  shown->addWidget(m_text);
  columns->addLayout(shown, 3);
  layout->addLayout(columns);
  m_status = historycontrols::statusLine(QStringLiteral("copyStatus"), this);
  layout->addWidget(m_status);
  auto* buttons = new QHBoxLayout;
  m_takeBack = historycontrols::button(tr("&Take Back into %1").arg(QFileInfo(m_notesFile).fileName()),
                                       QStringLiteral("takeBackButton"), tr("Take Back"), this);
  m_takeBack->setToolTip(tr("Add the note shown to %1 as a new note at its end").arg(QFileInfo(m_notesFile).fileName()));
  m_close = historycontrols::button(tr("Close"), QStringLiteral("closeButton"), tr("Close"), this);
  buttons->addWidget(m_takeBack);
  buttons->addStretch();
  buttons->addWidget(m_close);
  layout->addLayout(buttons);
  resize(760, 480);

  connect(m_list, &QListWidget::currentRowChanged, this, &EarlierCopyWindow::showSelected);
  connect(m_takeBack, &QPushButton::clicked, this, &EarlierCopyWindow::takeBackSelected);
  connect(m_close, &QPushButton::clicked, this, &QWidget::close);
  m_takeBack->setEnabled(false);
}

// Take Back goes off with any work, so a click can't act on a record that is about to be replaced
// by the next one read.
void EarlierCopyWindow::beginWork() {
  ++m_busy;
  m_takeBack->setEnabled(false);
}

// Only the last work to end decides on the button: it comes on if a record is held, and stays off
// after a failed read or for an empty copy, where m_shown is empty.
void EarlierCopyWindow::endWork() {
  if (--m_busy > 0)
    return;
  m_takeBack->setEnabled(!m_shown.isEmpty());
  emit settled();
}

void EarlierCopyWindow::list() {
  const QString copy = m_copy;
  beginWork();
  DiskQueue::instance()
      .run([copy]() -> durable::Result<notesfile::NoteListing> {
        // Never made anew: listing a file that is not there would.
        if (!QFileInfo::exists(copy))
          return durable::Error{QStringLiteral("read the earlier copy"), copy, durable::systemReason(ENOENT)};
        return notesfile::listnotes(copy);
      })
      .then(this, [this](const durable::Result<notesfile::NoteListing>& listed) {
        if (!listed) {
          m_status->setText(listed.error().message());
        } else {
          // The listing has to be in place before a row is selected, since showSelected() looks
          // the row up in it.
          m_listing = listed.value();
          m_list->addItems(m_listing.texts());
          // Selecting the last row calls showSelected() at once, which begins its own work before
          // this one ends. The count goes 1, 2, 1, 0, so settled() comes once, after the first
          // note is on show.
          if (m_list->count() > 0)
            m_list->setCurrentRow(m_list->count() - 1);
          else
            m_status->setText(tr("This copy holds no notes."));
        }
        endWork();
      });
}

void EarlierCopyWindow::showSelected() {
  const int row = m_list->currentRow();
  // The row is -1 when nothing is selected.
  if (row < 0 || row >= static_cast<int>(m_listing.notes.size()))
    return;
  const QString copy = m_copy;
  // The position comes from the listing, so the record read is the one the row was made from.
  const int position = m_listing.notes[static_cast<size_t>(row)].position;
  beginWork();
  DiskQueue::instance()
      .run([copy, position] { return notesfile::readrecord(copy, position); })
      .then(this, [this, row](const durable::Result<QByteArray>& read) {
        // The selection may have moved on during the read. If row 2 was asked for and row 5 is
        // current now, the answer for 2 is dropped and the one for 5 fills the fields; both still
        // end their work.
        if (m_list->currentRow() == row) {
          if (!read) {
            m_shown.clear();
            m_status->setText(read.error().message());
          } else {
            // The record is held as read, with its trailing spaces, for takeBackSelected(). Only
            // the texts on show are decoded and trimmed, so what is taken back doesn't depend on
            // how it was displayed.
            m_shown = read.value();
            const notesfile::noterec rec = notesfile::decodeRecord(m_shown.constData());
            m_title->setText(notesfile::withoutTrailingSpaces(rec.title));
            m_text->setPlainText(notesfile::withoutTrailingSpaces(rec.content));
            m_info->setText(tr("Created on : %1").arg(notesfile::withoutTrailingSpaces(rec.created)));
          }
        }
        endWork();
      });
}

void EarlierCopyWindow::takeBackSelected() {
  // Checked here as well as by the button's state, so a direct call with no record or during other
  // work does nothing.
  if (m_shown.isEmpty() || isBusy())
    return;
  const QString notesFile = m_notesFile;
  const QByteArray record = m_shown;
  beginWork();
  DiskQueue::instance()
      .run([notesFile, record] { return history::takeBack(notesFile, record); })
      .then(this, [this](const durable::Result<history::TakenBack>& taken) {
        const QString name = QFileInfo(m_notesFile).fileName();
        if (!taken) {
          MessageBox::show(this, taken.error().message());
        } else if (taken.value().added) {
          m_status->setText(tr("Taken back into %1 as note %2.").arg(name).arg(taken.value().position));
          // Sent only when a note was added; where the notes file held it already, nothing changed
          // and listeners have no cause to reload. The record stays in m_shown, so the button
          // comes on again afterwards.
          emit notesFileChanged();
        } else {
          m_status->setText(tr("%1 holds this note already, as note %2.").arg(name).arg(taken.value().position));
        }
        endWork();
      });
}
