// Finding notes as the user types: the find field at the right end of the
// menu bar filters List1 to the notes that hold every word typed. The search
// runs off the window's thread; a new keystroke abandons the one under way.

#include "mainfrm.h"

#include "listbox.h"
#include "notefilter.h"
#include "notefinder.h"
#include "search.h"
#include "typingsession.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>

// The field stands at the right end of the bar above the toolbar: the
// toolbar's twelve buttons of fixed width fill the window's design width
// (they leave some 20 pixels free), so a field among them would go behind
// the toolbar's extension button at the width the window opens with.
void mainfrm::createFindField() {
  const int barHeight = menuBar()->sizeHint().height();
  m_findfield = new QLineEdit(menuBar());
  m_findfield->setObjectName(QStringLiteral("findfield"));
  m_findfield->setPlaceholderText(QStringLiteral("Find"));
  m_findfield->setAccessibleName(QStringLiteral("Find notes"));
  // The bar places the field by its size hint, Qt's usual width for a line.
  m_findfield->setFixedHeight(std::min(barHeight, m_findfield->sizeHint().height()));
  m_findfield->installEventFilter(this);
  menuBar()->setCornerWidget(m_findfield, Qt::TopRightCorner);

  m_finder = new finder::NoteFinder(this);
  connect(m_findfield, &QLineEdit::textChanged, this, &mainfrm::findAsTyped);
  connect(m_finder, &finder::NoteFinder::found, this, &mainfrm::showFound);
  // The notes were listed again: the filter follows them at once, before
  // anything selects among them.
  connect(m_notebook->notes(), &QAbstractItemModel::modelReset, this, &mainfrm::filterListedNotes);
  auto* find = new QShortcut(QKeySequence::Find, this);
  connect(find, &QShortcut::activated, this, &mainfrm::focusFindField);
}

void mainfrm::focusFindField() {
  if (!hasFileInUse())
    return;
  m_findfield->setFocus(Qt::ShortcutFocusReason);
  m_findfield->selectAll();
}

// Escape in the find field clears it and goes back to the list; it never
// reaches the window, where it would cancel a note being typed.
bool mainfrm::handleFindFieldKey(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape)
    return false;
  m_findfield->clear();
  List1->setFocus(Qt::OtherFocusReason);
  return true;
}

// What the field asks for is the typing session's (findstate.h).
void mainfrm::findAsTyped(const QString& text) {
  if (!m_typing->find().setQuery(text)) {
    m_finder->find(QString());  // abandons the search under way
    applyFilter(std::nullopt);
    return;
  }
  m_finder->find(text);
}

void mainfrm::showFound(const finder::FindResult& result) {
  FindState& find = m_typing->find();
  if (!find.isCurrent(result.query))
    return;
  if (result.error) {
    find.setProblem(result.error->message());
    showStatus();
    return;
  }
  find.setProblem(QString());
  applyFilter(result.everyNote ? std::nullopt : std::optional<QList<int>>(result.positions));
}

// Shows the notes found, or all; the note that was selected stays selected
// where it is still shown, without being read again.
void mainfrm::applyFilter(const std::optional<QList<int>>& positions) {
  {
    const QSignalBlocker quiet(List1);
    if (positions)
      m_shownNotes->showOnly(*positions);
    else
      m_shownNotes->showAll();
    const int note = m_notebook->rowOfShownExactly();
    const int shown = m_shownNotes->fromNotes(note);
    if (shown >= 0)
      List1->setCurrentRow(shown);
    else
      List1->clearSelection();
  }
  if (List1->currentRow() >= 0)
    List1->scrollTo(m_shownNotes->index(List1->currentRow(), 0));
  showStatus();
}

// After the notes were listed again (a change, another program's change),
// the same query filters the new list; this waits for the search, which
// reads the file the listing has just brought into the cache.
void mainfrm::filterListedNotes() {
  m_finder->setFile(m_notebook->path());
  FindState& find = m_typing->find();
  if (!hasFileInUse() || !find.asksForNotes()) {
    m_shownNotes->showAll();
    return;
  }
  auto found = finder::search(m_notebook->path(), finder::Query::parse(find.query()));
  if (!found) {
    find.setProblem(found.error().message());
    m_shownNotes->showOnly({});
    return;
  }
  find.setProblem(QString());
  m_shownNotes->showOnly(found.value().matches.positions);
}

// "Using <file>", what was said at opening, a conflict copy beside the file,
// typing that could not be kept, spelling's problems, what the file's history
// could not do, and how many notes the find field shows.
void mainfrm::showStatus() {
  m_keepingShown = keepingNotice();
  QString text = QStringLiteral("Using ") + lab_usefile->text().toLower() + m_statusNotice + mergeNotice() +
                 m_keepingShown + m_spellingNotice + m_historyNotice;
  if (const QString& problem = m_typing->find().problem(); !problem.isEmpty())
    text += QStringLiteral("   ") + problem;
  else if (m_shownNotes->filtering())
    text += QStringLiteral("   %1 of %2 notes match").arg(List1->count()).arg(m_notebook->notes()->count());
  StatusBar1->showMessage(text);
}
