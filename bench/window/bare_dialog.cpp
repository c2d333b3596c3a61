// The yardstick for start-up: a bare Qt window that asks for a file first,
// the way the program does, and nothing else.

#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  QFileDialog::getOpenFileName(&window, QString(), QString(), QStringLiteral("Notes (*.jtf)"));
  window.show();
  return QApplication::exec();
}
