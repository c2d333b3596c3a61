#include "contentcheck.h"

#include "misspeltformat.h"
#include "speller.h"
#include "suggestionmenu.h"
#include "textboxes.h"
#include "words.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace spelling {
namespace {

// A text set at once formats this much of its start at once; the rest
// follows in slices, once the window has painted.
constexpr int kFormattedAtOnce = 3000;
// How long one slice of formatting may take on the window's thread.
constexpr qint64 kSliceNanoseconds = 3'000'000;

class BlockState : public QTextBlockUserData {
 public:
  bool waiting = false;
};

bool isWaiting(const QTextBlock& block) {
  const auto* state = static_cast<const BlockState*>(block.userData());
  return state && state->waiting;
}

}  // namespace

ContentCheck::ContentCheck(windowsystem::MultiLineTextBox* box, Speller& speller)
    : QSyntaxHighlighter(static_cast<QObject*>(box)), m_box(box), m_speller(speller) {
  // Connected before the highlighter's own handler of changes, which formats
  // the changed paragraphs at once: these must know of the change first.
  connect(box->document(), &QTextDocument::contentsChange, this, &ContentCheck::noteChange);
  setDocument(box->document());
  connect(box, &QPlainTextEdit::cursorPositionChanged, this, &ContentCheck::noteCursor);
  connect(&speller, &Speller::verdictsChanged, this, [this] { checkAgain(true); });
  connect(&speller, &Speller::wordsChecked, this, [this] { checkAgain(false); });
  m_slices.setSingleShot(true);
  m_slices.setInterval(0);
  connect(&m_slices, &QTimer::timeout, this, &ContentCheck::checkSlice);
  box->installEventFilter(this);
  box->viewport()->installEventFilter(this);
}

bool ContentCheck::waiting() const {
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
    if (isWaiting(block))
      return true;
  return false;
}

void ContentCheck::markWaiting(const QTextBlock& block) {
  auto* state = static_cast<BlockState*>(block.userData());
  if (!state) {
    state = new BlockState;
    const_cast<QTextBlock&>(block).setUserData(state);
  }
  state->waiting = true;
}

void ContentCheck::highlightBlock(const QString& text) {
  auto* state = static_cast<BlockState*>(currentBlockUserData());
  bool waiting = false;
  const int start = currentBlock().position();
  if (m_deferFrom >= 0 && start >= m_deferFrom) {
    waiting = true;
    scheduleSlices();
  } else if (m_speller.active()) {
    WordSpan typing;
    if (m_typingAt >= start && m_typingAt <= start + text.size())
      typing = wordAt(text, m_typingAt - start);
    static const QTextCharFormat misspelt = misspeltFormat();
    forEachWord(text, [&](WordSpan word) {
      if (typing.length > 0 && word == typing)
        return;
      switch (m_speller.verdict(QStringView(text).sliced(word.start, word.length))) {
        case Speller::Verdict::Wrong:
          setFormat(int(word.start), int(word.length), misspelt);
          break;
        case Speller::Verdict::Unknown:
          waiting = true;
          break;
        case Speller::Verdict::Right:
          break;
      }
    });
  }
  if (waiting && !state) {
    state = new BlockState;
    setCurrentBlockUserData(state);
  }
  if (state)
    state->waiting = waiting;
}

void ContentCheck::noteChange(int position, int removed, int added) {
  Q_UNUSED(removed);
  const int before = m_typingAt;
  // A text set as a whole is not being typed.
  const bool whole = position == 0 && added >= document()->characterCount() - 1;
  m_typingAt = (m_box->isReadOnly() || whole) ? -1 : position + added;
  if (before >= 0 && !document()->findBlock(before).contains(position)) {
    const QTextBlock left = document()->findBlock(std::min(before, document()->characterCount() - 1));
    if (left.isValid()) {
      markWaiting(left);
      scheduleSlices();
    }
  }
  if (added > kFormattedAtOnce) {
    m_deferFrom = position + kFormattedAtOnce;
    scheduleSlices();
  }
}

