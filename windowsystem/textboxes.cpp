#include "textboxes.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace windowsystem {

TextBox::TextBox(QWidget* parent) : QLineEdit(parent) {
  // textEdited comes before textChanged, so m_accepted still holds the text
  // from before the edit when the limit is checked.
  connect(this, &QLineEdit::textChanged, this, [this] { m_accepted = QLineEdit::text(); });
  connect(this, &QLineEdit::textEdited, this, &TextBox::limitUserEdit);
}

// textEdited comes only from the user. An edit that makes the text longer
// than the limit keeps as much of what it inserted as still fits, and no more
// than the text had before where that was already longer (set by the program).
void TextBox::limitUserEdit(const QString& edited) {
  const QString before = m_accepted;
  if (edited.size() <= m_maxLength || edited.size() <= before.size()) {
    m_accepted = edited;
    return;
  }
  qsizetype prefix = 0;
  while (prefix < before.size() && prefix < edited.size() && before[prefix] == edited[prefix])
    ++prefix;
  qsizetype suffix = 0;
  while (suffix < before.size() - prefix && suffix < edited.size() - prefix &&
         before[before.size() - 1 - suffix] == edited[edited.size() - 1 - suffix])
    ++suffix;
  const qsizetype kept = before.size() - (before.size() - prefix - suffix);  // what the edit left of before
  const qsizetype room = std::max<qsizetype>(0, std::max<qsizetype>(m_maxLength, before.size()) - kept);
  const QString inserted = edited.mid(prefix, edited.size() - prefix - suffix).left(room);
  const QString limited = before.left(prefix) + inserted + before.right(suffix);
  m_accepted = limited;
  setText(limited);
  setCursorPosition(static_cast<int>(prefix + inserted.size()));
}

MultiLineTextBox::MultiLineTextBox(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(true);
  connect(document(), &QTextDocument::contentsChange, this, &MultiLineTextBox::limitUserEdit);
}

QString MultiLineTextBox::text() const {
  QString plain = toPlainText();
  plain.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  return plain;
}

void MultiLineTextBox::setText(const QString& text) {
  QString plain = text;
  plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  m_settingText = true;
  setPlainText(plain);
  m_settingText = false;
}

int MultiLineTextBox::textLength() const {
  // Each block but the last ends in a line break, which counts two.
  const QTextDocument* doc = document();
  return doc->characterCount() - 1 + (doc->blockCount() - 1);
}

// An edit by the user that takes the text beyond the limit loses the part of
// what it added that does not fit.
void MultiLineTextBox::limitUserEdit(int position, int removed, int added) {
  Q_UNUSED(removed);
  if (m_settingText || added <= 0)
    return;
  const int excess = textLength() - m_maxLength;
  if (excess <= 0)
    return;
  QTextCursor cursor(document());
  // Line breaks among the added characters count two each; cut from the end
  // of the insertion until it fits.
  int keep = added;
  int over = excess;
  while (keep > 0 && over > 0) {
    const QChar last = document()->characterAt(position + keep - 1);
    over -= (last == QChar::ParagraphSeparator) ? 2 : 1;
    --keep;
  }
  m_settingText = true;
  cursor.setPosition(position + keep);
  cursor.setPosition(position + added, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  m_settingText = false;
  QTextCursor caret = textCursor();
  caret.setPosition(position + keep);
  setTextCursor(caret);
}

}  // namespace windowsystem
