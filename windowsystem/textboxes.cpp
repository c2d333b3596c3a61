#include "textboxes.h"

#include "textlimit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>

namespace windowsystem {
namespace {

// Whether Qt's text control would insert the key's text. This follows
// QInputControl::isAcceptableInput, which is not public: Ctrl and Ctrl+Shift
// keys are shortcuts (undo, copy, paste) whatever text they carry.
bool typesText(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty())
    return false;
  const QChar first = text.at(0);
  if (first.category() == QChar::Other_Format)
    return true;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
    return false;
  return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
         (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) || first == QLatin1Char('\t');
}

}  // namespace

// QLineEdit asks its validator about every change of its text before it
// reports the change, and takes the validator's corrected text in its place:
// so a cut edit is reported once, with the text that stays. Fixing the text
// up on textEdited instead would leave QLineEdit to send textChanged with the
// uncut text after the cut one.
class TextBox::Limit : public QValidator {
 public:
  explicit Limit(TextBox* box) : QValidator(box), m_box(box) {}

  State validate(QString& input, int& pos) const override {
    m_box->limitUserEdit(input, pos);
    return Acceptable;
  }

 private:
  TextBox* m_box;
};

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
  setValidator(new Limit(this));
  connect(this, &QLineEdit::textChanged, this, [this] { m_accepted = QLineEdit::text(); });
}

void TextBox::setText(const QString& text) {
  m_settingText = true;
  QLineEdit::setText(text);
  m_settingText = false;
}

// An edit that makes the text longer than the limit keeps as much of what it
// inserted as still fits, and no more than the text had before where that
// was already longer (set by the program).
void TextBox::limitUserEdit(QString& edited, int& cursor) const {
  const QString& before = m_accepted;
  if (m_settingText || edited.size() <= m_maxLength || edited.size() <= before.size())
    return;
  qsizetype prefix = 0;
  while (prefix < before.size() && prefix < edited.size() && before[prefix] == edited[prefix])
    ++prefix;
  qsizetype suffix = 0;
  while (suffix < before.size() - prefix && suffix < edited.size() - prefix &&
         before[before.size() - 1 - suffix] == edited[edited.size() - 1 - suffix])
    ++suffix;
  const qsizetype kept = prefix + suffix;  // what the edit left of before
  const qsizetype room = std::max<qsizetype>(0, std::max<qsizetype>(m_maxLength, before.size()) - kept);
  const QStringView insertion = QStringView(edited).sliced(prefix, edited.size() - prefix - suffix);
  const QString inserted = textlimit::fittingStart(insertion, room, false).toString();
  edited = before.left(prefix) + inserted + before.right(suffix);
  cursor = static_cast<int>(prefix + inserted.size());
}

void TextBox::setMarks(const QList<QTextLayout::FormatRange>& marks) {
  if (marks == m_marks)
    return;
  m_marks = marks;
  update();
}

void TextBox::inputMethodEvent(QInputMethodEvent* event) {
  QLineEdit::inputMethodEvent(event);
  m_composing = !isReadOnly() && !event->preeditString().isEmpty();
}

void TextBox::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!m_marks.isEmpty() && !m_composing)
    paintMarks();
}

// QLineEdit has no highlighter, and the way it has of showing formats in its
// text, the formats an input method event brings, does not serve here: it
// ignores input method events while read-only (a note on show is locked),
// and a real input method's next event replaces those formats, while an
// event of ours would end the composition the user is in. So the marks are
// drawn over the painted text: a text layout made as QLineEdit makes its own
// (the same text, font and direction) is drawn with only its underlines
// showing, which gives the style's own spell-check line.
//
// Where QLineEdit puts its text is not public; its cursor rectangle is. It
// spans from 5 pixels left of the cursor's x in the text layout, at the top
// of the text line (so in Qt 6.4), which places the
// layout; while an input method composes, the cursor stands inside text the
// layout does not have, and no marks are drawn.
void TextBox::paintMarks() {
  QString shown = QLineEdit::text();
  for (QChar& c : shown)
    if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = QLatin1Char(' ');
  QTextLayout layout(shown, font());
  QTextOption option = layout.textOption();
  option.setTextDirection(layoutDirection());
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();

  const QRect cursor = cursorRect();
  const QPointF origin(cursor.x() + 5 - qRound(line.cursorToX(cursorPosition())), cursor.y());

  QList<QTextLayout::FormatRange> underlines = m_marks;
  for (QTextLayout::FormatRange& range : underlines) {
    range.format.setForeground(Qt::transparent);
    range.format.setBackground(Qt::transparent);
  }
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  painter.setClipRect(style()->subElementRect(QStyle::SE_LineEditContents, &panel, this));
  painter.setPen(Qt::transparent);
  layout.draw(&painter, origin, underlines);
}

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(true);
}

