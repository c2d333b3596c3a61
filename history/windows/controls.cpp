/*
 * Makes single widgets with their names set and hands them back unplaced: layout, connections and
 * enabling are left to the window that calls. The parent given owns the widget, so callers don't
 * delete it.
 */
#include "controls.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace historycontrols {

// The spoken name is passed apart from the text because the text may carry an ampersand for the
// shortcut key or a file name, as "&Open" does beside "Open".
QPushButton* button(const QString& text, const QString& objectName, const QString& accessibleName, QWidget* parent) {
  auto* made = new QPushButton(text, parent);
  made->setObjectName(objectName);
  made->setAccessibleName(accessibleName);
  return made;
}

QLabel* statusLine(const QString& objectName, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  label->setAccessibleName(QCoreApplication::translate("historycontrols", "Status"));
  label->setWordWrap(true);
  return label;
}

QLineEdit* noteTitle(const QString& objectName, QWidget* parent) {
  auto* title = new QLineEdit(parent);
  title->setObjectName(objectName);
  title->setAccessibleName(QCoreApplication::translate("historycontrols", "Title"));
  title->setReadOnly(true);
  return title;
}

QPlainTextEdit* noteText(const QString& objectName, QWidget* parent) {
  auto* text = new QPlainTextEdit(parent);
  text->setObjectName(objectName);
  text->setAccessibleName(QCoreApplication::translate("historycontrols", "Text"));
  text->setReadOnly(true);
  return text;
}

}  // namespace historycontrols
