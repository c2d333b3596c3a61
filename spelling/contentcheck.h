#pragma once

#include <QObject>
#include <QTimer>

class QContextMenuEvent;
class QTextBlock;

namespace windowsystem {
class MultiLineTextBox;
}

namespace spelling {

class Speller;
struct WordSpan;

// Underlines the misspelt words of a multi-line text box, and offers
// suggestions for them in its context menu.
//
// Each paragraph keeps where its misspelt words and its words not checked
// yet lie. A keystroke looks again only at the whitespace-free piece of
// text it changed and moves the rest along, so that it costs the same in a
// paragraph of 50000 characters as in a line; the underlines go into the
// paragraph's layout at once, before it is painted. Words not checked yet
// go to the checker's thread, and are underlined once their verdict comes.
// A text set at once (a note shown, a long paste) is looked at in slices of
// a few milliseconds after the window has painted it, the paragraphs on
// show first, and so is everything again when the languages change.
//
// Qt's QSyntaxHighlighter would format every paragraph a change touches at
// once and look at each paragraph whole: 15 % more time to show a note of
// 50000 characters with nothing yet to underline, and 3 milliseconds a
// keystroke in one long paragraph.
//
// The word being typed is not checked until the cursor leaves it, so that a
// word is not marked before it is finished.
class ContentCheck : public QObject {
  Q_OBJECT

 public:
  ContentCheck(windowsystem::MultiLineTextBox* box, Speller& speller);

  // Paragraphs still to be looked at, or with words waiting for verdicts.
  bool waiting() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Paragraph;

  void noteChange(int position, int removed, int added);
  void noteCursor();
  WordSpan typingIn(const QTextBlock& block) const;
  void rescan(const QTextBlock& block, Paragraph& paragraph, qsizetype from, qsizetype to);
  int rescanSome(const QTextBlock& block, Paragraph& paragraph);
  void apply(const QTextBlock& block, const Paragraph& paragraph);
  void takeVerdicts(bool ofWrong);
  void checkEverything();
  void scheduleSlices();
  void checkSlice();
  bool showContextMenu(QContextMenuEvent* event, bool fromViewport);

  windowsystem::MultiLineTextBox* m_box;
  Speller& m_speller;
  // Where the user is typing: the word there waits until the cursor
  // leaves it. -1: nowhere.
  int m_typingAt = -1;
  QTimer m_slices;
  int m_nextBlock = 0;
};

}  // namespace spelling
