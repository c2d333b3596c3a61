#pragma once

// Spell checking for the main window: what the window needs to offer it.

class QMenu;
class QStatusBar;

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

// Names spelling's problems on the status bar.
void tellProblemsOn(QStatusBar* bar);

// Finds and loads the dictionaries, off the window's thread: run it once
// the window has first been painted.
void startSpelling();

}  // namespace spelling
