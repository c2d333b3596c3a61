// The menu bar as the accessibility bus sees it: its menus, then the field
// in its corner, reached going down from the window and going up from the
// field alike.

#include "menubar.h"

#include <QAccessible>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTest>

using windowsystem::MenuBar;

namespace {

// The first interface named `name` under `from`, depth first.
QAccessibleInterface* findNamed(QAccessibleInterface* from, const QString& name) {
  // Accepts null so that the recursion can pass on whatever child() returns without a check of its
  // own.
  if (!from)
    return nullptr;
  if (from->text(QAccessible::Name) == name)
    return from;
  // The interface itself is tested before its children and the search stops at the first match, so
  // a parent wins over a descendant of the same name.
  for (int i = 0; i < from->childCount(); ++i) {
    if (QAccessibleInterface* found = findNamed(from->child(i), name))
      return found;
  }
  return nullptr;
}

// Only the main window is held by value. It takes over the menu bar, which in turn owns the menus
// and the corner field, so destroying the window frees them all.
struct Window {
  QMainWindow window;
  MenuBar* bar = new MenuBar(&window);
  QMenu* file = nullptr;
  QMenu* edit = nullptr;
  QLineEdit* field = new QLineEdit;

  // With false the field is deleted at once, since no parent would take it over; `field` must not
  // be used after that.
  explicit Window(bool withField = true) {
    window.setMenuBar(bar);
    file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Exit"));
    edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addAction(QStringLiteral("New Note"));
    field->setAccessibleName(QStringLiteral("Find notes"));
    if (withField)
      bar->setCornerWidget(field, Qt::TopRightCorner);
    else
      delete field;
    window.resize(400, 200);
    window.show();
  }
};

}  // namespace

class MenuBarTest : public QObject {
  Q_OBJECT

 private slots:
  void theCornerFieldFollowsTheMenus();
  void theFieldIsReachedFromTheWindowAndLeadsBack();
  void aMenuLeadsUpToItsItemInTheBar();
  void withoutACornerWidgetOnlyTheMenus();
};

void MenuBarTest::theCornerFieldFollowsTheMenus() {
  Window w;
  QVERIFY(QTest::qWaitForWindowExposed(&w.window));
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w.bar);
  QVERIFY(bar);
  QCOMPARE(bar->role(), QAccessible::MenuBar);
  // Two menus and the corner field.
  QCOMPARE(bar->childCount(), 3);
  // The names come without the "&" of the menu titles, which only marks the shortcut letter.
  const QStringList menus{QStringLiteral("File"), QStringLiteral("Edit")};
  for (int i = 0; i < 2; ++i) {
    QAccessibleInterface* item = bar->child(i);
    QVERIFY(item);
    QCOMPARE(item->role(), QAccessible::MenuItem);
    QCOMPARE(item->text(QAccessible::Name), menus[i]);
    // Checks that child() and indexOfChild() are inverse to each other, since assistive tools walk
    // the tree in both directions.
    QCOMPARE(bar->indexOfChild(item), i);
    QCOMPARE(item->childCount(), 1);
    QCOMPARE(item->child(0)->role(), QAccessible::PopupMenu);
  }
  QAccessibleInterface* field = bar->child(2);
  QVERIFY(field);
  QCOMPARE(field->object(), w.field);
  QCOMPARE(field->role(), QAccessible::EditableText);
  QCOMPARE(field->text(QAccessible::Name), QStringLiteral("Find notes"));
  QCOMPARE(bar->indexOfChild(field), 2);
  // One past the last child and a negative index must both give null.
  QVERIFY(!bar->child(3));
  QVERIFY(!bar->child(-1));

  // Where the screen shows it, a pointer finds it.
  const QPoint middle = w.field->mapToGlobal(w.field->rect().center());
  // Accessible rectangles are in screen coordinates, so the window has to be exposed before its
  // position can be compared.
  QCOMPARE(field->rect(), QRect(w.field->mapToGlobal(QPoint(0, 0)), w.field->size()));
  QAccessibleInterface* atMiddle = bar->childAt(middle.x(), middle.y());
  QVERIFY(atMiddle);
  QCOMPARE(atMiddle->object(), w.field);
}

void MenuBarTest::theFieldIsReachedFromTheWindowAndLeadsBack() {
  Window w;
  QVERIFY(QTest::qWaitForWindowExposed(&w.window));
  // Searches from the window down, so it succeeds only if every level between the window and the
  // field lists its children.
  QAccessibleInterface* field = findNamed(QAccessible::queryAccessibleInterface(&w.window), QStringLiteral("Find notes"));
  QVERIFY(field);
  QCOMPARE(field->object(), w.field);
  QAccessibleInterface* parent = field->parent();
  QVERIFY(parent);
  QCOMPARE(parent->object(), w.bar);
  // Closes the circle: from the field up to the bar, and by the index the bar gives for it back
  // down to the same widget.
  QCOMPARE(parent->child(parent->indexOfChild(field))->object(), w.field);
}

void MenuBarTest::aMenuLeadsUpToItsItemInTheBar() {
  Window w;
  QVERIFY(QTest::qWaitForWindowExposed(&w.window));
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w.bar);
  // Asked for directly from the menu's widget, not through the bar, so the two routes can be
  // compared.
  QAccessibleInterface* editMenu = QAccessible::queryAccessibleInterface(w.edit);
  QVERIFY(editMenu);
  // One object, whichever way it is reached.
  QCOMPARE(editMenu->parent(), bar->child(1));
  // The second step up: the item that stands for the menu must lead on to the bar itself.
  QCOMPARE(bar->child(1)->parent(), bar);
}

void MenuBarTest::withoutACornerWidgetOnlyTheMenus() {
  Window w(false);
  QVERIFY(QTest::qWaitForWindowExposed(&w.window));
  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w.bar);
  QCOMPARE(bar->childCount(), 2);
  // Index 2 is where the field would be; without one there must be no empty place left for it.
  QVERIFY(!bar->child(2));
}

QTEST_MAIN(MenuBarTest)
#include "tst_menubar.moc"
