#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QMenu;

namespace spelling {

class Speller;

// A misspelt word where the user asked for the context menu, and what
// choosing a suggestion does to it.
struct MenuWord {
  QString word;
  bool editable = true;  // a locked box offers no suggestions
  // Whether a suggestion fits in the box's maximum length in the word's place.
  std::function<bool(const QString&)> fits;
  std::function<void(const QString&)> replace;
};

// Whether a text of length now, with replaced characters of it replaced by
// a suggestion, keeps to a box's maximum length: no longer than the maximum,
// or than it was where the program had set a longer text.
bool fitsInPlace(qsizetype now, qsizetype replaced, qsizetype suggestion, int maxLength);

// Pops up the box's standard menu with the spelling entries above its own:
// up to 7 suggestions (filled in as the checker finds them, which can take
// a tenth of a second), "Add to Dictionary" and "Ignore All". A suggestion
// that would make the text longer than the box allows is shown, disabled.
void popUpSpellingMenu(QMenu* standard, Speller& speller, const MenuWord& word, const QPoint& at);

}  // namespace spelling
