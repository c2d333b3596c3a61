// The About window: its design, the revision line, and the ways it closes.

#include "author.h"
#include "frmabout.h"
#include "pictures.h"
#include "twips.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

// Builds the expected rectangle the way the window places its controls: each of the four figures
// is converted by itself, so any rounding falls the same on both sides of a comparison.
QRect twipsRect(int left, int top, int width, int height, const QWidget* widget) {
  using windowsystem::twipsToPixels;
  return QRect(twipsToPixels(left, widget), twipsToPixels(top, widget),
               twipsToPixels(width, widget), twipsToPixels(height, widget));
}

// Searches all descendants of the window and gives null when no QLabel has that name, also when
// the name belongs to another kind of widget.
QLabel* label(const QWidget* window, const char* name) {
  return window->findChild<QLabel*>(QString::fromLatin1(name));
}

// The product name is spelled out here, while the window fills it in from resources::kProductName,
// so a renamed product must be changed here too.
const QString kDescription = QStringLiteral(
    "Jotterly is designed for managing your text notes in a simple and effective way. I think it "
    "doesn't require much time to understand the software. For more information read the "
    "jtreadme.txt file provided with the distribution. Or get the latest version at");

}  // namespace

// Qt Test runs a slot once for each row that its namesake ending in _data adds, and QFETCH reads
// the row's columns by name. Tests that just inspect the design build a frmAbout on the stack and
// do not show it. Tests that need activation, a screen position or closing use showNew() and hold
// the window in a QPointer, which turns null when the window deletes itself.
class AboutWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after each test and after each row of a table. Windows on a test's stack are gone by
  // then, so what is left to delete are those from showNew() that are still open.
  void cleanup() {
    // Nothing of one test may linger into the next.
    for (QWidget* window : QApplication::topLevelWidgets())
      delete window;
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }

  void isABorderlessToolWindowOfItsOwn() {
    // The stack can own this window despite WA_DeleteOnClose, since the test does not close it; a
    // close would delete an object that was not made with new.
    frmAbout window;
    QCOMPARE(window.objectName(), QStringLiteral("frmAbout"));
    QCOMPARE(window.windowTitle(), QStringLiteral("About Jotterly"));
    QVERIFY(window.isWindow());
    QCOMPARE(window.parentWidget(), nullptr);
    QCOMPARE(window.windowType(), Qt::Tool);
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window.testAttribute(Qt::WA_DeleteOnClose));
    // Just the size is compared, because the position is not set until the window is shown.
    QCOMPARE(window.size(), twipsRect(0, 0, 3960, 3360, &window).size());
    // family() gives the family asked for, not the font in use, so this holds on machines without
    // the font as well.
    QCOMPARE(window.font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(window.font().pointSizeF(), 8.25);
    QCOMPARE(window.palette().color(QPalette::Window), QColor(Qt::white));
  }

  // Label3 has no row because it is sized to its text and follows the end of Label2. The two lines
  // are checked by their end points in a test of their own.
  void controlsAreAtTheirDesignPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("Label2") << "Label2" << QRect(480, 120, 1095, 375);
    QTest::newRow("lab_version") << "lab_version" << QRect(2640, 120, 1215, 255);
    QTest::newRow("Label1") << "Label1" << QRect(360, 600, 2295, 375);
    QTest::newRow("Picture1") << "Picture1" << QRect(2880, 720, 615, 615);
    QTest::newRow("Label5") << "Label5" << QRect(360, 1080, 2295, 255);
    QTest::newRow("Label4") << "Label4" << QRect(720, 1320, 1575, 255);
    QTest::newRow("Label6") << "Label6" << QRect(240, 1800, 3495, 1215);
    QTest::newRow("Label7") << "Label7" << QRect(720, 3000, 2655, 255);
    // The frame is 15 twips larger each way than the 3960 by 3360 window, one pixel at 96 dpi, so
    // the outermost pixels of its right and bottom edges fall outside the window.
    QTest::newRow("Shape2") << "Shape2" << QRect(0, 0, 3975, 3375);
  }
  void controlsAreAtTheirDesignPlaces() {
    QFETCH(QString, name);
    QFETCH(QRect, twips);
    frmAbout window;
    auto* control = window.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(),
             twipsRect(twips.x(), twips.y(), twips.width(), twips.height(), &window));
  }

  // A line's design place is its two end points; its thickness is centred
  // on them.
  void linesRunBetweenTheirEndPoints_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("x2");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("thickness");
    QTest::newRow("Line1") << "Line1" << 360 << 2640 << 480 << 4;
    QTest::newRow("Line2") << "Line2" << 120 << 3840 << 1800 << 1;
  }
  void linesRunBetweenTheirEndPoints() {
    QFETCH(QString, name);
    QFETCH(int, x1);
    QFETCH(int, x2);
    QFETCH(int, y);
    QFETCH(int, thickness);
    frmAbout window;
    auto* line = window.findChild<QWidget*>(name);
    QVERIFY(line);
    using windowsystem::twipsToPixels;
    QCOMPARE(line->x(), twipsToPixels(x1, &window));
    // Both ends are converted and the width is their difference. Converting the length instead
    // could round differently and miss the right end by a pixel.
    QCOMPARE(line->x() + line->width(), twipsToPixels(x2, &window));
    QCOMPARE(line->height(), thickness);
    // Integer halving, as in placeAt: at 96 dpi Line1 has y = 480 twips = 32 pixels and thickness
    // 4, so it starts at 30, and 30 + 2 gives 32 again.
    QCOMPARE(line->y() + thickness / 2, twipsToPixels(y, &window));
  }

  void productNameReadsAsOneWordInTwoColours() {
    frmAbout window;
    QLabel* first = label(&window, "Label2");
    QLabel* rest = label(&window, "Label3");
    QVERIFY(first && rest);
    QCOMPARE(first->text() + rest->text(), QString::fromUtf8(resources::kProductName));
    // Without this, a split that put the whole name into one label would still pass the comparison
    // above.
    QVERIFY(!first->text().isEmpty() && !rest->text().isEmpty());
    // Measured from the drawn text, not from the first label's width, which is a fixed design
    // figure and may leave a gap after the last letter.
    QCOMPARE(rest->x(), first->x() + first->fontMetrics().horizontalAdvance(first->text()));
    QCOMPARE(rest->y(), first->y());
    // Holds because the window sets the label's font before it calls adjustSize(); a font set
    // later would leave the old size.
    QCOMPARE(rest->size(), rest->sizeHint());
    QCOMPARE(first->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x00));
    QCOMPARE(rest->palette().color(QPalette::WindowText), QColor(0x40, 0x40, 0x40));
    QVERIFY(first->font().bold());
    QVERIFY(!rest->font().bold());
    QCOMPARE(first->font().pointSizeF(), 13.5);
    QCOMPARE(rest->font().pointSizeF(), 13.5);
  }

  void designTexts() {
    frmAbout window;
    // The window has not been active here, so the label still has its design text; the first
    // activation replaces it with the revision.
    QCOMPARE(label(&window, "lab_version")->text(), QStringLiteral("Version"));
    QCOMPARE(label(&window, "Label1")->text(),
             QStringLiteral("Comments and suggestions can be sent to the Author."));
    QCOMPARE(label(&window, "Label5")->text(), QString::fromUtf8(resources::kAuthorName));
    QCOMPARE(label(&window, "Label4")->text(), QString::fromUtf8(resources::kContactAddress));
    QCOMPARE(label(&window, "Label6")->text(), kDescription);
    QVERIFY(label(&window, "Label6")->wordWrap());

    QLabel* web = label(&window, "Label7");
    QCOMPARE(web->text(), QString::fromUtf8(resources::kWebAddress));
    QCOMPARE(web->textFormat(), Qt::PlainText);
    QVERIFY(!web->openExternalLinks());
    QCOMPARE(web->font().pointSizeF(), 9.75);
    QCOMPARE(web->palette().color(QPalette::WindowText), QColor(0x00, 0x00, 0xC0));
  }

  // The design's font is seldom installed; whatever stands in for it must
  // still let every text show whole in its place (a pixel of rounding
  // aside), or words are cut off.
  void textsFitTheirPlaces_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"Label2", "Label3", "lab_version", "Label1", "Label5", "Label4",
                             "Label6", "Label7"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void textsFitTheirPlaces() {
    QFETCH(QString, name);
    // Shown and active first, so that lab_version is measured with its revision text instead of
    // the design text.
    QPointer<frmAbout> window = frmAbout::showNew();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto* control = window->findChild<QLabel*>(name);
    QVERIFY(control);
    // A wrapped label is asked for the height it needs at its given width, as its size hint may
    // assume another width. An unwrapped one needs its hint in both directions.
    const QSize needed = control->wordWrap()
                             ? QSize(control->width(), control->heightForWidth(control->width()))
                             : control->sizeHint();
    // On failure the message names the family QFontInfo reports, which is the font really used, so
    // a substitute that is too wide can be recognised.
    QVERIFY2(needed.width() <= control->width() + 1 && needed.height() <= control->height() + 1,
             qPrintable(QStringLiteral("needs %1x%2, has %3x%4 in %5")
                            .arg(needed.width()).arg(needed.height())
                            .arg(control->width()).arg(control->height())
                            .arg(QFontInfo(control->font()).family())));
    // right() is x + width - 1, the last pixel column inside the label, so it must be strictly
    // less than the window's width.
    QVERIFY(control->geometry().right() < window->width());
  }

  void pictureShowsTheWindowIcon() {
    frmAbout window;
    QLabel* picture = label(&window, "Picture1");
    QVERIFY(picture);
    const QImage shown = picture->pixmap().toImage();
    QVERIFY(!shown.isNull());
    // The icon is asked for at the shown image's size in device pixels with a ratio of 1.0, so a
    // scaled screen does not matter. Images of different formats compare unequal, hence the
    // conversion.
    const QImage icon =
        resources::windowIcon().pixmap(shown.size(), 1.0).toImage().convertToFormat(shown.format());
    QCOMPARE(shown, icon);
  }

  void labelsHaveTheirTextAsAccessibleName_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"Label2", "Label3", "lab_version", "Label1", "Label5", "Label4",
                             "Label6", "Label7"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void labelsHaveTheirTextAsAccessibleName() {
    QFETCH(QString, name);
    frmAbout window;
    auto* control = window.findChild<QLabel*>(name);
    QVERIFY(control);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), control->text());
  }

  void activationShowsTheRevision() {
    QPointer<frmAbout> window = frmAbout::showNew();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Written out as a literal, so a new version number must be entered here and in
    // everyShowingIsAFreshWindow.
    QCOMPARE(label(window, "lab_version")->text(), QStringLiteral("Revision 1.2"));
  }

  void showsInTheMiddleOfTheScreen() {
    QPointer<frmAbout> window = frmAbout::showNew();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect area = window->screen()->availableGeometry();
    // One pixel of tolerance, because the window's centring and QRect::center() both halve with
    // integers.
    QVERIFY(qAbs(window->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(window->geometry().center().y() - area.center().y()) <= 1);
  }

  // Anywhere in the window: its bare surface, a label, the picture, a rule.
  void clickClosesAndDeletesIt_data() {
    QTest::addColumn<QString>("target");
    // An empty target stands for the bare surface; the other rows name the control whose centre is
    // clicked.
    QTest::newRow("surface") << QString();
    QTest::newRow("Label6") << "Label6";
    QTest::newRow("Picture1") << "Picture1";
    QTest::newRow("Line2") << "Line2";
  }
  void clickClosesAndDeletesIt() {
    QFETCH(QString, target);
    QPointer<frmAbout> window = frmAbout::showNew();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Bare surface: beside the picture, under the version line.
    QPoint point = twipsRect(3600, 600, 0, 0, window).topLeft();
    if (!target.isEmpty()) {
      auto* control = window->findChild<QWidget*>(target);
      QVERIFY(control);
      // The controls are direct children of the window, so their geometry is already in the
      // coordinates that the click uses.
      point = control->geometry().center();
    }
    // For the bare surface, makes sure that no child lies under the point. childAt() passes over
    // the frame, although it covers the window, because it is transparent to the mouse.
    QVERIFY(window->childAt(point) == nullptr || !target.isEmpty());
    // Sent to the native window, so that Qt picks the widget under the point as for a real click.
    // Sending it straight to frmAbout would not show that labels let it through.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, point);
    // Deletion on close is deferred to the event loop, so the pointer is polled while events are
    // processed.
    QTRY_VERIFY(window.isNull());
  }

  // The keys of a message-like window close it; any other key leaves it
  // open.
  void keysCloseIt_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << false;
    QTest::newRow("A") << int(Qt::Key_A) << false;
  }
  void keysCloseIt() {
    QFETCH(int, key);
    QFETCH(bool, closes);
    QPointer<frmAbout> window = frmAbout::showNew();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // Sent to the window system's window, as a key press arrives, so that it
    // reaches whichever widget has the focus.
    QTest::keyClick(window->windowHandle(), Qt::Key(key));
    if (closes) {
      QTRY_VERIFY(window.isNull());
    } else {
      // There is no event to wait for when nothing should happen, so a wrongly triggered close
      // gets 50 ms to take effect.
      QTest::qWait(50);
      QVERIFY(!window.isNull() && window->isVisible());
    }
  }

  void activatingAnotherWindowOfTheProgramClosesIt() {
    QWidget mainWindow;
    mainWindow.resize(200, 100);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));

    QPointer<frmAbout> window = frmAbout::showNew();
    // The wait matters: the window ignores focus changes until it has been active once, so
    // switching back too early would leave it open.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(window->isVisible());

    mainWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
    QTRY_VERIFY(window.isNull());
  }

  // Showing it again while it is open activates the new window, which
  // closes the old one; the new one starts from its design texts.
  void everyShowingIsAFreshWindow() {
    QPointer<frmAbout> first = frmAbout::showNew();
    QVERIFY(QTest::qWaitForWindowActive(first));
    // Marks the first window, so that a second showing which reused it would be noticed by its
    // text.
    label(first, "Label4")->setText(QStringLiteral("changed"));

    QPointer<frmAbout> second = frmAbout::showNew();
    QVERIFY(QTest::qWaitForWindowActive(second));
    QTRY_VERIFY(first.isNull());
    QCOMPARE(label(second, "Label4")->text(), QString::fromUtf8(resources::kContactAddress));
    QCOMPARE(label(second, "lab_version")->text(), QStringLiteral("Revision 1.2"));

    // This time the window is closed before the next showing, which covers reopening as well as
    // showing a second one over the first.
    second->close();
    QTRY_VERIFY(second.isNull());
    QPointer<frmAbout> third = frmAbout::showNew();
    QVERIFY(QTest::qWaitForWindowActive(third));
    QCOMPARE(label(third, "lab_version")->text(), QStringLiteral("Revision 1.2"));
  }
};

// Supplies main() with a QApplication. The test class is declared in a .cpp file, so the moc
// output has to be included after it.
QTEST_MAIN(AboutWindowTest)
#include "tst_frmabout.moc"
