#include "contentcheck.h"

#include "misspeltformat.h"
#include "speller.h"
#include "suggestionmenu.h"
#include "textboxes.h"
#include "words.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace spelling {
namespace {

// A change that adds more than this is looked at in slices.
constexpr int kLookedAtOnce = 2000;
// How much of a long paragraph one step of a slice looks at.
constexpr int kStep = 4000;
// How long one slice may take on the window's thread.
constexpr qint64 kSliceNanoseconds = 3'000'000;

bool intersects(const WordSpan& span, qsizetype from, qsizetype to) { return span.end() > from && span.start < to; }

void insertSorted(QList<WordSpan>& spans, const WordSpan& span) {
  spans.insert(std::lower_bound(spans.begin(), spans.end(), span,
                                [](const WordSpan& a, const WordSpan& b) { return a.start < b.start; }),
               span);
}

}  // namespace

// What is known of one paragraph's words, in positions within it.
struct ContentCheck::Paragraph : public QTextBlockUserData {
  QList<WordSpan> wrong;
  QList<WordSpan> unknown;
  int length = -1;     // the block length these are for; -1: not looked at
  int scanFrom = -1;   // from here on it is still to be looked at; -1: done

  static Paragraph* of(const QTextBlock& block) { return static_cast<Paragraph*>(block.userData()); }
  static Paragraph& made(QTextBlock block) {
    if (Paragraph* paragraph = of(block))
      return *paragraph;
    auto* paragraph = new Paragraph;
    block.setUserData(paragraph);
    return *paragraph;
  }
  void restart(int blockLength) {
    wrong.clear();
    unknown.clear();
    length = blockLength;
    scanFrom = 0;
  }
};

ContentCheck::ContentCheck(windowsystem::MultiLineTextBox* box, Speller& speller)
    : QObject(box), m_box(box), m_speller(speller) {
  connect(box->document(), &QTextDocument::contentsChange, this, &ContentCheck::noteChange);
  connect(box, &QPlainTextEdit::cursorPositionChanged, this, &ContentCheck::noteCursor);
  connect(&speller, &Speller::verdictsChanged, this, &ContentCheck::checkEverything);
  connect(&speller, &Speller::wordsChecked, this, [this] { takeVerdicts(false); });
  connect(&speller, &Speller::wordsAllowed, this, [this] { takeVerdicts(true); });
  m_slices.setSingleShot(true);
  m_slices.setInterval(0);
  connect(&m_slices, &QTimer::timeout, this, &ContentCheck::checkSlice);
  box->installEventFilter(this);
  box->viewport()->installEventFilter(this);
  checkEverything();
}

bool ContentCheck::waiting() const {
  for (QTextBlock block = m_box->document()->begin(); block.isValid(); block = block.next())
    if (const Paragraph* paragraph = Paragraph::of(block))
      if (paragraph->scanFrom >= 0 || !paragraph->unknown.isEmpty())
        return true;
  return false;
}

WordSpan ContentCheck::typingIn(const QTextBlock& block) const {
  const int start = block.position();
  if (m_typingAt < start || m_typingAt >= start + block.length())
    return {};
  return wordAt(block.text(), m_typingAt - start);
}

// Looks again at the whitespace-free pieces of text from..to, and at
// nothing else.
void ContentCheck::rescan(const QTextBlock& block, Paragraph& paragraph, qsizetype from, qsizetype to) {
  const QString text = block.text();
  from = std::clamp<qsizetype>(from, 0, text.size());
  to = std::clamp<qsizetype>(to, from, text.size());
  while (from > 0 && !text[from - 1].isSpace())
    --from;
  while (to < text.size() && !text[to].isSpace())
    ++to;
  const auto outside = [&](QList<WordSpan>& spans) {
    spans.erase(std::remove_if(spans.begin(), spans.end(), [&](const WordSpan& span) { return intersects(span, from, to); }),
                spans.end());
  };
  outside(paragraph.wrong);
  outside(paragraph.unknown);
  const WordSpan typing = typingIn(block);
  forEachWord(QStringView(text).sliced(from, to - from), [&](WordSpan word) {
    word.start += from;
    if (typing.length > 0 && word == typing)
      return;
    switch (m_speller.verdict(QStringView(text).sliced(word.start, word.length))) {
      case Speller::Verdict::Wrong:
        insertSorted(paragraph.wrong, word);
        break;
      case Speller::Verdict::Unknown:
        insertSorted(paragraph.unknown, word);
        break;
      case Speller::Verdict::Right:
        break;
    }
  });
}

