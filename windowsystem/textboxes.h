#pragma once

#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QTextLayout>

class QInputMethodEvent;
class QKeyEvent;
class QMimeData;

namespace windowsystem {

// A single-line text box. Its maximum length limits only what the user types,
// pastes, drops or enters through an input method: the program may set a
// longer text with setText(), which is shown whole and can still be
// shortened, but not lengthened, by the user. (QLineEdit::setText() called
// through a QLineEdit pointer counts as the user's, and so does undo.)
//
// Every character survives setText() and text() unchanged, control
// characters, CR and LF included.
class TextBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit TextBox(QWidget* parent = nullptr);

  void setText(const QString& text);

  void setUserMaxLength(int length) { m_maxLength = length; }
  int userMaxLength() const { return m_maxLength; }

  // Locked: the text can be selected and copied, not changed.
  void setLocked(bool locked) { setReadOnly(locked); }
  bool isLocked() const { return isReadOnly(); }

  // Ranges of the text whose format's underline is drawn under them (the
  // misspelt words), over the box's own painting; the format's colours of
  // text and background are not used. They are not part of the text and
  // are left as they are when it changes: whoever sets them follows it.
  void setMarks(const QList<QTextLayout::FormatRange>& marks);
  const QList<QTextLayout::FormatRange>& marks() const { return m_marks; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  class Limit;

  void paintMarks();

  // Cuts a user's edit of m_accepted into edited down to what fits.
  void limitUserEdit(QString& edited, int& cursor) const;

  int m_maxLength = 32767;
  bool m_settingText = false;
  QString m_accepted;  // the text before the edit being checked
  QList<QTextLayout::FormatRange> m_marks;
  bool m_composing = false;  // an input method shows text not yet committed
};

// A multi-line text box with a vertical scroll bar, whose lines wrap at its
// width. Its text has CR LF line breaks, two characters each, and the
// maximum length counts them so.
//
// The maximum length holds for everything the user adds: typing, paste,
// drag and drop and input methods. A user's edit may not make the text longer
// than the maximum, or than it was before the edit where the program had set
// a longer text. Undo and redo bring back only texts the box already had,
// and are left alone.
//
// setText() followed by text() gives back the same string for every
// character the notes file's code page stands for, with one exception: a CR
// or an LF that is not part of a CR LF pair. Qt's text document makes a new
// paragraph of each, so each comes back as a CR LF line break (textLength()
// counts it so too). Characters outside the code page fare the same: U+2029
// comes back as CR LF, and U+2028, which Qt keeps inside a paragraph, as
// itself. The user cannot enter either: every line break the user types,
// pastes, drops or commits becomes a CR LF line break.
class MultiLineTextBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit MultiLineTextBox(QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  // The length of text(), without building it.
  int textLength() const;

  void setUserMaxLength(int length) { m_maxLength = length; }
  int userMaxLength() const { return m_maxLength; }

  void setLocked(bool locked) { setReadOnly(locked); }
  bool isLocked() const { return isReadOnly(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  // Paste, the X11 selection's middle-click paste and drag and drop all come
  // through here.
  void insertFromMimeData(const QMimeData* source) override;

 private:
  // What of incoming (with "\n" line breaks) fits when it replaces
  // removedLength characters, as text() counts them.
  QString fitting(const QString& incoming, qsizetype removedLength) const;
  qsizetype selectedLength() const;

  int m_maxLength = 32767;
};

}  // namespace windowsystem
