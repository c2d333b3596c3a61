#include "codepage.h"
#include "textboxes.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <optional>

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
  void everyWayInKeepsTheLimit_data();
  void everyWayInKeepsTheLimit();
  void cutPasteUndoesInOneStep();
  void shiftReturnIsALineBreak();
  void everyCodePageCharacterComesBack_data();
  void everyCodePageCharacterComesBack();
  void wholeCodePageComesBackByteForByte();
  void marksAreDrawnUnderTheirText_data();
  void marksAreDrawnUnderTheirText();
};

namespace {

enum class Box { Line, MultiLine };
enum class Way { Typing, Paste, Drop, InputMethod };

}  // namespace

Q_DECLARE_METATYPE(Box)
Q_DECLARE_METATYPE(Way)

namespace {

// The text box under test, shown on the offscreen screen so that positions
// and drops behave as on a desktop.
struct Shown {
  explicit Shown(Box kind) : kind(kind) {
    if (kind == Box::Line)
      line = new TextBox(&window);
    else
      multi = new MultiLineTextBox(&window);
    widget()->setGeometry(0, 0, 400, 200);
    window.resize(400, 200);
    window.show();
  }
  QWidget* widget() const { return line ? static_cast<QWidget*>(line) : static_cast<QWidget*>(multi); }
  void setUserMaxLength(int length) { line ? line->setUserMaxLength(length) : multi->setUserMaxLength(length); }
  void setText(const QString& text) { line ? line->setText(text) : multi->setText(text); }
  QString text() const { return line ? line->text() : multi->text(); }
  void select(int start, int end) {
    if (line) {
      line->setSelection(start, end - start);
      return;
    }
    QTextCursor cursor = multi->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    multi->setTextCursor(cursor);
  }

