// The dictionaries installed, the languages chosen by default, and Hunspell
// behind its character-set boundary, with small dictionaries made here and
// the system's English, German and French ones.

#include "checkworker.h"
#include "dictionaries.h"
#include "hunspelldictionary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Calls the dictionary functions and HunspellDictionary directly, with no Speller and no checker
// thread between. Most tests write tiny dictionaries to a temporary folder; only
// theSystemDictionaries() needs installed ones.
class DictionariesTest : public QObject {
  Q_OBJECT

 private slots:
  void theInstalledDictionariesAreTheirFilePairs();
  void languageNames_data();
  void languageNames();
  void theUsersLanguageIsChosen_data();
  void theUsersLanguageIsChosen();
  void wordsCrossTheCharacterSetBoundary_data();
  void wordsCrossTheCharacterSetBoundary();
  void suggestionsTheNotesFileCannotHoldAreLeftOut();
  void personalWordsAreKnownInTheirForms();
  void aDictionaryThatCannotBeLoadedSaysWhy_data();
  void aDictionaryThatCannotBeLoadedSaysWhy();
  void converterNames_data();
  void converterNames();
  void suggestionsOfSeveralDictionariesTakeTurns_data();
  void suggestionsOfSeveralDictionariesTakeTurns();
  void theSystemDictionaries_data();
  void theSystemDictionaries();
};

namespace {

// A failed check returns from this helper only: the test is marked as failed, but its caller
// carries on.
void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Writes the file pair and describes it as installedDictionaries() would, with the code serving as
// name too. The files go when dir does, so dir has to outlive the loading.
spelling::Dictionary made(const QTemporaryDir& dir, const QString& code, const QByteArray& affix,
                          const QByteArray& words) {
  const QString aff = dir.filePath(code + QStringLiteral(".aff"));
  const QString dic = dir.filePath(code + QStringLiteral(".dic"));
  write(aff, affix);
  write(dic, words);
  return spelling::Dictionary{code, code, {code}, aff, dic};
}

// Null when loading fails, with the reason as a warning in the test's output, so callers check the
// pointer before they use it.
std::shared_ptr<spelling::HunspellDictionary> loaded(const spelling::Dictionary& dictionary) {
  auto result = spelling::HunspellDictionary::load(dictionary);
  if (!result) {
    qWarning("%s", qPrintable(result.error().message()));
    return nullptr;
  }
  return result.value();
}

// Descriptions alone, with no files behind them. The codes of de_DE and fr include those of their
// links, the dictionary's own code first, and en_GB stands before en_US.
QList<spelling::Dictionary> systemLike() {
  const auto one = [](const QString& code, const QStringList& codes = {}) {
    return spelling::Dictionary{code, spelling::languageName(code), QStringList{code} + codes, code + ".aff",
                                code + ".dic"};
  };
  return {one(QStringLiteral("de_DE"), {QStringLiteral("de_AT"), QStringLiteral("de_CH")}),
          one(QStringLiteral("en_GB")), one(QStringLiteral("en_US")),
          one(QStringLiteral("fr"), {QStringLiteral("fr_CA"), QStringLiteral("fr_FR")})};
}

}  // namespace

