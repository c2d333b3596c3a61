#include "mainfrm.h"

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Jotterly"));
  mainfrm window;
  window.show();
  return QApplication::exec();
}
