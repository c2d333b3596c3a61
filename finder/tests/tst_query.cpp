// What a typed query becomes: its folded words, and when one query's matches
// lie inside another's.

#include "query.h"

#include <QTest>

using finder::Query;

// Qt Test runs each test once per row of the function with the same name plus "_data", so a new
// case needs only a new row.
class TestQuery : public QObject {
  Q_OBJECT

 private slots:
  void words_data();
  void words();
  void narrows_data();
  void narrows();
};

void TestQuery::words_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<QByteArray>>("words");  // longest first
  QTest::addColumn<bool>("impossible");

  using W = QList<QByteArray>;
  QTest::newRow("empty") << QString() << W{} << false;
  QTest::newRow("white space only") << QStringLiteral(" \t\r\n\u00A0\u2003") << W{} << false;
  QTest::newRow("case and accents") << QStringLiteral("  Été  À ") << W{"ete", "a"} << false;
  QTest::newRow("no-break space splits") << QStringLiteral("pain\u00A0cafe") << W{"pain", "cafe"} << false;
  // Any note holding "montagne" also holds "mon" and "tag", so looking for them separately would
  // exclude nothing.
  QTest::newRow("a word inside another is left out") << QStringLiteral("mon MONTAGNE tag") << W{"montagne"} << false;
  QTest::newRow("a repeated word is kept once") << QStringLiteral("ete été") << W{"ete"} << false;
  // The literal is split after \x92 because a hex escape would otherwise take in the following "e"
  // as another digit.
  QTest::newRow("euro sign and quote as themselves")
      << QStringLiteral("12€ l’été") << W{"l\x92" "ete", "12\x80"} << false;
  QTest::newRow("letters of their own lose only case")
      << QStringLiteral("ŒUF ÆSIR ÐÞ ß") << W{"\xe6sir", "\x9cuf", "\xf0\xfe", "\xdf"} << false;
  QTest::newRow("combining marks disappear") << QStringLiteral("e\u0301te\u0300") << W{"ete"} << false;
  // Each of these words keeps a letter once its accents are gone, so the query stays possible; "z"
  // and "a", equally long, stay in typed order.
  QTest::newRow("spacing accents outside the code page disappear")
      << QStringLiteral("x\u02D8y\u02DA \u02DBz\u02DD \u0384a") << W{"xy", "z", "a"} << false;
  // Unlike white space, this was a typed word that folded away to nothing, so the query must match
  // no note rather than every note.
  QTest::newRow("a spacing accent alone") << QStringLiteral("\u02D8") << W{} << true;
  QTest::newRow("spacing accents alone") << QStringLiteral("\u02DA\u02DB\u02DD") << W{} << true;
  // One such word settles the whole query: "cafe" is dropped from the list too.
  QTest::newRow("a combining mark alone") << QStringLiteral("cafe \u0301") << W{} << true;
  QTest::newRow("spacing accents of the code page stay")
      << QStringLiteral("\u00B4 \u00A8 \u00B8\u00AF") << W{"\xb8\xaf", "\xb4", "\xa8"} << false;
  QTest::newRow("accented letter outside the code page") << QStringLiteral("Ő") << W{"o"} << false;
  QTest::newRow("capital sharp s") << QStringLiteral("STRAẞE") << W{"stra\xdf" "e"} << false;
  QTest::newRow("ligature outside the code page") << QStringLiteral("ﬁn") << W{"fin"} << false;
  QTest::newRow("Kelvin sign") << QStringLiteral("\u212A") << W{"k"} << false;
  QTest::newRow("letter outside the code page") << QStringLiteral("pain ł") << W{} << true;
  QTest::newRow("emoji") << QStringLiteral("\U0001F600") << W{} << true;
  QTest::newRow("Greek") << QStringLiteral("cafe μ") << W{} << true;
}

void TestQuery::words() {
  QFETCH(QString, text);
  QFETCH(QList<QByteArray>, words);
  QFETCH(bool, impossible);
  const Query query = Query::parse(text);
  QCOMPARE(query.matchesNothing(), impossible);
  QCOMPARE(query.words(), words);
  // An empty word list has two meanings, told apart by the flag: "" is empty and matches every
  // note, while "ł" is not empty and matches none.
  QCOMPARE(query.isEmpty(), words.isEmpty() && !impossible);
}

void TestQuery::narrows_data() {
  QTest::addColumn<QString>("earlier");
  QTest::addColumn<QString>("later");
  QTest::addColumn<bool>("narrows");

  QTest::newRow("one more letter") << "mon" << "mont" << true;
  QTest::newRow("a letter in front") << "ont" << "mont" << true;
  QTest::newRow("one more word") << "mont" << "mont bl" << true;
  // Both "a" and "b" lie inside "ab", so a note holding "ab" was among the earlier matches.
  QTest::newRow("both words inside one") << "a b" << "ab" << true;
  QTest::newRow("same after folding") << "ete" << "ÉTÉ" << true;
  QTest::newRow("one letter less") << "mont" << "mon" << false;
  QTest::newRow("a word dropped") << "mont bl" << "mont" << false;
  // Each later word holds an earlier one, yet "dog" is no longer asked for.
  QTest::newRow("an earlier word not in any later one") << "cat dog" << "cats" << false;
  // With no earlier words, a check that each lies inside a later one would pass by default; the
  // expected answer is still false.
  QTest::newRow("from every note") << "" << "mont" << false;
  QTest::newRow("to every note") << "mont" << "" << false;
  // Neither query has words to compare, since "ł" makes both impossible.
  QTest::newRow("from a query that matched nothing") << "ł" << "ła" << false;
}

void TestQuery::narrows() {
  QFETCH(QString, earlier);
  QFETCH(QString, later);
  QFETCH(bool, narrows);
  // The later query is the object and the earlier one the argument; swapping them would reverse
  // rows such as "mon" and "mont".
  QCOMPARE(Query::parse(later).narrows(Query::parse(earlier)), narrows);
}

QTEST_APPLESS_MAIN(TestQuery)
#include "tst_query.moc"
