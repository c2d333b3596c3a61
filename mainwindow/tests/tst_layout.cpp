// The layout pass: the minimum size, and the notes area following the
// window's width and height. Figures in twips; the offscreen screen has 96
// logical dots per inch, 15 twips to a pixel.

#include "windowfixture.h"

#include "twips.h"

using windowsystem::twipsToPixels;

// Resizes a real main window in twips and checks in pixels where its controls end up, converting
// the expected figures through twipsToPixels. The size tests each open a window of their own, so
// no size or minimum carries over between them or between data rows. Where a test first lifts the
// window's minimum size, Qt no longer holds the size back and the outcome is the layout pass's
// alone.
class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void followsTheWindowSize();
  void minimumSize_data();
  void minimumSize();
  void theDesktopsMinimumIsTheRulesMinimum();
  void statusBarLiesAlongTheBottom_data();
  void statusBarLiesAlongTheBottom();
  void hiddenNotesAreaIsLaidOutToo();
  void minimisedWindowKeepsItsPlaces();
};

void LayoutTest::initTestCase() {
  QWidget probe;
  // 96 dots to the inch of 1440 twips gives the 15 twips a pixel used below. A failure here makes
  // Qt Test skip the other tests.
  QCOMPARE(windowsystem::logicalDpi(&probe), 96.0);
}

void LayoutTest::followsTheWindowSize() {
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  window->setOuterSizeTwips(12000, 9000);
  QCOMPARE(window->outerWidthTwips(), 12000.0);
  QCOMPARE(window->outerHeightTwips(), 9000.0);

  struct Expected {
    const char* name;
    double left, top, width, height;  // twips; -1 where the design value stays
  };
  // Some places are shares of the outer size: List1's height is 0.55 of 9000, 4950 twips, and
  // txttitle's width 0.6 of 12000, 7200.
  const Expected expected[] = {
      {"mainframe", 0, 600, 12000, 9000},
      {"txttitle", 120, 0, 7200, 345},
      {"lab_noteinfo", 120, 360, 7200, 255},
      {"txtcontent", 120, 600, 7200, 6030},
      {"labdate", 10600, 0, 1215, 255},
      {"lab_notes", 7800, 240, 3720, 255},
      {"List1", 7800, 480, 3720, 4950},
      {"cmdframe", 7800, 5670, 2655, 855},
      {"StatusBar1", 0, 7400, 11700, 330},
      {"cmdsave", 120, 0, 735, 855},
      {"abtframe", 1080, 720, 6975, 4215},
  };
  for (const Expected& e : expected) {
    const QRect actual = f.get<QWidget>(e.name)->geometry();
    // Each edge is converted on its own, since not all are whole pixels: labdate's left, 10600
    // twips, is 706.67 pixels.
    const QRect wanted(twipsToPixels(e.left), twipsToPixels(e.top), twipsToPixels(e.width), twipsToPixels(e.height));
    QVERIFY2(actual == wanted, qPrintable(QStringLiteral("%1: %2,%3 %4x%5, wanted %6,%7 %8x%9")
                                              .arg(QLatin1String(e.name))
                                              .arg(actual.x()).arg(actual.y()).arg(actual.width()).arg(actual.height())
                                              .arg(wanted.x()).arg(wanted.y()).arg(wanted.width()).arg(wanted.height())));
  }
}

void LayoutTest::minimumSize_data() {
  QTest::addColumn<double>("width");
  QTest::addColumn<double>("height");
  QTest::addColumn<double>("expectedWidth");
  QTest::addColumn<double>("expectedHeight");
  // One side below its minimum sends both back: the height of 9000 would do, yet 6735 is expected.
  QTest::newRow("too narrow") << 6000.0 << 9000.0 << 9030.0 << 6735.0;
  QTest::newRow("too low") << 12000.0 << 5010.0 << 9030.0 << 6735.0;
  // A height equal to the minimum still counts as too low, so the width of 12000 is lost.
  QTest::newRow("exactly 6735 high, wider") << 12000.0 << 6735.0 << 9030.0 << 6735.0;
  // 15 twips more and the size stands, with the width exactly at its minimum.
  QTest::newRow("minimum width, a pixel higher") << 9030.0 << 6750.0 << 9030.0 << 6750.0;
  QTest::newRow("roomy") << 10530.0 << 7500.0 << 10530.0 << 7500.0;
}

