#pragma once

#include <QObject>

class QContextMenuEvent;

namespace windowsystem {
class TextBox;
}

namespace spelling {

class Speller;

// Underlines the misspelt words of a single-line text box (the box draws
// the marks, see TextBox::setMarks) and offers suggestions for them in its
// context menu. Its text is short (a title): it is looked at whole on each
// change. The word being typed waits until the cursor leaves it.
class TitleCheck : public QObject {
  Q_OBJECT

 public:
  TitleCheck(windowsystem::TextBox* box, Speller& speller);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void check();
  void noteCursor(int from, int to);
  bool showContextMenu(QContextMenuEvent* event);
  void replace(int start, int length, const QString& word, const QString& suggestion);

  windowsystem::TextBox* m_box;
  Speller& m_speller;
  int m_typingAt = -1;
};

}  // namespace spelling
