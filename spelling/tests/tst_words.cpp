// Where the words to check are found in a text.

#include "words.h"

#include <QTest>

// Both tests compare the text under the spans, not the numbers in them, so a failure prints
// readable words. A wrong start or length still shows, as it cuts out different text.
class WordsTest : public QObject {
  Q_OBJECT

 private slots:
  void wordsIn_data();
  void wordsIn();
  void wordAt_data();
  void wordAt();
};

namespace {

QStringList texts(const QString& text, const QList<spelling::WordSpan>& spans) {
  QStringList found;
  for (const spelling::WordSpan& span : spans)
    found << text.mid(span.start, span.length);
  return found;
}

}  // namespace

void WordsTest::wordsIn_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QStringList>("words");
  QTest::addRow("plain") << QStringLiteral("I saw teh cat.") << QStringList{"saw", "teh", "cat"};
  QTest::addRow("line breaks") << QStringLiteral("one\r\ntwo\nthree\u2029four")
                               << QStringList{"one", "two", "three", "four"};
  QTest::addRow("apostrophes inside") << QStringLiteral("don't l'homme aujourd\u2019hui")
                                      << QStringList{"don't", "l'homme", "aujourd\u2019hui"};
  QTest::addRow("apostrophes around") << QStringLiteral("'quoted' dogs' \u2019tis") << QStringList{"quoted", "dogs", "tis"};
  // Hyphens and stops split, and single letters then fall away: e-mail leaves mail, and z.B.
  // leaves nothing.
  QTest::addRow("hyphens and stops part words") << QStringLiteral("e-mail well-known z.B. peut-\u00eatre")
                                                << QStringList{"mail", "well", "known", "peut", "\u00eatre"};
  QTest::addRow("letters of the code page") << QStringLiteral("na\u00efve c\u0153ur Stra\u00dfe \u00c5ngstr\u00f6m")
                                            << QStringList{"na\u00efve", "c\u0153ur", "Stra\u00dfe", "\u00c5ngstr\u00f6m"};
  // The i and its combining mark are two UTF-16 units, so this word has length 6, where the
  // composed spelling has 5.
  QTest::addRow("combining marks") << QStringLiteral("nai\u0308ve") << QStringList{"nai\u0308ve"};
  // A digit or underscore rules out the whole run instead of splitting it: file_name gives neither
  // file nor name.
  QTest::addRow("digits and underscores spoil a word")
      << QStringLiteral("abc123 2nd x86 file_name 1999 ok") << QStringList{"ok"};
  // An address is dropped with everything up to the next space, so the comma after the second one
  // doesn't start a new piece.
  QTest::addRow("addresses") << QStringLiteral("see https://example.org/teh or ann@exmaple.com, www.teh.org now")
                             << QStringList{"see", "or", "now"};
  QTest::addRow("single letters") << QStringLiteral("a b I x") << QStringList{};
  QTest::addRow("empty") << QString() << QStringList{};
  QTest::addRow("punctuation only") << QStringLiteral("... -- !? ''") << QStringList{};
}

void WordsTest::wordsIn() {
  QFETCH(QString, text);
  QFETCH(QStringList, words);
  QCOMPARE(texts(text, spelling::wordsIn(text)), words);
}

void WordsTest::wordAt_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("word");
  const QString text = QStringLiteral("I saw teh cat, don't");
  QTest::addRow("start of a word") << text << 6 << QStringLiteral("teh");
  QTest::addRow("inside") << text << 7 << QStringLiteral("teh");
  // In this text teh covers 6 to 8. Position 9, just behind it, still counts, so a cursor at the
  // end of a word finds it.
  QTest::addRow("end") << text << 9 << QStringLiteral("teh");
  // The first word ends at 3 and the second starts at 5, so position 4 touches neither.
  QTest::addRow("between words") << QStringLiteral("teh  cat") << 4 << QString();
  QTest::addRow("at a comma") << text << 13 << QStringLiteral("cat");
  QTest::addRow("at an apostrophe") << text << 18 << QStringLiteral("don't");
  // The text has 20 units, so 20 is the last valid position and 21, below, is already outside.
  QTest::addRow("end of text") << text << 20 << QStringLiteral("don't");
  QTest::addRow("one letter") << text << 1 << QString();
  QTest::addRow("in an address") << QStringLiteral("ann@exmaple.com") << 6 << QString();
  QTest::addRow("before the start") << text << -1 << QString();
  QTest::addRow("past the end") << text << 21 << QString();
}

void WordsTest::wordAt() {
  QFETCH(QString, text);
  QFETCH(int, position);
  QFETCH(QString, word);
  const spelling::WordSpan span = spelling::wordAt(text, position);
  QCOMPARE(text.mid(span.start, span.length), word);
  // Checked separately because a span lying past the end of the text would also cut out an empty
  // string, whatever its length.
  QCOMPARE(span.length == 0, word.isEmpty());
}

QTEST_APPLESS_MAIN(WordsTest)
#include "tst_words.moc"