// Debian's links make one dictionary answer to several names: one language,
// named by the file they lead to. A .dic without its .aff is no dictionary.
void DictionariesTest::theInstalledDictionariesAreTheirFilePairs() {
  QTemporaryDir dir;
  // The last two must not be found: "lonely.dic" has no .aff beside it, and "hyph_de_DE.txt" is
  // neither kind of file. The content does not matter here, as nothing is loaded.
  for (const char* name : {"de_DE.aff", "de_DE.dic", "fr.aff", "fr.dic", "en_US.aff", "en_US.dic", "lonely.dic",
                           "hyph_de_DE.txt"})
    write(dir.filePath(QLatin1String(name)), "1\nword\n");
  for (const char* alias : {"de_AT", "de_CH"}) {
    // The target is a bare file name, so the link is resolved from the folder it stands in.
    QVERIFY(QFile::link(QStringLiteral("de_DE.aff"), dir.filePath(QLatin1String(alias) + QStringLiteral(".aff"))));
    QVERIFY(QFile::link(QStringLiteral("de_DE.dic"), dir.filePath(QLatin1String(alias) + QStringLiteral(".dic"))));
  }
  QVERIFY(QFile::link(QStringLiteral("fr.aff"), dir.filePath(QStringLiteral("fr_CA.aff"))));
  QVERIFY(QFile::link(QStringLiteral("fr.dic"), dir.filePath(QStringLiteral("fr_CA.dic"))));

  const QList<spelling::Dictionary> found = spelling::installedDictionaries(dir.path());
  QStringList codes, names;
  for (const spelling::Dictionary& dictionary : found) {
    codes << dictionary.codes.join(QLatin1Char(' '));
    names << dictionary.name;
    // Even for a dictionary with links, the paths are those of the real files.
    QCOMPARE(dictionary.words, dir.filePath(dictionary.code + QStringLiteral(".dic")));
    QCOMPARE(dictionary.affix, dir.filePath(dictionary.code + QStringLiteral(".aff")));
  }
  // Sorted by the name shown, not by the code: "de_DE" comes last because it is listed as German.
  QCOMPARE(names, (QStringList{"English (United States)", "French", "German (Germany)"}));
  QCOMPARE(codes, (QStringList{"en_US", "fr fr_CA", "de_DE de_AT de_CH"}));

  QVERIFY(spelling::installedDictionaries(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

void DictionariesTest::languageNames_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("name");
  QTest::addRow("language and country") << QStringLiteral("en_US") << QStringLiteral("English (United States)");
  QTest::addRow("another country") << QStringLiteral("de_CH") << QStringLiteral("German (Switzerland)");
  QTest::addRow("language alone") << QStringLiteral("fr") << QStringLiteral("French");
  // With no name to be had from Qt, the code itself is shown.
  QTest::addRow("unknown to Qt") << QStringLiteral("qq_QQ") << QStringLiteral("qq_QQ");
}

void DictionariesTest::languageNames() {
  QFETCH(QString, code);
  QFETCH(QString, name);
  QCOMPARE(spelling::languageName(code), name);
}

void DictionariesTest::theUsersLanguageIsChosen_data() {
  QTest::addColumn<QStringList>("uiLanguages");
  QTest::addColumn<QStringList>("chosen");
  QTest::addRow("exactly") << QStringList{"en-US", "en"} << QStringList{"en_US"};
  // No dictionary has en_AU among its codes, so one for the same language will do: en_GB, the
  // first English one in the list.
  QTest::addRow("another country of the language") << QStringList{"en-AU"} << QStringList{"en_GB"};
  QTest::addRow("a name of a linked dictionary") << QStringList{"de-AT"} << QStringList{"de_DE"};
  QTest::addRow("language without country") << QStringList{"fr-BE"} << QStringList{"fr"};
  QTest::addRow("a script in the name") << QStringList{"de-Latn-CH"} << QStringList{"de_DE"};
  // The order of the user's languages decides. Nothing serves pt-BR, so "de" is next and wins,
  // although "en-US" would have matched a code exactly.
  QTest::addRow("the first language served") << QStringList{"pt-BR", "de", "en-US"} << QStringList{"de_DE"};
  QTest::addRow("C locale") << QStringList{"C"} << QStringList{"en_US"};
  // No language is put in its place: the result is empty even though English is installed.
  QTest::addRow("none installed") << QStringList{"ja-JP", "ja"} << QStringList{};
}

void DictionariesTest::theUsersLanguageIsChosen() {
  QFETCH(QStringList, uiLanguages);
  QFETCH(QStringList, chosen);
  QCOMPARE(spelling::dictionariesForLanguages(systemLike(), uiLanguages), chosen);
  QVERIFY(spelling::dictionariesForLanguages({}, uiLanguages).isEmpty());
}

// The boxes hold Windows-1252 text; a dictionary in Latin-1 or Latin-9 takes
// its words in its own bytes. A word its set cannot hold is unknown to it.
void DictionariesTest::wordsCrossTheCharacterSetBoundary_data() {
  QTest::addColumn<QByteArray>("affix");
  QTest::addColumn<QByteArray>("words");
  QTest::addColumn<QString>("known");
  QTest::addColumn<QString>("unknown");
  QTest::addColumn<QString>("misspelt");
  // The count on the first line of the words has to be there for Hunspell to load them. TRY lists
  // the letters Hunspell tries out for suggestions, so the accented one leads from "cafe" to the
  // right word.
  QTest::addRow("Latin-1") << QByteArray("SET ISO8859-1\nTRY e\xe9\n") << QByteArray("2\ncaf\xe9\nna\xefve\n")
                           << QStringLiteral("caf\u00e9") << QStringLiteral("c\u0153ur") << QStringLiteral("cafe");
  // Here byte BD is the "œ" that Latin-1 has no place for. "café" could be written in Latin-9 and
  // is unknown only because the list lacks it.
  QTest::addRow("Latin-9") << QByteArray("SET ISO8859-15\nTRY o\xbd\n") << QByteArray("2\nc\xbdur\n\xa4uro\n")
                           << QStringLiteral("c\u0153ur") << QStringLiteral("caf\u00e9") << QStringLiteral("cour");
  QTest::addRow("UTF-8") << QByteArray("SET UTF-8\nTRY e\xc3\xa9\n") << QByteArray("1\ncaf\xc3\xa9\n")
                         << QStringLiteral("caf\u00e9") << QStringLiteral("cafe") << QStringLiteral("cafe");
  // The same bytes as the Latin-1 row, read the same way without being told the set.
  QTest::addRow("no SET line: Latin-1") << QByteArray("TRY e\xe9\n") << QByteArray("1\ncaf\xe9\n")
                                        << QStringLiteral("caf\u00e9") << QStringLiteral("cafe") << QStringLiteral("cafe");
}

void DictionariesTest::wordsCrossTheCharacterSetBoundary() {
  QFETCH(QByteArray, affix);
  QFETCH(QByteArray, words);
  QFETCH(QString, known);
  QFETCH(QString, unknown);
  QFETCH(QString, misspelt);
  QTemporaryDir dir;
  const auto hunspell = loaded(made(dir, QStringLiteral("xx_XX"), affix, words));
  QVERIFY(hunspell);
  QVERIFY(hunspell->knows(known));
  QVERIFY(!hunspell->knows(unknown));
  QVERIFY(!hunspell->knows(QStringLiteral("\u0142\u00f3d\u017a")));  // no byte for it in Latin-1 or -9
  // value(0) gives an empty string when there are no suggestions, so that case fails the
  // comparison instead of reading past the end.
  QCOMPARE(hunspell->suggestions(misspelt).value(0), known);
}

// Both words are one letter away from "mala", so Hunspell can offer either. In the word list the
// "a" after the two-byte letter is written as \x61, because a plain "a" would be read as part of
// the hex escape before it.
void DictionariesTest::suggestionsTheNotesFileCannotHoldAreLeftOut() {
  QTemporaryDir dir;
  // "mała" has a letter Windows-1252 lacks, "malá" has none.
  const auto hunspell = loaded(made(dir, QStringLiteral("xx_XX"), "SET UTF-8\nTRY \xc5\x82\xc3\xa1\n",
                                    "2\nma\xc5\x82\x61\nmal\xc3\xa1\n"));
  QVERIFY(hunspell);
  // Leaving a word out of the suggestions does not make it wrong: it is still known when it stands
  // in the text.
  QVERIFY(hunspell->knows(QStringLiteral("ma\u0142a")));
  QCOMPARE(hunspell->suggestions(QStringLiteral("mala")), QStringList{QStringLiteral("mal\u00e1")});
}

void DictionariesTest::personalWordsAreKnownInTheirForms() {
  QTemporaryDir dir;
  const auto hunspell = loaded(made(dir, QStringLiteral("xx_XX"), "SET ISO8859-1\n", "1\nword\n"));
  QVERIFY(hunspell);
  QVERIFY(!hunspell->knows(QStringLiteral("Blorp\u00e9")));
  hunspell->add(QStringLiteral("Blorp\u00e9"));
  QVERIFY(hunspell->knows(QStringLiteral("Blorp\u00e9")));
  // A word added with a capital is also right all in capitals, but not all in small letters, as
  // with names. The accent has to change case too, from E9 to C9 in Latin-1.
  QVERIFY(hunspell->knows(QStringLiteral("BLORP\u00c9")));
  QVERIFY(!hunspell->knows(QStringLiteral("blorp\u00e9")));
  hunspell->remove(QStringLiteral("Blorp\u00e9"));
  QVERIFY(!hunspell->knows(QStringLiteral("Blorp\u00e9")));
  // One the dictionary's set cannot hold is not taken, and does no harm.
  hunspell->add(QStringLiteral("\u0142\u00f3d\u017a"));
  QVERIFY(!hunspell->knows(QStringLiteral("\u0142\u00f3d\u017a")));
}

// A "-" as content means that the file is to be missing. The file column says which of the pair
// the error has to name.
void DictionariesTest::aDictionaryThatCannotBeLoadedSaysWhy_data() {
  QTest::addColumn<QByteArray>("affix");
  QTest::addColumn<QByteArray>("words");
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("reason");
  // The first line is a word where the number should be; an empty file gives the same reason.
  QTest::addRow("no count of words") << QByteArray("SET UTF-8\n") << QByteArray("huis\nboom\n") << QStringLiteral(".dic")
                                     << QStringLiteral("it does not begin with its count of words");
  QTest::addRow("empty word list") << QByteArray("SET UTF-8\n") << QByteArray() << QStringLiteral(".dic")
                                   << QStringLiteral("it does not begin with its count of words");
  QTest::addRow("unknown character set") << QByteArray("SET X-NOT-A-CHARSET\n") << QByteArray("1\nhuis\n")
                                         << QStringLiteral(".aff") << QStringLiteral("X-NOT-A-CHARSET");
  QTest::addRow("missing word list") << QByteArray("SET UTF-8\n") << QByteArray("-") << QStringLiteral(".dic")
                                     << QStringLiteral("No such file or directory");
  QTest::addRow("missing affixes") << QByteArray("-") << QByteArray("1\nhuis\n") << QStringLiteral(".aff")
                                   << QStringLiteral("No such file or directory");
}

void DictionariesTest::aDictionaryThatCannotBeLoadedSaysWhy() {
  QFETCH(QByteArray, affix);
  QFETCH(QByteArray, words);
  QFETCH(QString, file);
  QFETCH(QString, reason);
  QTemporaryDir dir;
  spelling::Dictionary dictionary = made(dir, QStringLiteral("nl_NL"), affix, words);
  // made() has written both files by now, so the one marked "-" is deleted again before loading.
  if (affix == "-")
    QVERIFY(QFile::remove(dictionary.affix));
  if (words == "-")
    QVERIFY(QFile::remove(dictionary.words));
  const auto result = spelling::HunspellDictionary::load(dictionary);
  QVERIFY(!result);
  QCOMPARE(result.error().path, dir.filePath(QStringLiteral("nl_NL") + file));
  // Only a part is compared, since the text around it may vary: for the unknown set it is enough
  // that its name is mentioned.
  QVERIFY2(result.error().reason.contains(reason), qPrintable(result.error().reason));
  QVERIFY(result.error().message().startsWith(QStringLiteral("Could not load the spelling dictionary ")));
}

void DictionariesTest::converterNames_data() {
  QTest::addColumn<QString>("hunspell");
  QTest::addColumn<QByteArray>("qt");
  // Hunspell's files spell the sets in their own ways; the converter needs the name Qt knows. The
  // third row also has small letters and a trailing blank, the fourth a prefix that becomes
  // "windows-".
  QTest::addRow("ISO8859-1") << QStringLiteral("ISO8859-1") << QByteArray("ISO-8859-1");
  QTest::addRow("ISO-8859-15") << QStringLiteral("ISO-8859-15") << QByteArray("ISO-8859-15");
  QTest::addRow("iso8859-2") << QStringLiteral("iso8859-2 ") << QByteArray("ISO-8859-2");
  QTest::addRow("microsoft-cp1251") << QStringLiteral("microsoft-cp1251") << QByteArray("windows-1251");
  QTest::addRow("KOI8-R") << QStringLiteral("KOI8-R") << QByteArray("KOI8-R");
}

void DictionariesTest::converterNames() {
  QFETCH(QString, hunspell);
  QFETCH(QByteArray, qt);
  QCOMPARE(spelling::converterName(hunspell), qt);
  // Equal names are not enough: the Qt in use must really have a converter by that name.
  QVERIFY(QStringEncoder(qt.constData()).isValid());
}

void DictionariesTest::suggestionsOfSeveralDictionariesTakeTurns_data() {
  QTest::addColumn<QList<QStringList>>("lists");
  QTest::addColumn<QStringList>("merged");
  QTest::addRow("one") << QList<QStringList>{{"a", "b"}} << QStringList{"a", "b"};
  // The second list ends after "y", and the first goes on alone with "c".
  QTest::addRow("in turn") << QList<QStringList>{{"a", "b", "c"}, {"x", "y"}} << QStringList{"a", "x", "b", "y", "c"};
  // The second "a" and the misspelt word itself drop out, which leaves "a", "c" and "b".
  QTest::addRow("each once, not the word") << QList<QStringList>{{"a", "teh", "b"}, {"a", "c"}}
                                           << QStringList{"a", "c", "b"};
  // Of the nine offered, "5" and "9" are left out: the limit counts the merged list, not each
  // dictionary's own.
  QTest::addRow("at most 7") << QList<QStringList>{{"1", "2", "3", "4", "5"}, {"6", "7", "8", "9"}}
                             << QStringList{"1", "6", "2", "7", "3", "8", "4"};
  QTest::addRow("none") << QList<QStringList>{{}, {}} << QStringList{};
}

void DictionariesTest::suggestionsOfSeveralDictionariesTakeTurns() {
  QFETCH(QList<QStringList>, lists);
  QFETCH(QStringList, merged);
  QCOMPARE(spelling::mergedSuggestions(lists, QStringLiteral("teh"), 7), merged);
}

void DictionariesTest::theSystemDictionaries_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QStringList>("known");
  QTest::addColumn<QStringList>("unknown");
  QTest::addColumn<QString>("suggestedFor");
  QTest::addColumn<QString>("suggestion");
  // The apostrophe is tried both straight and typographic, as either may stand in a text. "Haus"
  // is unknown here and known in the German row, which shows that each dictionary answers for
  // itself.
  QTest::addRow("English") << QStringLiteral("en_US") << QStringList{"the", "don't", "don\u2019t"}
                           << QStringList{"teh", "Haus"} << QStringLiteral("recieve") << QStringLiteral("receive");
  QTest::addRow("German") << QStringLiteral("de_DE") << QStringList{"Haus", "H\u00e4user", "Stra\u00dfe"}
                          << QStringList{"teh", "Haeuser"} << QStringLiteral("Huser") << QStringLiteral("H\u00e4user");
  QTest::addRow("French") << QStringLiteral("fr") << QStringList{"maison", "c\u0153ur", "aujourd\u2019hui", "l'homme"}
                          << QStringList{"teh", "coeurr"} << QStringLiteral("maisson") << QStringLiteral("maison");
}

void DictionariesTest::theSystemDictionaries() {
  QFETCH(QString, code);
  QFETCH(QStringList, known);
  QFETCH(QStringList, unknown);
  QFETCH(QString, suggestedFor);
  QFETCH(QString, suggestion);
  const QString folder = QStringLiteral("/usr/share/hunspell");
  const QList<spelling::Dictionary> installed = spelling::installedDictionaries(folder);
  // Looks for the dictionary's own code, not those of its links. One that is not installed fails
  // the test; it is not skipped.
  const auto dictionary = std::find_if(installed.cbegin(), installed.cend(),
                                       [&](const spelling::Dictionary& each) { return each.code == code; });
  QVERIFY2(dictionary != installed.cend(), qPrintable(code + QStringLiteral(" is not installed")));
  const auto hunspell = loaded(*dictionary);
  QVERIFY(hunspell);
  for (const QString& word : known)
    QVERIFY2(hunspell->knows(word), qPrintable(word));
  for (const QString& word : unknown)
    QVERIFY2(!hunspell->knows(word), qPrintable(word));
  // Anywhere in the list will do, as the order is up to Hunspell and the installed dictionary.
  QVERIFY(hunspell->suggestions(suggestedFor).contains(suggestion));
}

// No application object is made: nothing tested here needs an event loop or a window.
QTEST_APPLESS_MAIN(DictionariesTest)
#include "tst_dictionaries.moc"