  Box kind;
  QWidget window;
  TextBox* line = nullptr;
  MultiLineTextBox* multi = nullptr;
};

// Sends incoming the way a user would: keys, the paste keys, a drag and drop
// at the cursor, or an input method's commit.
void enter(Shown& box, Way way, const QString& incoming) {
  QWidget* target = box.widget();
  switch (way) {
    case Way::Typing:
      for (const QChar c : incoming) {
        if (c == QLatin1Char('\n'))
          QTest::keyClick(target, Qt::Key_Return);
        else
          QTest::keyClicks(target, QString(c));
      }
      break;
    case Way::Paste:
      QApplication::clipboard()->setText(incoming);
      QTest::keySequence(target, QKeySequence::Paste);
      break;
    case Way::Drop: {
      const QPoint at = target->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
      QWidget* receiver = box.multi ? box.multi->viewport() : target;
      const QPoint local = receiver->mapFrom(target, at);
      QMimeData mime;
      mime.setText(incoming);
      QDragEnterEvent enter(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(receiver, &enter);
      QDragMoveEvent move(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(receiver, &move);
      QDropEvent drop(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(receiver, &drop);
      QVERIFY(drop.isAccepted());
      break;
    }
    case Way::InputMethod: {
      QInputMethodEvent commit;
      commit.setCommitString(incoming);
      QApplication::sendEvent(target, &commit);
      break;
    }
  }
}

const char* wayName(Way way) {
  switch (way) {
    case Way::Typing: return "typing";
    case Way::Paste: return "paste";
    case Way::Drop: return "drop";
    case Way::InputMethod: return "input method";
  }
  return "";
}

}  // namespace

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

// Every way text enters a box keeps as much of it as fits the limit, counting
// a line break of the multi-line box as two, and no more than a longer text
// the program had set. A drop inserts at the drop point and leaves any
// selection alone, so drops are tried only where nothing is selected.
void TextBoxesTest::everyWayInKeepsTheLimit_data() {
  QTest::addColumn<Box>("box");
  QTest::addColumn<Way>("way");
  QTest::addColumn<int>("limit");
  QTest::addColumn<QString>("start");
  QTest::addColumn<int>("selStart");
  QTest::addColumn<int>("selEnd");
  QTest::addColumn<QString>("incoming");
  QTest::addColumn<QString>("expected");

  struct Case {
    const char* name;
    bool multiLineOnly;
    bool selects;  // a selection is replaced, which drops do not do
    int limit;
    QString start;
    int selStart;
    int selEnd;
    QString incoming;
    QString expected;
    // Typing is one edit a key: a key that does not fit leaves the next
    // one its room, and a shortened longer text stays as short.
    QString typed = expected;
  };
  const QString longer = QStringLiteral("ABCDEFGHIJKLMNO");  // set by the program, over the limit
  const QList<Case> cases = {
      {"into an empty box", false, false, 10, "", 0, 0, "0123456789abc", "0123456789"},
      {"over the whole text", false, true, 10, "abcdef", 0, 6, "0123456789abc", "0123456789"},
      {"over part of the text", false, true, 10, "abcdef", 2, 4, "0123456789", "ab012345ef"},
      {"into the middle", false, false, 10, "abcdef", 3, 3, "0123456789", "abc0123def"},
      {"into a full box", false, false, 10, "abcdefghij", 5, 5, "xyz", "abcdefghij"},
      {"onto a longer text", false, false, 10, longer, 15, 15, "xyz", longer},
      {"over part of a longer text", false, true, 10, longer, 0, 3, "0123456789", "012" + longer.mid(3), "0" + longer.mid(3)},
      {"line breaks count two", true, false, 10, "ab", 2, 2, "1\n2\n3\n4", "ab1\r\n2\r\n3", "ab1\r\n2\r\n34"},
      {"a line break fits whole", true, false, 10, "abcdefgh", 8, 8, "\nx", "abcdefgh\r\n"},
      {"no half of a line break", true, false, 10, "abcdefghi", 9, 9, "\nx", "abcdefghi", "abcdefghix"},
      {"over a selected line break", true, true, 10, "abcd\r\nefgh", 3, 6, "0123456789", "abc0123fgh"},
  };
  for (const Box box : {Box::Line, Box::MultiLine}) {
    for (const Way way : {Way::Typing, Way::Paste, Way::Drop, Way::InputMethod}) {
      for (const Case& c : cases) {
        if ((c.multiLineOnly && box == Box::Line) || (c.selects && way == Way::Drop))
          continue;
        QTest::addRow("%s, %s, %s", box == Box::Line ? "line" : "multi-line", wayName(way), c.name)
            << box << way << c.limit << c.start << c.selStart << c.selEnd << c.incoming << (way == Way::Typing ? c.typed : c.expected);
      }
      if (way == Way::Typing)
        continue;
      // CR LF from another program is one line break; U+2028 is one too.
      if (box == Box::MultiLine) {
        QTest::addRow("multi-line, %s, CR LF and U+2028 come in as line breaks", wayName(way))
            << box << way << 10 << QString() << 0 << 0 << QStringLiteral("1\r\n2\u20283") << "1\r\n2\r\n3";
      }
      // A megabyte over a short note, then into an empty box, as the
      // notes' title and text are limited.
      const QString unit = box == Box::Line ? QStringLiteral("0123456789") : QStringLiteral("Note line\r\n");
      const QString megabyte = unit.repeated(1024 * 1024 / unit.size());
      const int limit = box == Box::Line ? 30 : 50000;
      QVERIFY(megabyte.left(limit).right(1) != QLatin1String("\r"));  // the cut falls between letters
      if (way != Way::Drop) {
        QTest::addRow("%s, %s, a megabyte over the whole text", box == Box::Line ? "line" : "multi-line", wayName(way))
            << box << way << limit << QStringLiteral("short note") << 0 << 10 << megabyte << megabyte.left(limit);
      }
      QTest::addRow("%s, %s, a megabyte into an empty box", box == Box::Line ? "line" : "multi-line", wayName(way))
          << box << way << limit << QString() << 0 << 0 << megabyte << megabyte.left(limit);
    }
  }
}

void TextBoxesTest::everyWayInKeepsTheLimit() {
  QFETCH(Box, box);
  QFETCH(Way, way);
  QFETCH(int, limit);
  QFETCH(QString, start);
  QFETCH(int, selStart);
  QFETCH(int, selEnd);
  QFETCH(QString, incoming);
  QFETCH(QString, expected);
  Shown shown(box);
  shown.setUserMaxLength(limit);
  shown.setText(start);
  shown.select(selStart, selEnd);
  std::optional<QSignalSpy> changed;
  if (shown.line)
    changed.emplace(shown.line, &QLineEdit::textChanged);
  enter(shown, way, incoming);
  QCOMPARE(shown.text().size(), expected.size());
  QCOMPARE(shown.text(), expected);
  if (shown.multi)
    QCOMPARE(shown.multi->textLength(), expected.size());
  // The box reports the text that stays, last of all.
  if (changed && !changed->isEmpty())
    QCOMPARE(changed->last().at(0).toString(), expected);
}

void TextBoxesTest::cutPasteUndoesInOneStep() {
  MultiLineTextBox box;
  box.setUserMaxLength(10);
  box.setText(QStringLiteral("abcdef"));
  box.selectAll();
  QApplication::clipboard()->setText(QStringLiteral("0123456789abc"));
  QTest::keySequence(&box, QKeySequence::Paste);
  QCOMPARE(box.text(), QStringLiteral("0123456789"));
  QTest::keySequence(&box, QKeySequence::Undo);
  QCOMPARE(box.text(), QStringLiteral("abcdef"));
  QTest::keySequence(&box, QKeySequence::Redo);
  QCOMPARE(box.text(), QStringLiteral("0123456789"));
}

// Qt puts U+2028 in the paragraph for Shift+Return; the notes file has no
// byte for it.
void TextBoxesTest::shiftReturnIsALineBreak() {
  MultiLineTextBox box;
  QTest::keyClicks(&box, "a");
  QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(&box, "b");
  QCOMPARE(box.text(), QStringLiteral("a\r\nb"));
  QCOMPARE(box.textLength(), 4);
  QCOMPARE(box.document()->blockCount(), 2);
}

namespace {

// A CR or LF that is not part of a CR LF pair comes back from the
// multi-line box as a CR LF line break.
QString asMultiLineGivesItBack(QString text) {
  static const QRegularExpression loneBreak(QStringLiteral("\r(?!\n)|(?<!\r)\n"));
  return text.replace(loneBreak, QStringLiteral("\r\n"));
}

}  // namespace

// setText() then text(), with no typing, gives back every character the
// notes file's code page decodes to, alone and among others.
void TextBoxesTest::everyCodePageCharacterComesBack_data() {
  QTest::addColumn<QString>("character");
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    QTest::addRow("0x%02X", value) << notesfile::codepage::decode(&byte, 1);
  }
}

void TextBoxesTest::everyCodePageCharacterComesBack() {
  QFETCH(QString, character);
  TextBox line;
  MultiLineTextBox multi;
  const QStringList texts = {character, "a" + character + "b", character + character,
                             "x\r\n" + character + "\r\ny", character + "\r\n"};
  for (const QString& text : texts) {
    line.setText(text);
    QCOMPARE(line.text(), text);
    multi.setText(text);
    QCOMPARE(multi.text(), asMultiLineGivesItBack(text));
    QCOMPARE(multi.textLength(), multi.text().size());
  }
}

// Every byte value, the line break as the file's CR LF pair, read from the
// file, shown, taken back and written gives the same bytes.
void TextBoxesTest::wholeCodePageComesBackByteForByte() {
  QByteArray bytes;
  for (int value = 0; value < 256; ++value) {
    if (value == '\n')
      continue;
    bytes.append(static_cast<char>(value));
    if (value == '\r')
      bytes.append('\n');
  }
  QCOMPARE(bytes.size(), 256);
  const QString decoded = notesfile::codepage::decode(bytes.constData(), bytes.size());
  TextBox line;
  line.setText(decoded);
  MultiLineTextBox multi;
  multi.setText(decoded);
  for (const QString& back : {line.text(), multi.text()}) {
    QByteArray written(back.size(), Qt::Uninitialized);
    notesfile::codepage::encode(back, written.data());
    QCOMPARE(written, bytes);
  }
  QCOMPARE(multi.textLength(), 256);
}

// The marks' underline lies under the marked characters wherever QLineEdit
// has scrolled its text to, and nowhere while an input method composes.
void TextBoxesTest::marksAreDrawnUnderTheirText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("cursor");
  QTest::addColumn<int>("markStart");
  QTest::addColumn<bool>("composing");
  QTest::addColumn<bool>("locked");
  const QString longText = QStringLiteral("The start of a title far longer than its box is wide, and its end");
  QTest::addRow("text that fits") << QStringLiteral("Good teh good") << 0 << 5 << false << false;
  QTest::addRow("scrolled to its end") << longText << int(longText.size()) << int(longText.size()) - 7 << false << false;
  QTest::addRow("scrolled back to its start") << longText << 0 << 4 << false << false;
  QTest::addRow("locked") << longText << int(longText.size()) << int(longText.size()) - 7 << false << true;
  QTest::addRow("composing") << QStringLiteral("Good teh good") << 0 << 5 << true << false;
}

void TextBoxesTest::marksAreDrawnUnderTheirText() {
  QFETCH(QString, text);
  QFETCH(int, cursor);
  QFETCH(int, markStart);
  QFETCH(bool, composing);
  QFETCH(bool, locked);
  TextBox box;
  box.resize(160, 28);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  box.setText(text);
  if (cursor == 0)
    box.setCursorPosition(int(text.size()));  // scrolled to the end first
  box.setCursorPosition(cursor);
  box.setLocked(locked);
  if (composing) {
    QInputMethodEvent preedit(QStringLiteral("\u3042"), {});
    QApplication::sendEvent(&box, &preedit);
  }
  const QImage plain = box.grab().toImage();
  QTextCharFormat underline;
  underline.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  underline.setUnderlineColor(Qt::red);
  box.setMarks({QTextLayout::FormatRange{markStart, 3, underline}});
  const QImage marked = box.grab().toImage();
  QCOMPARE(box.QLineEdit::text(), text);

  int changed = 0;
  for (int y = 0; y < marked.height(); ++y)
    for (int x = 0; x < marked.width(); ++x)
      if (marked.pixel(x, y) != plain.pixel(x, y)) {
        ++changed;
        const int at = box.cursorPositionAt(QPoint(x, y));
        QVERIFY2(at >= markStart && at <= markStart + 3, qPrintable(QStringLiteral("at x %1: %2").arg(x).arg(at)));
      }
  QCOMPARE(changed > 5, !composing);
}

QTEST_MAIN(TextBoxesTest)
#include "tst_textboxes.moc"