// One step of looking at a paragraph in order; gives how far it got.
int ContentCheck::rescanSome(const QTextBlock& block, Paragraph& paragraph) {
  const int textLength = block.length() - 1;
  qsizetype to = std::min<qsizetype>(textLength, qsizetype(paragraph.scanFrom) + kStep);
  const QString text = block.text();
  while (to < textLength && !text[to].isSpace())
    ++to;
  rescan(block, paragraph, paragraph.scanFrom, to);
  paragraph.scanFrom = to >= textLength ? -1 : int(to);
  return int(to);
}

// Puts the underlines into the paragraph's layout, where the painting takes
// them from. An input method's text being composed has formats of its own
// there: they stay, and the underlines after it move along with it, as Qt's
// highlighter does.
void ContentCheck::apply(const QTextBlock& block, const Paragraph& paragraph) {
  QTextLayout* layout = block.layout();
  static const QTextCharFormat misspelt = misspeltFormat();
  const int preeditAt = layout->preeditAreaPosition();
  const int preeditLength = int(layout->preeditAreaText().size());
  QList<QTextLayout::FormatRange> ranges;
  ranges.reserve(paragraph.wrong.size());
  for (const WordSpan& span : paragraph.wrong) {
    int start = int(span.start);
    if (preeditLength > 0 && start >= preeditAt)
      start += preeditLength;
    ranges.append(QTextLayout::FormatRange{start, int(span.length), misspelt});
  }
  if (preeditLength > 0)
    for (const QTextLayout::FormatRange& range : layout->formats())
      if (range.start >= preeditAt && range.start + range.length <= preeditAt + preeditLength)
        ranges.append(range);
  if (ranges == layout->formats())
    return;
  layout->setFormats(ranges);
  m_box->document()->markContentsDirty(block.position(), block.length());
}

void ContentCheck::noteChange(int position, int removed, int added) {
  QTextDocument* document = m_box->document();
  // A text set as a whole is not being typed.
  const bool whole = position == 0 && added >= document->characterCount() - 1;
  m_typingAt = (m_box->isReadOnly() || whole) ? -1 : position + added;
  if (!m_speller.active())
    return;

  const QTextBlock first = document->findBlock(position);
  const QTextBlock last = document->findBlock(position + added);
  if (first == last) {
    Paragraph* paragraph = Paragraph::of(first);
    if (paragraph && paragraph->length >= 0 && paragraph->length == first.length() - added + removed) {
      // Within one paragraph: what lies before the change stays, what lies
      // after moves along, and the pieces of text around it are looked at.
      const int at = position - first.position();
      const int moved = added - removed;
      for (QList<WordSpan>* spans : {&paragraph->wrong, &paragraph->unknown}) {
        QList<WordSpan> kept;
        kept.reserve(spans->size());
        for (WordSpan span : *spans) {
          if (span.end() < at) {
            kept.append(span);
          } else if (span.start > at + removed) {
            span.start += moved;
            kept.append(span);
          }
        }
        *spans = std::move(kept);
      }
      if (paragraph->scanFrom > at)
        paragraph->scanFrom = std::max(at, paragraph->scanFrom + moved);
      paragraph->length = first.length();
      rescan(first, *paragraph, at, at + added);
      apply(first, *paragraph);
      if (paragraph->scanFrom >= 0 || !paragraph->unknown.isEmpty())
        scheduleSlices();
      return;
    }
  }
  // Paragraphs made, joined or split, or a long text set: looked at anew,
  // at once where the change is short.
  const bool atOnce = added <= kLookedAtOnce;
  for (QTextBlock block = first; block.isValid() && block.position() <= position + added; block = block.next()) {
    Paragraph& paragraph = Paragraph::made(block);
    paragraph.restart(block.length());
    if (atOnce)
      while (paragraph.scanFrom >= 0)
        rescanSome(block, paragraph);
    apply(block, paragraph);
  }
  if (!atOnce)
    scheduleSlices();
}

// The word being typed is checked once the cursor has left it.
void ContentCheck::noteCursor() {
  if (m_typingAt < 0)
    return;
  const int cursor = m_box->textCursor().position();
  if (cursor == m_typingAt)
    return;
  const QTextBlock block = m_box->document()->findBlock(m_typingAt);
  const WordSpan typing = typingIn(block);
  const int offset = cursor - block.position();
  if (block.contains(cursor) && typing.length > 0 && offset >= typing.start && offset <= typing.end()) {
    m_typingAt = cursor;
    return;
  }
  const int left = m_typingAt - block.position();
  m_typingAt = -1;
  Paragraph* paragraph = Paragraph::of(block);
  if (!m_speller.active() || !paragraph || paragraph->length != block.length())
    return;
  rescan(block, *paragraph, left, left);
  apply(block, *paragraph);
}