// The word being typed is checked once the cursor has left it.
void ContentCheck::noteCursor() {
  if (m_typingAt < 0)
    return;
  const int cursor = m_box->textCursor().position();
  if (cursor == m_typingAt)
    return;
  const QTextBlock block = document()->findBlock(m_typingAt);
  if (block.contains(cursor)) {
    const WordSpan typing = wordAt(block.text(), m_typingAt - block.position());
    const int offset = cursor - block.position();
    if (typing.length > 0 && offset >= typing.start && offset <= typing.end()) {
      m_typingAt = cursor;
      return;
    }
  }
  m_typingAt = -1;
  if (block.isValid())
    rehighlightBlock(block);
}

void ContentCheck::checkAgain(bool everything) {
  if (everything)
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
      markWaiting(block);
  m_nextBlock = 0;
  scheduleSlices();
}

void ContentCheck::scheduleSlices() {
  if (!m_slices.isActive())
    m_slices.start();
}

// Formats waiting paragraphs again for a few milliseconds, those on show
// first, and comes back for the rest on the next round of the event loop.
void ContentCheck::checkSlice() {
  m_deferFrom = -1;
  QElapsedTimer slice;
  slice.start();
  const QRect view = m_box->viewport()->rect();
  const QTextBlock firstShown = m_box->cursorForPosition(view.topLeft()).block();
  const int lastShown = m_box->cursorForPosition(view.bottomRight()).block().blockNumber();
  for (QTextBlock block = firstShown; block.isValid() && block.blockNumber() <= lastShown; block = block.next())
    if (isWaiting(block))
      rehighlightBlock(block);
  for (QTextBlock block = document()->findBlockByNumber(m_nextBlock); block.isValid(); block = block.next()) {
    if (isWaiting(block))
      rehighlightBlock(block);
    if (slice.nsecsElapsed() > kSliceNanoseconds) {
      m_nextBlock = block.blockNumber() + 1;
      scheduleSlices();
      return;
    }
  }
  m_nextBlock = 0;
}

bool ContentCheck::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ContextMenu)
    return showContextMenu(static_cast<QContextMenuEvent*>(event), watched == m_box->viewport());
  return false;
}

// The word under the pointer, or at the cursor for the Menu key: where it
// is misspelt, the spelling entries come first in the box's menu.
bool ContentCheck::showContextMenu(QContextMenuEvent* event, bool fromViewport) {
  if (!m_speller.active())
    return false;
  const QTextCursor at = event->reason() == QContextMenuEvent::Mouse && fromViewport
                             ? m_box->cursorForPosition(event->pos())
                             : m_box->textCursor();
  const QTextBlock block = at.block();
  const QString text = block.text();
  const WordSpan span = wordAt(text, at.position() - block.position());
  if (span.length == 0)
    return false;
  const QString word = text.mid(span.start, span.length);
  if (m_speller.verdict(word) != Speller::Verdict::Wrong)
    return false;

  // The word's place, kept up to date by the document while the menu is
  // open.
  QTextCursor place(document());
  place.setPosition(block.position() + int(span.start));
  place.setPosition(block.position() + int(span.end()), QTextCursor::KeepAnchor);
  MenuWord menuWord;
  menuWord.word = word;
  menuWord.editable = !m_box->isReadOnly();
  menuWord.fits = [box = m_box, length = span.length](const QString& suggestion) {
    const qsizetype now = box->textLength();
    return now - length + suggestion.size() <= std::max<qsizetype>(box->userMaxLength(), now);
  };
  menuWord.replace = [box = m_box, place, word](const QString& suggestion) mutable {
    if (box->isReadOnly() || place.selectedText() != word)
      return;
    // One edit: one undo brings the word back. The box's cursor, where it
    // was in the word, ends after the new one.
    place.insertText(suggestion);
  };

  QMenu* menu = m_box->createStandardContextMenu();
  menu->setObjectName(QStringLiteral("spellingMenu"));
  addSpellingEntries(menu, m_speller, menuWord);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  return true;
}

}  // namespace spelling
