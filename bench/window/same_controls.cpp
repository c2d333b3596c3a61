// A second yardstick for the main window at start: a window of the same
// kinds of Qt controls as the program's, laid out alike, with nothing behind
// them: no notes file, no fonts or colours of its own, no pictures. What it
// takes over the empty main window is what Qt takes to show such controls.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  for (const char* name : {"&File", "&Edit", "&Options", "&Help"}) {
    QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(name));
    for (int item = 1; item <= 5; ++item)
      menu->addAction(QStringLiteral("Item %1").arg(item));
  }
  auto* find = new QLineEdit;
  find->setPlaceholderText(QStringLiteral("Find"));
  find->setClearButtonEnabled(true);
  window.menuBar()->setCornerWidget(find);
  QToolBar* toolbar = window.addToolBar(QStringLiteral("Toolbar"));
  for (const char* caption : {"Make HTML", "Print", "Open File", "New Note", "Edit", "Remove", "About", "Exit"})
    toolbar->addAction(QString::fromLatin1(caption));

  auto* form = new QWidget;
  window.setCentralWidget(form);
  (new QLineEdit(QStringLiteral("[1] A title"), form))->setGeometry(8, 8, 360, 24);
  (new QLabel(QStringLiteral("Created on : 2026-12-22.  Size : 5 Bytes"), form))->setGeometry(8, 34, 360, 18);
  (new QPlainTextEdit(QStringLiteral("A text"), form))->setGeometry(8, 54, 360, 300);
  (new QLabel(QStringLiteral("Notes"), form))->setGeometry(390, 20, 186, 16);
  (new QLabel(QStringLiteral("2026-12-22"), form))->setGeometry(500, 2, 90, 16);
  auto* list = new QListWidget(form);
  list->setGeometry(390, 36, 186, 240);
  list->addItem(QStringLiteral("2026-12-22[1] A title"));
  list->setCurrentRow(0);
  int left = 398;
  for (const char* caption : {"Save", "Cancel", "Update"}) {
    auto* button = new QToolButton(form);
    button->setText(QString::fromLatin1(caption));
    button->setGeometry(left, 290, 48, 56);
    left += 56;
  }
  window.statusBar()->showMessage(QStringLiteral("Using one.jtf"));
  window.resize(602, 430);
  window.show();
  return QApplication::exec();
}