// Verdicts have come for words not checked yet (or, ofWrong, misspelt words
// may have become right): only those are looked up again.
void ContentCheck::takeVerdicts(bool ofWrong) {
  for (QTextBlock block = m_box->document()->begin(); block.isValid(); block = block.next()) {
    Paragraph* paragraph = Paragraph::of(block);
    if (!paragraph || (ofWrong ? paragraph->wrong : paragraph->unknown).isEmpty())
      continue;
    const QString text = block.text();
    QList<WordSpan> asked = std::exchange(ofWrong ? paragraph->wrong : paragraph->unknown, {});
    for (const WordSpan& span : asked) {
      switch (m_speller.verdict(QStringView(text).sliced(span.start, span.length))) {
        case Speller::Verdict::Wrong:
          insertSorted(paragraph->wrong, span);
          break;
        case Speller::Verdict::Unknown:
          insertSorted(paragraph->unknown, span);
          break;
        case Speller::Verdict::Right:
          break;
      }
    }
    apply(block, *paragraph);
  }
}

// Everything is looked at again: what is underlined now stays until its
// part has been. With checking off, nothing is underlined, at once.
void ContentCheck::checkEverything() {
  const bool active = m_speller.active();
  for (QTextBlock block = m_box->document()->begin(); block.isValid(); block = block.next()) {
    if (!active) {
      if (Paragraph* paragraph = Paragraph::of(block)) {
        paragraph->wrong.clear();
        paragraph->unknown.clear();
        paragraph->length = -1;
        paragraph->scanFrom = -1;
        apply(block, *paragraph);
      }
      continue;
    }
    Paragraph& paragraph = Paragraph::made(block);
    if (paragraph.length != block.length()) {
      paragraph.restart(block.length());
      apply(block, paragraph);
    }
    paragraph.unknown.clear();
    paragraph.scanFrom = 0;
  }
  m_nextBlock = 0;
  if (active)
    scheduleSlices();
}

void ContentCheck::scheduleSlices() {
  if (!m_slices.isActive())
    m_slices.start();
}

// Looks at waiting paragraphs for a few milliseconds, those on show first,
// and comes back for the rest on the next round of the event loop.
void ContentCheck::checkSlice() {
  if (!m_speller.active())
    return;
  QElapsedTimer slice;
  slice.start();
  const auto lookAt = [&](const QTextBlock& block) {
    Paragraph* paragraph = Paragraph::of(block);
    if (!paragraph || paragraph->length != block.length())
      return true;
    bool changed = false;
    while (paragraph->scanFrom >= 0 && slice.nsecsElapsed() < kSliceNanoseconds) {
      rescanSome(block, *paragraph);
      changed = true;
    }
    if (changed)
      apply(block, *paragraph);
    return paragraph->scanFrom < 0;
  };
  const QRect view = m_box->viewport()->rect();
  const int lastShown = m_box->cursorForPosition(view.bottomRight()).block().blockNumber();
  for (QTextBlock block = m_box->cursorForPosition(view.topLeft()).block();
       block.isValid() && block.blockNumber() <= lastShown; block = block.next())
    if (!lookAt(block)) {
      scheduleSlices();
      return;
    }
  for (QTextBlock block = m_box->document()->findBlockByNumber(m_nextBlock); block.isValid(); block = block.next()) {
    if (!lookAt(block) || slice.nsecsElapsed() >= kSliceNanoseconds) {
      m_nextBlock = block.blockNumber();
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
  QTextCursor place(m_box->document());
  place.setPosition(block.position() + int(span.start));
  place.setPosition(block.position() + int(span.end()), QTextCursor::KeepAnchor);
  MenuWord menuWord;
  menuWord.word = word;
  menuWord.editable = !m_box->isReadOnly();
  menuWord.fits = [box = m_box, length = span.length](const QString& suggestion) {
    return fitsInPlace(box->textLength(), length, suggestion.size(), box->userMaxLength());
  };
  menuWord.replace = [box = m_box, place, word](const QString& suggestion) mutable {
    if (box->isReadOnly() || place.selectedText() != word)
      return;
    // One edit: one undo brings the word back. The box's cursor, where it
    // was in the word, ends after the new one.
    place.insertText(suggestion);
  };

  popUpSpellingMenu(m_box->createStandardContextMenu(), m_speller, menuWord, event->globalPos());
  return true;
}

}  // namespace spelling
