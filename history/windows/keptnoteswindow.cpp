/*
 * Fills a tree with the notes that left a notes file and keeps the panes and buttons in step with
 * jobs on the disk queue. Loading runs from reload to fill, which sets the current row; that
 * change calls showSelected, which starts one more job to learn where a restore would go.
 * Restoring and removing both end by reloading, so the list comes from disk again rather than
 * being edited in place. Each job takes copies of what it needs, touches no widget, and is
 * bracketed by beginWork and endWork on a shared count.
 */
#include "keptnoteswindow.h"

#include "controls.h"
#include "diskqueue.h"
#include "keptnotes.h"
#include "messagebox.h"
#include "restore.h"
#include "retention.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using history::HowLeft;
using history::KeptNote;
using windowsystem::MessageBox;

namespace {

enum Column { When, WhatHappened, DateAndTitle, FirstWords };

// Any value other than Deleted is worded as a replacement, so a new HowLeft value would need its
// own branch here.
QString whatHappened(const KeptNote& note) {
  if (note.how == HowLeft::Deleted)
    return KeptNotesWindow::tr("Deleted, note %1").arg(note.position);
  return KeptNotesWindow::tr("Replaced by \u201C%1\u201D, note %2").arg(note.replacedBy).arg(note.position);
}

// The record's fields can end in padding, which is cut so that the two spaces between date and
// title stay the whole gap, as in "02/02/22  title b".
QString dateAndTitle(const KeptNote& note) {
  const notesfile::noterec rec = note.note();
  return notesfile::withoutTrailingSpaces(rec.created) + QStringLiteral("  ") + notesfile::withoutTrailingSpaces(rec.title);
}

}  // namespace

// Qt::Window keeps this a window of its own even when it has a parent. The controls must exist
// before reload, because beginWork already sets the buttons and the cursor.
KeptNotesWindow::KeptNotesWindow(const QString& notesFile, QWidget* parent)
    : QWidget(parent, Qt::Window), m_notesFile(notesFile) {
  setObjectName(QStringLiteral("keptNotesWindow"));
  setWindowTitle(tr("Deleted and Earlier Notes"));
  // Closing deletes the object, so a window that is going to be closed has to live on the heap.
  setAttribute(Qt::WA_DeleteOnClose);
  buildControls();
  reload();
}

void KeptNotesWindow::buildControls() {
  auto* layout = new QVBoxLayout(this);
  m_heading = new QLabel(tr("Notes deleted from %1 or replaced in it, newest first:")
                             .arg(QFileInfo(m_notesFile).fileName()), this);
  m_heading->setObjectName(QStringLiteral("keptHeading"));
  layout->addWidget(m_heading);

  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("keptList"));
  m_list->setAccessibleName(tr("Deleted and earlier notes"));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setHeaderLabels({tr("When"), tr("What Happened"), tr("Date and Title"), tr("First Words")});
  m_list->header()->setStretchLastSection(true);
  m_heading->setBuddy(m_list);
  layout->addWidget(m_list, 2);

  m_title = historycontrols::noteTitle(QStringLiteral("keptNoteTitle"), this);
  layout->addWidget(m_title);
  m_info = new QLabel(this);
  m_info->setObjectName(QStringLiteral("keptNoteInfo"));
  layout->addWidget(m_info);
  m_text = historycontrols::noteText(QStringLiteral("keptNoteText"), this);
  layout->addWidget(m_text, 3);

  m_where = new QLabel(this);
  m_where->setObjectName(QStringLiteral("keptWhere"));
  m_where->setWordWrap(true);
  layout->addWidget(m_where);
  m_status = historycontrols::statusLine(QStringLiteral("keptStatus"), this);
  layout->addWidget(m_status);

  auto* buttons = new QHBoxLayout;
  m_restore = historycontrols::button(tr("&Restore"), QStringLiteral("restoreButton"), tr("Restore"), this);
  m_remove = historycontrols::button(tr("Remove for &Good"), QStringLiteral("removeButton"), tr("Remove for Good"), this);
  m_close = historycontrols::button(tr("Close"), QStringLiteral("closeButton"), tr("Close"), this);
  buttons->addWidget(m_restore);
  buttons->addWidget(m_remove);
  buttons->addStretch();
  buttons->addWidget(m_close);
  layout->addLayout(buttons);
  resize(720, 520);

  connect(m_list, &QTreeWidget::currentItemChanged, this, &KeptNotesWindow::showSelected);
  connect(m_restore, &QPushButton::clicked, this, &KeptNotesWindow::restoreSelected);
  connect(m_remove, &QPushButton::clicked, this, &KeptNotesWindow::removeSelected);
  connect(m_close, &QPushButton::clicked, this, &QWidget::close);
  // Comes last because it reads the list and both command buttons. Nothing is listed yet, so
  // Restore and Remove start disabled.
  updateButtons();
}

