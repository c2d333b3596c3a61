#include "menubar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QMenu>

namespace windowsystem {
namespace {

// Qt's menu items stay as they are: the item of each menu is the one Qt
// makes as the parent of the menu's own interface, so a screen reader meets
// the same object whether it comes down from the bar or up from the menu.
class AccessibleMenuBar : public QAccessibleWidget {
 public:
  explicit AccessibleMenuBar(QMenuBar* bar) : QAccessibleWidget(bar, QAccessible::MenuBar) {}

  int childCount() const override { return static_cast<int>(bar()->actions().size() + corners().size()); }

  QAccessibleInterface* child(int index) const override {
    const QList<QAction*> actions = bar()->actions();
    if (index < 0)
      return nullptr;
    if (index < actions.size()) {
      QAction* action = actions[index];
      if (QMenu* menu = action->menu()) {
        if (QAccessibleInterface* popup = QAccessible::queryAccessibleInterface(menu))
          return popup->parent();
      }
      return QAccessible::queryAccessibleInterface(action);
    }
    const QList<QWidget*> corner = corners();
    index -= static_cast<int>(actions.size());
    return index < corner.size() ? QAccessible::queryAccessibleInterface(corner[index]) : nullptr;
  }

  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child)
      return -1;
    QObject* object = child->object();
    const QList<QAction*> actions = bar()->actions();
    if (auto* action = qobject_cast<QAction*>(object))
      return static_cast<int>(actions.indexOf(action));
    const qsizetype corner = corners().indexOf(qobject_cast<QWidget*>(object));
    return corner < 0 ? -1 : static_cast<int>(actions.size() + corner);
  }

 private:
  QMenuBar* bar() const { return static_cast<QMenuBar*>(widget()); }

  QList<QWidget*> corners() const {
    QList<QWidget*> found;
    for (const Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner}) {
      if (QWidget* widget = bar()->cornerWidget(corner))
        found.append(widget);
    }
    return found;
  }
};

QAccessibleInterface* accessibleMenuBar(const QString& className, QObject* object) {
  if (object && object->isWidgetType() && className == QLatin1String(MenuBar::staticMetaObject.className()))
    return new AccessibleMenuBar(static_cast<MenuBar*>(object));
  return nullptr;
}

}  // namespace

MenuBar::MenuBar(QWidget* parent) : QMenuBar(parent) {
  // Qt asks the factories by the most derived class name first, so this
  // class is never given Qt's own interface for QMenuBar.
  static const bool installed = [] {
    QAccessible::installFactory(accessibleMenuBar);
    return true;
  }();
  (void)installed;
}

}  // namespace windowsystem
