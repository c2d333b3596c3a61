/*
 * Fills a window with a row for each daily copy of one notes file and opens the chosen one in a
 * child window. File reads go through DiskQueue, and their results come back to the widgets in
 * then(). The rows appear first with an empty count, and a further read for each copy fills it in.
 * Every read is bracketed by beginWork() and endWork(), so settled() means that list and counts
 * are done. Row numbers of the list and indexes into m_copies must stay the same.
 */
#include "earliercopieswindow.h"

#include "controls.h"
#include "diskqueue.h"
#include "earliercopywindow.h"
#include "notesfile.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order matches the header labels and the texts given to each row, as the values serve as
// column indexes.
enum Column { Date, Size, Notes };

// The notes a copy holds; nothing for one that is gone (a copy is never
// made anew by listing it).
std::optional<qsizetype> notesIn(const QString& copy) {
  if (!QFileInfo::exists(copy))
    return std::nullopt;
  auto listed = notesfile::listnotes(copy);
  if (!listed)
    return std::nullopt;
  return static_cast<qsizetype>(listed.value().notes.size());
}

}  // namespace

// The controls have to exist before reload(), whose result is written into the list and the status
// line. The window deletes itself on close.
EarlierCopiesWindow::EarlierCopiesWindow(const QString& notesFile, QWidget* parent)
    : QWidget(parent, Qt::Window), m_notesFile(notesFile) {
  setObjectName(QStringLiteral("earlierCopiesWindow"));
  setWindowTitle(tr("Earlier Copies of %1").arg(QFileInfo(notesFile).fileName()));
  setAttribute(Qt::WA_DeleteOnClose);
  buildControls();
  reload();
}

void EarlierCopiesWindow::buildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(tr("The copies kept of %1 as it was before the first change of a day:")
                                 .arg(QFileInfo(m_notesFile).fileName()), this);
  heading->setObjectName(QStringLiteral("copiesHeading"));
  heading->setWordWrap(true);
  layout->addWidget(heading);
  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("copiesList"));
  m_list->setAccessibleName(tr("Earlier copies"));
  m_list->setRootIsDecorated(false);
  m_list->setHeaderLabels({tr("Date"), tr("Size"), tr("Notes")});
  heading->setBuddy(m_list);
  layout->addWidget(m_list);
  m_status = historycontrols::statusLine(QStringLiteral("copiesStatus"), this);
  layout->addWidget(m_status);
  auto* buttons = new QHBoxLayout;
  m_open = historycontrols::button(tr("&Open"), QStringLiteral("openCopyButton"), tr("Open"), this);
  m_close = historycontrols::button(tr("Close"), QStringLiteral("closeButton"), tr("Close"), this);
  buttons->addWidget(m_open);
  buttons->addStretch();
  buttons->addWidget(m_close);
  layout->addLayout(buttons);
  resize(480, 360);

  connect(m_list, &QTreeWidget::currentItemChanged, this,
          [this] { m_open->setEnabled(m_list->currentItem() != nullptr); });
  connect(m_list, &QTreeWidget::itemActivated, this, [this] { openSelected(); });
  connect(m_open, &QPushButton::clicked, this, [this] { openSelected(); });
  connect(m_close, &QPushButton::clicked, this, &QWidget::close);
  m_open->setEnabled(false);
}

void EarlierCopiesWindow::beginWork() { ++m_busy; }

// Emits settled() only when the last work under way ends. With three copies the count goes from 1
// to 4 in fill(), to 3 when the listing ends, and to 0 after the third count.
void EarlierCopiesWindow::endWork() {
  if (--m_busy == 0)
    emit settled();
}

void EarlierCopiesWindow::reload() {
  beginWork();
  // The work gets its own copy of the path and not this, because the window may be closed and
  // deleted while the work still waits or runs.
  const QString notesFile = m_notesFile;
  DiskQueue::instance()
      .run([notesFile] { return history::DailyCopies::list(notesFile); })
      .then(this, [this](const QList<history::EarlierCopy>& copies) {
        fill(copies);
        endWork();
      });
}

void EarlierCopiesWindow::fill(const QList<history::EarlierCopy>& copies) {
  m_copies = copies;
  m_list->clear();
  const QLocale locale;
  for (const history::EarlierCopy& copy : m_copies)
    new QTreeWidgetItem(m_list, {locale.toString(copy.date, QLocale::LongFormat), locale.formattedDataSize(copy.size),
                                 QString()});
  if (m_list->topLevelItemCount() > 0)
    m_list->setCurrentItem(m_list->topLevelItem(0));
  m_status->setText(m_copies.isEmpty() ? tr("No copies of this notes file are kept yet.") : QString());
  // Counting the notes reads each copy: one after the other, behind the list.
  for (int row = 0; row < m_copies.size(); ++row) {
    const QString path = m_copies[row].path;
    beginWork();
    DiskQueue::instance().run([path] { return notesIn(path); }).then(this, [this, row, path](std::optional<qsizetype> notes) {
      // A reload may have put another list in place while this count was waiting. The row is
      // written only if it still exists and still stands for the same copy; the work is ended
      // either way, or the window would stay busy.
      if (row < m_copies.size() && m_copies[row].path == path)
        m_list->topLevelItem(row)->setText(Notes, notes ? QLocale().toString(*notes) : tr("unreadable"));
      endWork();
    });
  }
  for (int column = Date; column <= Notes; ++column)
    m_list->resizeColumnToContents(column);
}

EarlierCopyWindow* EarlierCopiesWindow::openSelected() {
  const QTreeWidgetItem* item = m_list->currentItem();
  if (!item)
    return nullptr;
  const int row = m_list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
  // The row picks the copy out of m_copies, so it is checked against that list before use.
  if (row < 0 || row >= m_copies.size())
    return nullptr;
  auto* window = new EarlierCopyWindow(m_copies[row].path, m_copies[row].date, m_notesFile, this);
  // Signal to signal: a note taken back in the child window is passed on to whoever listens to
  // this one.
  connect(window, &EarlierCopyWindow::notesFileChanged, this, &EarlierCopiesWindow::notesFileChanged);
  m_opened.append(window);
  window->show();
  return window;
}