// Jobs can overlap, hence a count and not a flag. Each call needs exactly one endWork, on failure
// too, or the buttons stay disabled and the busy cursor stays on.
void KeptNotesWindow::beginWork() {
  ++m_busy;
  updateButtons();
}

void KeptNotesWindow::endWork() {
  --m_busy;
  updateButtons();
  if (m_busy == 0)
    emit settled();
}

void KeptNotesWindow::updateButtons() {
  const bool one = selected() != nullptr && m_busy == 0;
  m_restore->setEnabled(one);
  m_remove->setEnabled(one);
  setCursor(m_busy > 0 ? Qt::BusyCursor : Qt::ArrowCursor);
}

// Rows are added in the order of m_notes, so a row's index is also the note's index. The pointer
// leads into m_notes and holds only until fill replaces that list; copy the note before handing it
// to a job. Null means no current row.
const KeptNote* KeptNotesWindow::selected() const {
  const QTreeWidgetItem* item = m_list->currentItem();
  if (!item)
    return nullptr;
  const int index = m_list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
  return index >= 0 && index < m_notes.size() ? &m_notes[index] : nullptr;
}

void KeptNotesWindow::reload() {
  beginWork();
  const QString notesFile = m_notesFile;
  DiskQueue::instance()
      .run([notesFile] { return history::KeptNotes(notesFile).list(); })
      .then(this, [this](const durable::Result<QList<KeptNote>>& listed) {
        if (listed)
          fill(listed.value());
        else
          m_status->setText(listed.error().message());
        // Follows fill on purpose: fill selects a row, which starts the place check and raises the
        // count from 1 to 2. This call brings it back to 1, so settled waits for that check as
        // well.
        endWork();
      });
}

void KeptNotesWindow::fill(const QList<KeptNote>& notes) {
  // Read before m_notes is replaced, since selected() looks the note up there. With the id the
  // same note stays selected even if its row has moved; if it is gone, the first row is taken.
  const QByteArray was = selected() ? selected()->id() : QByteArray();
  m_notes = notes;
  m_list->clear();
  QTreeWidgetItem* current = nullptr;
  const QLocale locale;
  for (const KeptNote& note : m_notes) {
    auto* item = new QTreeWidgetItem(m_list, {locale.toString(note.when, QLocale::ShortFormat), whatHappened(note),
                                              dateAndTitle(note), note.firstWords()});
    if (note.id() == was)
      current = item;
  }
  if (!current && m_list->topLevelItemCount() > 0)
    current = m_list->topLevelItem(0);
  m_list->setCurrentItem(current);
  // The last column is left out because the header stretches it over the remaining width.
  for (int column = When; column < FirstWords; ++column)
    m_list->resizeColumnToContents(column);
  // With no rows there is no current item to change, so the panes are emptied by a direct call.
  // The message is set afterwards because showSelected clears m_where.
  if (m_notes.isEmpty()) {
    showSelected();
    m_where->setText(tr("No deleted or replaced notes are kept for this notes file."));
  }
}

