/*
 * Checks how a text is split into lines by textlines() and how wrapline() cuts one such line into
 * pieces for a given width. The wrapping rows give that width in characters of a monospaced font,
 * so the expected pieces can be counted by hand.
 */
#include "linewrap.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTest>

using output::textlines;
using output::wrapline;

class LineWrapTest : public QObject {
  Q_OBJECT

 private slots:
  void lineBreaksAreCrLfOrLf_data();
  void lineBreaksAreCrLfOrLf();
  void wrappingLosesNothingAndKeepsToTheWidth_data();
  void wrappingLosesNothingAndKeepsToTheWidth();
};

void LineWrapTest::lineBreaksAreCrLfOrLf_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("lines");
  // Even an empty text is one line, so the result is not an empty list.
  QTest::newRow("empty text") << QString() << QStringList{QString()};
  QTest::newRow("CR LF") << "one\r\ntwo" << QStringList{"one", "two"};
  QTest::newRow("lone LF") << "one\ntwo" << QStringList{"one", "two"};
  QTest::newRow("empty line between") << "one\r\n\r\ntwo" << QStringList{"one", "", "two"};
  // One break separates two lines, so a break at the end leaves an empty line after it.
  QTest::newRow("break at the end") << "one\r\n" << QStringList{"one", ""};
  QTest::newRow("lone CR is no break") << "one\rtwo" << QStringList{"one\rtwo"};
}

void LineWrapTest::lineBreaksAreCrLfOrLf() {
  QFETCH(QString, text);
  QFETCH(QStringList, lines);
  QCOMPARE(textlines(text), lines);
}

void LineWrapTest::wrappingLosesNothingAndKeepsToTheWidth_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<qreal>("widthInCharacters");
  QTest::addColumn<QStringList>("pieces");
  QTest::newRow("fits") << "short line" << 20.0 << QStringList{"short line"};
  QTest::newRow("empty") << QString() << 5.0 << QStringList{QString()};
  // Twelve characters would reach into "brown", so the cut falls after the tenth, a blank. The
  // blank stays with the first piece.
  QTest::newRow("after the last blank that fits")
      << "the quick brown fox" << 12.0 << QStringList{"the quick ", "brown fox"};
  QTest::newRow("no blank: between characters") << "abcdefghij" << 4.0 << QStringList{"abcd", "efgh", "ij"};
  QTest::newRow("trailing blanks wrap too") << "title     " << 7.0 << QStringList{"title  ", "   "};
  // A piece takes at least one character even when that is too wide; otherwise wrapping could not
  // advance.
  QTest::newRow("narrower than a character") << "abc" << 0.5 << QStringList{"a", "b", "c"};
  // Its glyph's width depends on the fonts here, so only the pieces' joins are told.
  QTest::newRow("surrogate pair stays whole") << QStringLiteral("ab\U0001F600\U0001F600cd") << 1.0 << QStringList();
}

void LineWrapTest::wrappingLosesNothingAndKeepsToTheWidth() {
  QFETCH(QString, line);
  QFETCH(qreal, widthInCharacters);
  QFETCH(QStringList, pieces);
  QFont font(QStringLiteral("Liberation Mono"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(20);
  const QFontMetricsF metrics(font);
  const qreal advance = metrics.horizontalAdvance(QLatin1Char('x'));

  // The small extra keeps rounding from pushing out a character that fits exactly, such as the
  // fourth of "abcd" at width 4.
  const QStringList wrapped = wrapline(line, metrics, widthInCharacters * advance + 0.01);
  if (!pieces.isEmpty())
    QCOMPARE(wrapped, pieces);
  // A piece beginning with a low surrogate would mean that the pair's first half ended the piece
  // before.
  for (const QString& piece : wrapped)
    QVERIFY2(piece.isEmpty() || !piece.front().isLowSurrogate(), "a character was cut in two");
  // Joined without a separator, the pieces must give the line back, blanks included.
  QCOMPARE(wrapped.join(QString()), line);
}

QTEST_MAIN(LineWrapTest)
#include "tst_linewrap.moc"
