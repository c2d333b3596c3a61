// The yardstick for the main window at start: an empty Qt main window, shown
// at once, and nothing else.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.show();
  return QApplication::exec();
}
