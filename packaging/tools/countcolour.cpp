// Counts the pixels of one colour in a picture:
//   jotterly-count-colour <picture.png> <#rrggbb>
// Used by the desktop tests to tell from a compositor's screenshot that a
// window of the program is on the screen.

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdio>

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <picture.png> <#rrggbb>\n", argv[0]);
    return 2;
  }
  const QImage picture(QString::fromLocal8Bit(argv[1]));
  const QColor colour = QColor::fromString(QString::fromLatin1(argv[2]));
  if (picture.isNull() || !colour.isValid()) {
    std::fprintf(stderr, "%s: no picture, or %s no colour\n", argv[1], argv[2]);
    return 2;
  }
  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  long long count = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < pixels.width(); ++x)
      count += (line[x] & 0xFFFFFF) == (colour.rgb() & 0xFFFFFF);
  }
  std::printf("%lld\n", count);
  return 0;
}
