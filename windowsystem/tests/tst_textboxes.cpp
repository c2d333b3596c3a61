#include "textboxes.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using windowsystem::MultiLineTextBox;
using windowsystem::TextBox;

class TextBoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void typingStopsAtTheLimit_data();
  void typingStopsAtTheLimit();
  void programSetsALongerTextWhole();
  void pasteIsCutToWhatFits();
  void lockedBoxTakesNoTyping();
  void multiLineTextUsesCrLf();
  void multiLineLimitCountsLineBreaksAsTwo();
  void multiLineProgramSetsAnyLength();
};

void TextBoxesTest::typingStopsAtTheLimit_data() {
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("expected");
  QTest::newRow("room for all") << "abc" << "de" << "abcde";
  QTest::newRow("fills to the limit") << "abcdefgh" << "xyz" << "abcdefghxy";
  QTest::newRow("already full") << "abcdefghij" << "k" << "abcdefghij";
}

void TextBoxesTest::typingStopsAtTheLimit() {
  QFETCH(QString, start);
  QFETCH(QString, typed);
  QFETCH(QString, expected);
  TextBox box;
  box.setUserMaxLength(10);
  box.setText(start);
  box.setCursorPosition(start.size());
  QTest::keyClicks(&box, typed);
  QCOMPARE(box.text(), expected);
}

void TextBoxesTest::programSetsALongerTextWhole() {
  TextBox box;
  box.setUserMaxLength(30);
  const QString stored(40, QLatin1Char('t'));
  box.setText(stored);
  QCOMPARE(box.text(), stored);
  // The user can shorten it, but not lengthen it again.
  box.setCursorPosition(40);
  QTest::keyClick(&box, Qt::Key_Backspace);
  QCOMPARE(box.text().size(), 39);
  QTest::keyClicks(&box, "xy");
  QCOMPARE(box.text().size(), 39);
  QCOMPARE(box.text(), QString(39, QLatin1Char('t')));
}

void TextBoxesTest::pasteIsCutToWhatFits() {
  TextBox box;
  box.setUserMaxLength(10);
  box.setText(QStringLiteral("ab"));
  box.setCursorPosition(1);
  QApplication::clipboard()->setText(QStringLiteral("0123456789"));
  box.paste();
  QCOMPARE(box.text(), QStringLiteral("a01234567b"));
  QCOMPARE(box.cursorPosition(), 9);
}

void TextBoxesTest::lockedBoxTakesNoTyping() {
  TextBox line;
  line.setText(QStringLiteral("keep"));
  line.setLocked(true);
  QTest::keyClicks(&line, "x");
  QCOMPARE(line.text(), QStringLiteral("keep"));

  MultiLineTextBox multi;
  multi.setText(QStringLiteral("keep"));
  multi.setLocked(true);
  QTest::keyClicks(&multi, "x");
  QCOMPARE(multi.text(), QStringLiteral("keep"));
}

void TextBoxesTest::multiLineTextUsesCrLf() {
  MultiLineTextBox box;
  box.setText(QStringLiteral("one\r\ntwo\r\n\r\nfour"));
  QCOMPARE(box.toPlainText(), QStringLiteral("one\ntwo\n\nfour"));
  QCOMPARE(box.text(), QStringLiteral("one\r\ntwo\r\n\r\nfour"));
  QCOMPARE(box.textLength(), box.text().size());

  box.clear();
  QTest::keyClicks(&box, "a");
  QTest::keyClick(&box, Qt::Key_Return);
  QTest::keyClicks(&box, "b");
  QCOMPARE(box.text(), QStringLiteral("a\r\nb"));
  QCOMPARE(box.textLength(), 4);
}

void TextBoxesTest::multiLineLimitCountsLineBreaksAsTwo() {
  MultiLineTextBox box;
  box.setUserMaxLength(6);
  QTest::keyClicks(&box, "abc");
  QTest::keyClick(&box, Qt::Key_Return);  // 5 characters now
  QTest::keyClicks(&box, "de");           // only "d" fits
  QCOMPARE(box.text(), QStringLiteral("abc\r\nd"));
  QTest::keyClick(&box, Qt::Key_Return);  // a line break would make 8
  QCOMPARE(box.text(), QStringLiteral("abc\r\nd"));

  QApplication::clipboard()->setText(QStringLiteral("xyz"));
  box.clear();
  QTest::keyClicks(&box, "abcd");
  box.paste();
  QCOMPARE(box.text(), QStringLiteral("abcdxy"));
}

void TextBoxesTest::multiLineProgramSetsAnyLength() {
  MultiLineTextBox box;
  box.setUserMaxLength(10);
  const QString stored = QString(20, QLatin1Char('z')) + QStringLiteral("\r\n") + QString(5, QLatin1Char('y'));
  box.setText(stored);
  QCOMPARE(box.text(), stored);
  QCOMPARE(box.textLength(), 27);
}

QTEST_MAIN(TextBoxesTest)
#include "tst_textboxes.moc"
