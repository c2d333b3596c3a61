// The compiled-in pictures and the version header.

#include "jotterly_version.h"
#include "pictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

struct NamedPicture {
  QString name;
  QIcon icon;
};

QList<NamedPicture> everyPicture() {
  QList<NamedPicture> pictures{{QStringLiteral("window icon"), resources::windowIcon()}};
  for (int number = 1; number <= resources::kToolbarPictureCount; ++number)
    pictures.append({QStringLiteral("toolbar %1").arg(number), resources::toolbarPicture(number)});
  pictures.append({QStringLiteral("Save"), resources::buttonPicture(resources::Button::Save)});
  pictures.append({QStringLiteral("Cancel"), resources::buttonPicture(resources::Button::Cancel)});
  pictures.append({QStringLiteral("Update"), resources::buttonPicture(resources::Button::Update)});
  return pictures;
}

QImage render(const QIcon& icon, int size) {
  return icon.pixmap(QSize(size, size), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

int opaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 128)
        ++count;
  return count;
}

// Points the icon theme at a folder of our own, so what the desktop happens
// to have installed cannot change the outcome.
void useThemeFolder(const QString& folder, const QString& themeName) {
  QIcon::setThemeSearchPaths({folder});
  QIcon::setFallbackSearchPaths({});
  QIcon::setFallbackThemeName(QString());
  QIcon::setThemeName(themeName);
}

void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
  file.write(content);
}

}  // namespace

class ResourcesTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    // Every test starts with a theme that has no icons at all.
    useThemeFolder(m_emptyThemes.path(), QStringLiteral("jotterly-no-such-theme"));
  }

  void versionComesFromTheProject() {
    QCOMPARE(resources::kVersionMajor, 1);
    QCOMPARE(resources::kVersionMinor, 2);
    QCOMPARE(resources::kVersionPatch, 0);
    QCOMPARE(resources::kVersionTweak, 8);
    QCOMPARE(QString::fromLatin1(resources::kVersionText), QStringLiteral("1.2.0.8"));
  }

  // Also shows that the pictures compiled into the static library are
  // registered in a program that merely links it: a picture that is not
  // there renders fully transparent.
  void everyPictureRendersAtBothSizes_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("16x16") << 16;
    QTest::newRow("32x32") << 32;
  }
  void everyPictureRendersAtBothSizes() {
    QFETCH(int, size);
    for (const NamedPicture& picture : everyPicture()) {
      QVERIFY2(!picture.icon.isNull(), qPrintable(picture.name));
      const QImage image = render(picture.icon, size);
      QCOMPARE(image.size(), QSize(size, size));
      // A drawing, not a stray dot: at least a fifth of the square is covered.
      QVERIFY2(opaquePixels(image) > size * size / 5, qPrintable(picture.name));
    }
  }

  // A picture wired to the wrong file would show up as a duplicate.
  void everyPictureIsDistinct() {
    const QList<NamedPicture> pictures = everyPicture();
    for (int i = 0; i < pictures.size(); ++i)
      for (int j = i + 1; j < pictures.size(); ++j)
        QVERIFY2(render(pictures[i].icon, 16) != render(pictures[j].icon, 16),
                 qPrintable(pictures[i].name + QStringLiteral(" = ") + pictures[j].name));
  }

  void windowIconScalesUp() {
    const QImage large = render(resources::windowIcon(), 256);
    QCOMPARE(large.size(), QSize(256, 256));
    QVERIFY(opaquePixels(large) > 256 * 256 / 4);
  }

  void numbersOutsideTheToolbarGiveNoPicture_data() {
    QTest::addColumn<int>("number");
    QTest::newRow("0") << 0;
    QTest::newRow("9") << 9;
    QTest::newRow("-1") << -1;
  }
  void numbersOutsideTheToolbarGiveNoPicture() {
    QFETCH(int, number);
    QVERIFY(resources::toolbarPicture(number).isNull());
  }

  void bundledPictureStandsInWithoutATheme() {
    QVERIFY(!QIcon::hasThemeIcon(QStringLiteral("document-print")));
    const QIcon bundled(QStringLiteral(":/pictures/toolbar-1-print.svg"));
    QCOMPARE(render(resources::toolbarPicture(1), 16), render(bundled, 16));
  }

  // A theme that has the icon wins over the bundled picture; one that lacks
  // it leaves the bundled one in place.
  void themeIconIsPreferred() {
    QTemporaryDir themes;
    const QString theme = themes.path() + QStringLiteral("/testtheme");
    writeFile(theme + QStringLiteral("/index.theme"),
              "[Icon Theme]\nName=testtheme\nDirectories=scalable\n\n"
              "[scalable]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    writeFile(theme + QStringLiteral("/scalable/help-about.svg"),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
              "<rect width=\"16\" height=\"16\" fill=\"#00ff00\"/></svg>");
    useThemeFolder(themes.path(), QStringLiteral("testtheme"));

    const QImage about = render(resources::toolbarPicture(8), 16);
    QCOMPARE(about.pixel(8, 8), qRgb(0, 255, 0));
    QCOMPARE(about.pixel(0, 0), qRgb(0, 255, 0));

    const QIcon bundledPrint(QStringLiteral(":/pictures/toolbar-1-print.svg"));
    QCOMPARE(render(resources::toolbarPicture(1), 16), render(bundledPrint, 16));
  }

 private:
  QTemporaryDir m_emptyThemes;
};

QTEST_MAIN(ResourcesTest)
#include "tst_resources.moc"
