/*
 * Connects the window's text boxes, menu and status messages to the one Speller. Each function
 * goes through Speller::instance(), so an ignored word or a changed language counts for the title
 * and the content alike.
 */
#include "spelling.h"

#include "contentcheck.h"
#include "speller.h"
#include "spellingmenu.h"
#include "titlecheck.h"

namespace spelling {

void checkSpelling(windowsystem::TextBox* box) { new TitleCheck(box, Speller::instance()); }

void checkSpelling(windowsystem::MultiLineTextBox* box) { new ContentCheck(box, Speller::instance()); }

QMenu* addSpellingMenu(QMenu* menu) {
  auto* spelling = new SpellingMenu(Speller::instance(), menu);
  menu->addMenu(spelling);
  return spelling;
}

void tellProblems(QObject* receiver, std::function<void(const QString& problem)> tell) {
  QObject::connect(&Speller::instance(), &Speller::problem, receiver, std::move(tell));
}

void startSpelling() { Speller::instance().start(); }

}  // namespace spelling
