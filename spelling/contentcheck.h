#pragma once

#include <QSyntaxHighlighter>
#include <QTimer>

class QContextMenuEvent;

namespace windowsystem {
class MultiLineTextBox;
}

namespace spelling {

class Speller;

// Underlines the misspelt words of a multi-line text box, and offers
// suggestions for them in its context menu.
//
// Qt's highlighter formats each paragraph the text changes in, at once,
// on the window's thread: a keystroke costs a look-up of the words of its
// paragraph in the speller's verdicts. Words not checked yet go to the
// checker's thread, and their paragraphs wait; once verdicts come back they
// are formatted again, a few milliseconds' worth at a time with the
// paragraphs on show first. A text set all at once (a note shown) formats
// only its start at once, and the rest in the same slices.
//
// The word being typed is not checked until the cursor leaves it, so that a
// word is not marked before it is finished.
class ContentCheck : public QSyntaxHighlighter {
  Q_OBJECT

 public:
  ContentCheck(windowsystem::MultiLineTextBox* box, Speller& speller);

  // Paragraphs still waiting for verdicts, or to be formatted again.
  bool waiting() const;

 protected:
  void highlightBlock(const QString& text) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void noteChange(int position, int removed, int added);
  void noteCursor();
  void markWaiting(const QTextBlock& block);
  void checkAgain(bool everything);
  void scheduleSlices();
  void checkSlice();
  bool showContextMenu(QContextMenuEvent* event, bool fromViewport);

  windowsystem::MultiLineTextBox* m_box;
  Speller& m_speller;
  // Where the user is typing: the word there waits until the cursor
  // leaves it. -1: nowhere.
  int m_typingAt = -1;
  // Paragraphs from here on are left to the slices. -1: none.
  int m_deferFrom = -1;
  QTimer m_slices;
  int m_nextBlock = 0;
};

}  // namespace spelling