// toPlainText() would turn no-break spaces into plain spaces; the raw text
// keeps every character and has U+2029 between paragraphs.
QString MultiLineTextBox::text() const {
  QString raw = document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
  return raw;
}

// Every CR LF pair is one line break, and so is each CR or LF left after
// them: Qt's document has no way to keep a lone one. Pairs go first, so that
// a lone CR before a pair does not join the pair's LF.
void MultiLineTextBox::setText(const QString& text) {
  QString plain = text;
  plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  setPlainText(plain);
}

int MultiLineTextBox::textLength() const {
  // Each block but the last ends in a line break, which counts two.
  const QTextDocument* doc = document();
  return doc->characterCount() - 1 + (doc->blockCount() - 1);
}

qsizetype MultiLineTextBox::selectedLength() const {
  const QTextCursor cursor = textCursor();
  return cursor.hasSelection() ? textlimit::storedLength(cursor.selectedText()) : 0;
}

QString MultiLineTextBox::fitting(const QString& incoming, qsizetype removedLength) const {
  const qsizetype length = textLength();
  const qsizetype room = std::max<qsizetype>(m_maxLength, length) - (length - removedLength);
  return textlimit::fittingStart(incoming, room, true).toString();
}

// Qt's text control inserts a key's text where typesText() says so, and a
// line break for the paragraph and line separator keys. Those that fit
// whole go to Qt as they are; the rest are cut here. Shift+Return is made a
// paragraph break too, since Qt would put U+2028 in the text for it.
void MultiLineTextBox::keyPressEvent(QKeyEvent* event) {
  if (isReadOnly()) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  const bool lineSeparator = event->matches(QKeySequence::InsertLineSeparator);
  QString typed;
  if (lineSeparator || event->matches(QKeySequence::InsertParagraphSeparator)) {
    typed = QStringLiteral("\n");
  } else if (typesText(event)) {
    typed = textlimit::withParagraphBreaks(event->text());
  }
  if (typed.isEmpty()) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  const qsizetype removed = selectedLength();
  const qsizetype length = textLength();
  if (!lineSeparator && length - removed + textlimit::storedLength(typed) <= std::max<qsizetype>(m_maxLength, length)) {
    QPlainTextEdit::keyPressEvent(event);
    return;
  }
  const QString kept = fitting(typed, removed);
  event->accept();
  if (kept.isEmpty())
    return;
  QTextCursor cursor = textCursor();
  cursor.insertText(kept);
  setTextCursor(cursor);
  ensureCursorVisible();
}

// The commit string replaces the selection, or else the replacement range
// around the cursor. Where an input method sends both, only the selection is
// counted as room: that may keep less of the commit than would fit, never more.
void MultiLineTextBox::inputMethodEvent(QInputMethodEvent* event) {
  if (isReadOnly() || event->commitString().isEmpty()) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  qsizetype removed = selectedLength();
  if (removed == 0 && event->replacementLength() > 0) {
    QTextCursor range = textCursor();
    const int last = document()->characterCount() - 1;
    const int from = std::clamp(range.position() + event->replacementStart(), 0, last);
    range.setPosition(from);
    range.setPosition(std::clamp(from + event->replacementLength(), 0, last), QTextCursor::KeepAnchor);
    removed = textlimit::storedLength(range.selectedText());
  }
  const QString commit = textlimit::withParagraphBreaks(event->commitString());
  const QString kept = fitting(commit, removed);
  if (kept == event->commitString()) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent limited(event->preeditString(), event->attributes());
  limited.setCommitString(kept, event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&limited);
  event->setAccepted(limited.isAccepted());
}

// Only the plain text of what comes in is taken: Qt would take Markdown,
// where it is offered first, as formatted text.
void MultiLineTextBox::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || !source->hasText())
    return;
  QMimeData limited;
  limited.setText(fitting(textlimit::withParagraphBreaks(source->text()), selectedLength()));
  QPlainTextEdit::insertFromMimeData(&limited);
}

}  // namespace windowsystem