void KeptNotesWindow::showSelected() {
  // Needed for the case without a selection, which returns before beginWork would update the
  // buttons.
  updateButtons();
  const KeptNote* note = selected();
  if (!note) {
    m_title->clear();
    m_info->clear();
    m_text->clear();
    m_where->clear();
    return;
  }
  const notesfile::noterec rec = note->note();
  m_title->setText(notesfile::withoutTrailingSpaces(rec.title));
  m_text->setPlainText(notesfile::withoutTrailingSpaces(rec.content));
  m_info->setText(tr("Created on : %1").arg(notesfile::withoutTrailingSpaces(rec.created)));
  // Where a restore would put it, told before the user asks for it.
  const QString notesFile = m_notesFile;
  const KeptNote kept = *note;
  const QByteArray id = kept.id();
  beginWork();
  DiskQueue::instance()
      .run([notesFile, kept] { return history::fitsItsPlace(notesFile, kept); })
      .then(this, [this, id](const durable::Result<bool>& fits) {
        // The selection may have moved on while the job ran. An answer for another note is
        // dropped, but its work is still ended below. A failed check and a check that says no are
        // separate outcomes.
        if (selected() && selected()->id() == id) {
          if (!fits)
            m_where->setText(fits.error().message());
          else if (fits.value())
            m_where->setText(tr("Restore puts it back in its old place, as note %1.").arg(selected()->position));
          else
            m_where->setText(tr("Its old place has changed since: Restore adds it as a new note at the end."));
        }
        endWork();
      });
}

void KeptNotesWindow::restoreSelected() {
  const KeptNote* note = selected();
  // The buttons are disabled during work; this check also covers calls that don't come from them.
  if (!note || isBusy())
    return;
  const QString notesFile = m_notesFile;
  const KeptNote kept = *note;
  beginWork();
  DiskQueue::instance()
      .run([notesFile, kept] {
        // The retention settings are loaded inside the job, so that reading happens on the queue
        // too.
        return history::restore(notesFile, kept, history::Retention::load().minimumFreePercent);
      })
      .then(this, [this](const durable::Result<history::Restored>& restored) {
        if (!restored) {
          MessageBox::show(this, restored.error().message());
        } else {
          // The wording follows what the restore did, not the earlier place check, since the file
          // may have changed in between.
          QString told = restored.value().inPlace
                             ? tr("Restored in its old place, as note %1.").arg(restored.value().position)
                             : tr("Restored as a new note at the end, note %1.").arg(restored.value().position);
          if (restored.value().warning)
            told += QLatin1Char(' ') + restored.value().warning->message();
          m_status->setText(told);
          emit notesFileChanged();
        }
        // Success and failure both pass here, so the list is read anew either way. The status text
        // survives because a successful reload leaves m_status alone.
        endWork();
        reload();
      });
}

void KeptNotesWindow::removeSelected() {
  const KeptNote* note = selected();
  if (!note || isBusy())
    return;
  // Any answer but Yes leaves the note kept, and no work is begun. No is the default answer.
  if (MessageBox::show(this, tr("Remove this note for good? It cannot be brought back."),
                       MessageBox::Buttons::YesNo, MessageBox::Icon::None, tr("Confirm Remove"),
                       MessageBox::Answer::No) != MessageBox::Answer::Yes)
    return;
  const QString notesFile = m_notesFile;
  const QByteArray id = note->id();
  beginWork();
  DiskQueue::instance()
      .run([notesFile, id] { return history::KeptNotes(notesFile).remove(id); })
      .then(this, [this](const durable::Status& removed) {
        if (!removed.ok())
          MessageBox::show(this, removed.error().message());
        else
          m_status->setText(tr("Removed for good."));
        endWork();
        reload();
      });
}
