/*
 * Puts the spelling entries above a box's own menu entries and pops the menu up without waiting
 * for the speller. Suggestions it already has go in at once; otherwise a disabled placeholder
 * keeps their place until suggestionsFound() names the word. Choosing an entry calls the word's
 * replace, or has the speller add or ignore the word.
 */
#include "suggestionmenu.h"

#include "speller.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <algorithm>

namespace spelling {
namespace {

const QString kLooking = QStringLiteral("Looking for suggestions...");
const QString kNone = QStringLiteral("(no suggestions)");

QAction* placeholder(QMenu* menu, const QString& text) {
  auto* item = new QAction(text, menu);
  item->setObjectName(QStringLiteral("spellingPlaceholder"));
  item->setEnabled(false);
  return item;
}

// Puts the suggestions (or that there are none) in place of the item that
// said they were being looked for.
void showSuggestions(QMenu* menu, QAction* looking, const QStringList& suggestions, const MenuWord& word) {
  QList<QAction*> items;
  for (const QString& suggestion : suggestions) {
    auto* item = new QAction(suggestion, menu);
    item->setObjectName(QStringLiteral("spellingSuggestion"));
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
    item->setEnabled(word.fits(suggestion));
    QObject::connect(item, &QAction::triggered, menu, [replace = word.replace, suggestion] { replace(suggestion); });
    items.append(item);
  }
  if (items.isEmpty())
    items.append(placeholder(menu, kNone));
  // The placeholder marks where the suggestions go, so it is taken out after they are in. Removing
  // an action does not delete it, hence deleteLater().
  menu->insertActions(looking, items);
  menu->removeAction(looking);
  looking->deleteLater();
}

void addSpellingEntries(QMenu* standard, Speller& speller, const MenuWord& word) {
  // Null for an empty menu; inserting before null appends, so the entries are still added.
  QAction* first = standard->actions().value(0);
  QList<QAction*> entries;
  QAction* looking = nullptr;
  if (word.editable) {
    looking = placeholder(standard, kLooking);
    entries.append(looking);
    // Null stands for a separator in the loop below.
    entries.append(nullptr);
  }
  auto* add = new QAction(QStringLiteral("Add to Dictionary"), standard);
  add->setObjectName(QStringLiteral("spellingAddToDictionary"));
  QObject::connect(add, &QAction::triggered, &speller, [&speller, text = word.word] { speller.addToDictionary(text); });
  auto* ignore = new QAction(QStringLiteral("Ignore All"), standard);
  ignore->setObjectName(QStringLiteral("spellingIgnoreAll"));
  QObject::connect(ignore, &QAction::triggered, &speller, [&speller, text = word.word] { speller.ignoreAll(text); });
  entries.append(add);
  entries.append(ignore);
  for (QAction* entry : entries) {
    if (entry)
      standard->insertAction(first, entry);
    else
      standard->insertSeparator(first);
  }
  if (first)
    standard->insertSeparator(first);
  if (!looking)
    return;

  if (const std::optional<QStringList> found = speller.suggestions(word.word)) {
    showSuggestions(standard, looking, *found, word);
    return;
  }
  QPointer<QAction> waiting = looking;
  QObject::connect(&speller, &Speller::suggestionsFound, standard, [standard, waiting, &speller, word](const QString& found) {
    // Once replaced, the placeholder lives on until the event loop deletes it, so its pointer
    // alone proves nothing: without the look in the menu, a repeated signal could add the
    // suggestions twice.
    if (found != word.word || !waiting || !standard->actions().contains(waiting))
      return;
    if (const std::optional<QStringList> suggestions = speller.suggestions(found))
      showSuggestions(standard, waiting, *suggestions, word);
  });
  speller.requestSuggestions(word.word);
}

}  // namespace

void popUpSpellingMenu(QMenu* standard, Speller& speller, const MenuWord& word, const QPoint& at) {
  standard->setObjectName(QStringLiteral("spellingMenu"));
  addSpellingEntries(standard, speller, word);
  standard->setAttribute(Qt::WA_DeleteOnClose);
  standard->popup(at);
}

bool fitsInPlace(qsizetype now, qsizetype replaced, qsizetype suggestion, int maxLength) {
  // With a maximum of 10, a text of 8 whose word of 4 becomes 7 would reach 11 and does not fit. A
  // text already at 12 may swap 5 characters for 5, as it stays at 12.
  return now - replaced + suggestion <= std::max<qsizetype>(maxLength, now);
}

}  // namespace spelling
