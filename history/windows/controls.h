#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The controls the history's windows share, each with the object name tests
// find it by and the name a screen reader says.
namespace historycontrols {

QPushButton* button(const QString& text, const QString& objectName, const QString& accessibleName, QWidget* parent);
// A line of what the window's last work did, wrapped.
QLabel* statusLine(const QString& objectName, QWidget* parent);
// A note on show, read-only: its title and its text.
QLineEdit* noteTitle(const QString& objectName, QWidget* parent);
QPlainTextEdit* noteText(const QString& objectName, QWidget* parent);

}  // namespace historycontrols