void LayoutTest::minimumSize() {
  QFETCH(double, width);
  QFETCH(double, height);
  QFETCH(double, expectedWidth);
  QFETCH(double, expectedHeight);
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  // Without the size hint the desktop gets, so the pass's own rule is seen.
  window->setMinimumSize(0, 0);
  window->setOuterSizeTwips(width, height);
  QCOMPARE(window->outerWidthTwips(), expectedWidth);
  QCOMPARE(window->outerHeightTwips(), expectedHeight);
  // And the controls are laid out for that size.
  QCOMPARE(f.get<QWidget>("txttitle")->width(), twipsToPixels(static_cast<float>(0.6 * expectedWidth)));
  // 0.55 of 6750 is 3712.5 twips, 247.5 pixels, right between two, so the rounding has to be
  // twipsToPixels' own.
  QCOMPARE(f.get<QWidget>("List1")->height(), twipsToPixels(static_cast<float>(0.55 * expectedHeight)));
}

// With the size hint the desktop gets: the window goes down to exactly the
// minimum, and at that height it cannot be widened.
void LayoutTest::theDesktopsMinimumIsTheRulesMinimum() {
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  window->setOuterSizeTwips(6000, 5000);
  QCOMPARE(window->outerWidthTwips(), mainfrm::kMinWidthTwips);
  QCOMPARE(window->outerHeightTwips(), mainfrm::kMinHeightTwips);
  // A minimum size only stops shrinking, so it is not what takes this width back from 12000.
  window->setOuterSizeTwips(12000, mainfrm::kMinHeightTwips);
  QCOMPARE(window->outerWidthTwips(), mainfrm::kMinWidthTwips);
  QCOMPARE(window->outerHeightTwips(), mainfrm::kMinHeightTwips);
}

void LayoutTest::statusBarLiesAlongTheBottom_data() {
  QTest::addColumn<QSize>("clientPixels");
  QTest::newRow("minimum") << QSize(594, 405);
  QTest::newRow("odd") << QSize(777, 511);
  QTest::newRow("large") << QSize(1280, 900);
}

void LayoutTest::statusBarLiesAlongTheBottom() {
  QFETCH(QSize, clientPixels);
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  // The rows give the client area, while the setter takes the outer size: 594 pixels become 8910
  // twips before the frame is added.
  window->setOuterSizeTwips(clientPixels.width() * 15.0 + mainfrm::kFrameWidthTwips,
                            clientPixels.height() * 15.0 + mainfrm::kFrameHeightTwips);
  // Waits until the central widget has its new size; the places below are measured against it.
  QTRY_COMPARE(window->centralWidget()->size(), clientPixels);
  auto* status = f.get<QWidget>("StatusBar1");
  // geometry() would be relative to the control's parent, so the position is mapped to the central
  // widget first.
  const QRect onWindow(status->mapTo(window->centralWidget(), QPoint(0, 0)), status->size());
  QVERIFY(window->centralWidget()->rect().contains(onWindow));
  // QRect's bottom() is the last row inside it, 404 for a height of 405.
  QCOMPARE(onWindow.bottom(), clientPixels.height() - 1);
  QVERIFY(status->isVisible());
  // The date and the list end inside the window too.
  for (const char* name : {"labdate", "List1"}) {
    auto* control = f.get<QWidget>(name);
    const QRect placed(control->mapTo(window->centralWidget(), QPoint(0, 0)), control->size());
    QVERIFY2(placed.right() < clientPixels.width(), name);
  }
}

void LayoutTest::hiddenNotesAreaIsLaidOutToo() {
  WindowFixture f;
  mainfrm* window = f.open(std::nullopt);
  // The resize below proves something only while the notes area is hidden.
  QVERIFY(!f.get<QWidget>("mainframe")->isVisible());
  window->setOuterSizeTwips(12000, 9000);
  QCOMPARE(f.get<QWidget>("txtcontent")->width(), twipsToPixels(7200));
  QCOMPARE(f.get<QWidget>("List1")->x(), twipsToPixels(7800));
}

void LayoutTest::minimisedWindowKeepsItsPlaces() {
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  // With a minimum in force, Qt would enlarge the 100 by 80 asked for below.
  window->setMinimumSize(0, 0);
  window->setOuterSizeTwips(12000, 9000);
  const QRect list = f.get<QWidget>("List1")->geometry();
  window->setWindowState(Qt::WindowMinimized);
  window->resize(100, 80);  // what a minimised window may report
  // Shows that the small size was really taken and not put back to the minimum; otherwise the
  // unchanged list would prove nothing.
  QCOMPARE(window->size(), QSize(100, 80));
  QCOMPARE(f.get<QWidget>("List1")->geometry(), list);
}

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
