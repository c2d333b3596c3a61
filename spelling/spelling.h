#pragma once

// Spell checking for the main window: what the window needs to offer it.

#include <QString>

#include <functional>

class QMenu;
class QObject;

namespace windowsystem {
class MultiLineTextBox;
class TextBox;
}  // namespace windowsystem

namespace spelling {

// Underlines misspelt words in the box and offers suggestions in its
// context menu.
void checkSpelling(windowsystem::TextBox* box);
void checkSpelling(windowsystem::MultiLineTextBox* box);

// Adds the Spelling submenu to the end of menu.
QMenu* addSpellingMenu(QMenu* menu);

// Tells each of spelling's problems (a dictionary that could not be loaded,
// a personal dictionary that could not be read or written) once, through
// tell, on receiver's thread: the window names it on its status bar.
void tellProblems(QObject* receiver, std::function<void(const QString& problem)> tell);

// Finds and loads the dictionaries, off the window's thread: run it once
// the window has first been painted.
void startSpelling();

}  // namespace spelling
