/*
 * Marks the wrong words of a text box and swaps one for a suggestion picked from the context menu.
 * Edits, text changes and news from the speller all lead to check(), which rebuilds the whole list
 * of marks. m_typingAt holds the cursor position of the last edit, or -1 when no word is being
 * typed; check() skips the word there, and noteCursor() ends the wait once the cursor leaves it.
 * The menu path ends in replace(), which edits the box and checks again.
 */
#include "titlecheck.h"

#include "misspeltformat.h"
#include "speller.h"
#include "suggestionmenu.h"
#include "textboxes.h"
#include "words.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>

namespace spelling {

TitleCheck::TitleCheck(windowsystem::TextBox* box, Speller& speller)
    : QObject(box), m_box(box), m_speller(speller) {
  connect(box, &QLineEdit::textEdited, this, [this] {
    m_typingAt = m_box->cursorPosition();
    check();
  });
  connect(box, &QLineEdit::textChanged, this, &TitleCheck::check);
  connect(box, &QLineEdit::cursorPositionChanged, this, &TitleCheck::noteCursor);
  connect(&speller, &Speller::verdictsChanged, this, &TitleCheck::check);
  connect(&speller, &Speller::wordsChecked, this, &TitleCheck::check);
  connect(&speller, &Speller::wordsAllowed, this, &TitleCheck::check);
  box->installEventFilter(this);
}

void TitleCheck::check() {
  QList<QTextLayout::FormatRange> marks;
  if (m_speller.active()) {
    const QString text = m_box->QLineEdit::text();
    // After typing "teh" the cursor at 3 touches the word, which stays unmarked. A space moves it
    // to 4, where wordAt() finds nothing, and teh is checked.
    const WordSpan typing = m_typingAt >= 0 ? wordAt(text, m_typingAt) : WordSpan{};
    static const QTextCharFormat misspelt = misspeltFormat();
    forEachWord(text, [&](WordSpan word) {
      if ((typing.length == 0 || !(word == typing)) &&
          m_speller.verdict(QStringView(text).sliced(word.start, word.length)) == Speller::Verdict::Wrong)
        marks.append(QTextLayout::FormatRange{int(word.start), int(word.length), misspelt});
    });
  }
  // With the speller inactive the list is empty, which clears marks set earlier.
  m_box->setMarks(marks);
}

void TitleCheck::noteCursor(int, int to) {
  if (m_typingAt < 0 || to == m_typingAt)
    return;
  const WordSpan typing = wordAt(m_box->QLineEdit::text(), m_typingAt);
  // Both ends count as inside, so moving within the word keeps it waiting.
  if (typing.length > 0 && to >= typing.start && to <= typing.end()) {
    m_typingAt = to;
    return;
  }
  m_typingAt = -1;
  check();
}

bool TitleCheck::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_box && event->type() == QEvent::ContextMenu)
    return showContextMenu(static_cast<QContextMenuEvent*>(event));
  return false;
}

bool TitleCheck::showContextMenu(QContextMenuEvent* event) {
  if (!m_speller.active())
    return false;
  const QString text = m_box->QLineEdit::text();
  // A menu opened from the keyboard has no pointer position to go by, so the text cursor picks the
  // word.
  const int position = event->reason() == QContextMenuEvent::Mouse ? m_box->cursorPositionAt(event->pos())
                                                                   : m_box->cursorPosition();
  const WordSpan span = wordAt(text, position);
  if (span.length == 0)
    return false;
  const QString word = text.mid(span.start, span.length);
  if (m_speller.verdict(word) != Speller::Verdict::Wrong)
    return false;

  MenuWord menuWord;
  menuWord.word = word;
  menuWord.editable = !m_box->isReadOnly();
  menuWord.fits = [box = m_box, length = span.length](const QString& suggestion) {
    return fitsInPlace(box->QLineEdit::text().size(), length, suggestion.size(), box->userMaxLength());
  };
  // The place and the word are copied, since the text may change before a suggestion is picked;
  // replace() compares them again.
  menuWord.replace = [this, start = int(span.start), length = int(span.length), word](const QString& suggestion) {
    replace(start, length, word, suggestion);
  };
  popUpSpellingMenu(m_box->createStandardContextMenu(), m_speller, menuWord, event->globalPos());
  return true;
}

// QLineEdit makes an edit its own undo step only where the cursor moved
// since the last one: the cursor goes to the word first, so that one undo
// brings back the word and nothing typed before it. The cursor ends after
// the new word where it was in the old one, and stays by its text elsewhere.
void TitleCheck::replace(int start, int length, const QString& word, const QString& suggestion) {
  if (m_box->isReadOnly() || m_box->QLineEdit::text().mid(start, length) != word)
    return;
  const int cursor = m_box->cursorPosition();
  m_box->deselect();
  // Going to the end first makes the cursor move even if it already stood at the start.
  m_box->setCursorPosition(start + length);
  m_box->setCursorPosition(start);
  m_box->cursorForward(true, length);
  m_box->insert(suggestion);
  // Putting these for teh moves a cursor behind the word from 10 to 12.
  if (cursor < start)
    m_box->setCursorPosition(cursor);
  else if (cursor > start + length)
    m_box->setCursorPosition(cursor - length + int(suggestion.size()));
  m_typingAt = -1;
  check();
}

}  // namespace spelling
