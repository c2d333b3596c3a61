// Saves a picture of one window of the X display, cropped to that window:
//   jotterly-grab-window <window id> <out.png>
// Used for the README screenshot and for the pictures the desktop tests keep.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <window id> <out.png>\n", argv[0]);
    return 2;
  }
  bool isNumber = false;
  const WId window = QString::fromLatin1(argv[1]).toULongLong(&isNumber, 0);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!isNumber || !screen) {
    std::fprintf(stderr, "%s: not a window of this display\n", argv[1]);
    return 2;
  }
  const QPixmap picture = screen->grabWindow(window);
  if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "%s: cannot take or write the picture\n", argv[2]);
    return 1;
  }
  return 0;
}
