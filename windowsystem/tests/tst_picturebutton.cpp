/*
 * Checks how a PictureButton takes keys, focus and its caption, using real events on a shown
 * window. Qt Test finds the private slots by name and runs init() and cleanup() around each test,
 * and around each row of a data table, so no focus or click count carries over. The tests share
 * only the window and its three widgets, and count presses by spying on clicked.
 */
#include "picturebutton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using windowsystem::PictureButton;

class PictureButtonTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void keysPressItWhenFocused_data();
  void keysPressItWhenFocused();
  void heldReturnPressesItOnce();
  void returnElsewhereLeavesItAlone();
  void tabAndClickGiveItTheFocus();
  void captionIsUnderThePicture();

 private:
  // A line edit and two buttons in an active window, as the main window
  // has them.
  QWidget* m_window = nullptr;
  QLineEdit* m_edit = nullptr;
  PictureButton* m_save = nullptr;
  PictureButton* m_cancel = nullptr;
};

void PictureButtonTest::init() {
  m_window = new QWidget;
  auto* layout = new QVBoxLayout(m_window);
  // Tab order follows the order in which the widgets are created, not the layout: edit, Save,
  // Cancel. tabAndClickGiveItTheFocus() relies on it.
  m_edit = new QLineEdit(m_window);
  m_save = new PictureButton(m_window);
  m_save->setText(QStringLiteral("Save"));
  m_cancel = new PictureButton(m_window);
  m_cancel->setText(QStringLiteral("Cancel"));
  layout->addWidget(m_edit);
  layout->addWidget(m_save);
  layout->addWidget(m_cancel);
  m_window->show();
  QApplication::setActiveWindow(m_window);
  // setFocus() changes QApplication::focusWidget() only in an active window, so the tests must not
  // start before this.
  QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void PictureButtonTest::cleanup() {
  // Deletes the edit and both buttons too, as its children; their pointers dangle until the next
  // init().
  delete m_window;
  m_window = nullptr;
}

void PictureButtonTest::keysPressItWhenFocused_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<int>("clicks");
  QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
  // The keypad's Enter arrives with KeypadModifier set, so a button that insisted on no modifiers
  // would fail this row.
  QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
  QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << 1;
  QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << 0;
  QTest::newRow("a letter") << int(Qt::Key_S) << int(Qt::NoModifier) << 0;
}

void PictureButtonTest::keysPressItWhenFocused() {
  QFETCH(int, key);
  QFETCH(int, modifiers);
  QFETCH(int, clicks);
  QSignalSpy clicked(m_save, &PictureButton::clicked);
  m_save->setFocus();
  QCOMPARE(QApplication::focusWidget(), m_save);
  QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key),
                  static_cast<Qt::KeyboardModifiers>(modifiers));
  QCOMPARE(clicked.size(), clicks);
}

void PictureButtonTest::heldReturnPressesItOnce() {
  QSignalSpy clicked(m_save, &PictureButton::clicked);
  m_save->setFocus();
  // One real press and three auto-repeats, built by hand because keyClick() sends no repeats. The
  // release comes before the count, so a click on both press and release would fail as well.
  for (const bool repeat : {false, true, true, true}) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
    QApplication::sendEvent(m_save, &press);
  }
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(m_save, &release);
  QCOMPARE(clicked.size(), 1);
}

void PictureButtonTest::returnElsewhereLeavesItAlone() {
  QSignalSpy saved(m_save, &PictureButton::clicked);
  QSignalSpy cancelled(m_cancel, &PictureButton::clicked);
  m_edit->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  m_save->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // Counts both Returns: had the one typed in the edit reached Save, this would be 2.
  QCOMPARE(saved.size(), 1);
  QCOMPARE(cancelled.size(), 0);
}

void PictureButtonTest::tabAndClickGiveItTheFocus() {
  m_edit->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), m_save);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), m_cancel);
  // Qt reports Shift+Tab as Key_Backtab with Shift still held.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(QApplication::focusWidget(), m_save);
  m_edit->setFocus();
  QTest::mouseClick(m_cancel, Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), m_cancel);
}

void PictureButtonTest::captionIsUnderThePicture() {
  QCOMPARE(m_save->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
}

// Creates the QApplication that widgets need. The moc include must follow because a Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(PictureButtonTest)
#include "tst_picturebutton.moc"
