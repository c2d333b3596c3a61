#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

namespace windowsystem {

// A single-line text box. Its maximum length limits only what the user types
// or pastes: the program may set a longer text, which is shown whole and can
// still be shortened, but not lengthened, by the user.
class TextBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit TextBox(QWidget* parent = nullptr);

  void setUserMaxLength(int length) { m_maxLength = length; }
  int userMaxLength() const { return m_maxLength; }

  // Locked: the text can be selected and copied, not changed.
  void setLocked(bool locked) { setReadOnly(locked); }
  bool isLocked() const { return isReadOnly(); }

 private:
  void limitUserEdit(const QString& edited);

  int m_maxLength = 32767;
  QString m_accepted;  // the text before the user's latest edit
};

// A multi-line text box with a vertical scroll bar, whose lines wrap at its
// width. Its text has CR LF line breaks, two characters each, and the
// maximum length counts them so.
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

 private:
  void limitUserEdit(int position, int removed, int added);

  int m_maxLength = 32767;
  bool m_settingText = false;
};

}  // namespace windowsystem
