// What spelling keeps in the user's config folder: the personal dictionary
// and the choice of languages.

#include "personaldictionary.h"
#include "spellingchoice.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Qt Test runs a slot once for every row of the slot with the same name plus _data, so such a pair
// must be renamed together. Each test works in its own QTemporaryDir, which is removed when the
// test returns.
class UserFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void theFilesLieInTheConfigFolder();
  void readingThePersonalDictionary_data();
  void readingThePersonalDictionary();
  void noPersonalDictionaryIsNoWords();
  void anUnreadablePersonalDictionaryFails();
  void addingAWordKeepsEveryLine_data();
  void addingAWordKeepsEveryLine();
  void addingKeepsThePermissionsAndMakesTheFolder();
  void theChoiceIsKeptBesideTheRecentFiles();
};

namespace {

// A file that cannot be opened gives the same empty array as an empty one, so a comparison shows
// that the file exists only where bytes are expected.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check in here returns from this helper alone: the failure is recorded, but the calling
// test runs on. The file closes on return, so its bytes are written out before the caller reads
// them.
void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

void UserFilesTest::theFilesLieInTheConfigFolder() {
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
  QCOMPARE(spelling::personaldictionary::file(), dir.filePath(QStringLiteral("jotterly/words.dic")));
  QCOMPARE(spelling::spellingchoice::settingsFile(), dir.filePath(QStringLiteral("jotterly/jotterly.conf")));
  // With no home there is nowhere to keep them.
  const QByteArray home = qgetenv("HOME");
  // Both variables have to go, because the config folder falls back to one under HOME when
  // XDG_CONFIG_HOME is unset.
  qunsetenv("XDG_CONFIG_HOME");
  qunsetenv("HOME");
  QVERIFY(spelling::personaldictionary::file().isEmpty());
  QVERIFY(spelling::spellingchoice::settingsFile().isEmpty());
  QVERIFY(!spelling::spellingchoice::read(QString()));
  // XDG_CONFIG_HOME stays unset from here on. The other tests don't depend on it, since they pass
  // full paths into their own folders.
  qputenv("HOME", home);
}

void UserFilesTest::readingThePersonalDictionary_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<int>("unreadable");
  QTest::addRow("one a line") << QByteArray("Blorp\nZorblax\n") << QStringList{"Blorp", "Zorblax"} << 0;
  QTest::addRow("no last line end") << QByteArray("Blorp\nZorblax") << QStringList{"Blorp", "Zorblax"} << 0;
  // Blank lines are dropped without counting as unreadable: four lines give two words and a count
  // of 0.
  QTest::addRow("CR LF, spaces, blank lines") << QByteArray("  Blorp \r\n\r\n\nZorblax\r\n")
                                              << QStringList{"Blorp", "Zorblax"} << 0;
  // The literal is split because a hex escape takes in every hex digit after it, and the B of
  // Blorp is one.
  QTest::addRow("byte order mark") << QByteArray("\xEF\xBB\xBF" "Blorp\n") << QStringList{"Blorp"} << 0;
  QTest::addRow("UTF-8 letters") << QByteArray("K\xc3\xa4se\nc\xc5\x93ur\n") << QStringList{"K\u00e4se", "c\u0153ur"} << 0;
  QTest::addRow("twice") << QByteArray("Blorp\nBlorp\n") << QStringList{"Blorp"} << 0;
  // Three of the five lines are not UTF-8: 0xff cannot occur in it, 0xe4 needs continuation bytes
  // but meets an s, and 0xc3 ends its line alone. They are counted, and the good lines around them
  // still give their words.
  QTest::addRow("bad bytes") << QByteArray("Blorp\n\xff\xfe\nK\xe4se\nZorblax\n\xc3\n")
                             << QStringList{"Blorp", "Zorblax"} << 3;
  // The length is given because the text would otherwise end at the NUL: 6 bytes and a line end,
  // then 7 and a line end, make 15.
  QTest::addRow("a NUL byte") << QByteArray("Blo\0rp\nZorblax\n", 15) << QStringList{QString::fromUtf8("Blo\0rp", 6), "Zorblax"}
                              << 0;
  QTest::addRow("empty") << QByteArray() << QStringList{} << 0;
}

void UserFilesTest::readingThePersonalDictionary() {
  QFETCH(QByteArray, bytes);
  QFETCH(QStringList, words);
  QFETCH(int, unreadable);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("words.dic"));
  write(path, bytes);
  const auto read = spelling::personaldictionary::read(path);
  QVERIFY(read);
  QCOMPARE(read.value().words, words);
  QCOMPARE(read.value().unreadableLines, unreadable);
}

// A missing file is a success with an empty list, unlike one that exists but cannot be read, which
// is an error.
void UserFilesTest::noPersonalDictionaryIsNoWords() {
  QTemporaryDir dir;
  const auto read = spelling::personaldictionary::read(dir.filePath(QStringLiteral("words.dic")));
  QVERIFY(read);
  QVERIFY(read.value().words.isEmpty());
}

void UserFilesTest::anUnreadablePersonalDictionaryFails() {
  QTemporaryDir dir;
  // A folder where the file should be: even root cannot read it as a file.
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("words.dic")));
  const QString path = dir.filePath(QStringLiteral("words.dic"));
  const auto read = spelling::personaldictionary::read(path);
  QVERIFY(!read);
  QCOMPARE(read.error().path, path);
  QVERIFY(!read.error().reason.isEmpty());
  // Adding has to keep the lines already there, so it must fail as well when they cannot be read.
  const durable::Status added = spelling::personaldictionary::add(path, QStringLiteral("Blorp"));
  QVERIFY(!added.ok());
  QCOMPARE(added.error().path, path);
  QVERIFY(added.error().message().startsWith(QStringLiteral("Could not add the word to ")));
}

void UserFilesTest::addingAWordKeepsEveryLine_data() {
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<QString>("word");
  QTest::addColumn<QByteArray>("after");
  // An empty "before" means that the test writes no file at all, so this row covers creating one.
  QTest::addRow("to nothing") << QByteArray() << QStringLiteral("Blorp") << QByteArray("Blorp\n");
  QTest::addRow("after the others") << QByteArray("Zorblax\n") << QStringLiteral("Blorp") << QByteArray("Zorblax\nBlorp\n");
  // The missing line end has to be supplied first, or the two words would run together as
  // ZorblaxBlorp.
  QTest::addRow("after a last line without its end") << QByteArray("Zorblax") << QStringLiteral("Blorp")
                                                     << QByteArray("Zorblax\nBlorp\n");
  // Old lines stay byte for byte, CR LF included. The old K\xe4se is not valid UTF-8, so it
  // doesn't count as the word being there already, and the word is added in UTF-8.
  QTest::addRow("bad bytes stay") << QByteArray("\xff\xfe\r\nK\xe4se\n") << QStringLiteral("K\u00e4se")
                                  << QByteArray("\xff\xfe\r\nK\xe4se\nK\xc3\xa4se\n");
  QTest::addRow("already there") << QByteArray("Blorp\r\n") << QStringLiteral("Blorp") << QByteArray("Blorp\r\n");
}

void UserFilesTest::addingAWordKeepsEveryLine() {
  QFETCH(QByteArray, before);
  QFETCH(QString, word);
  QFETCH(QByteArray, after);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("words.dic"));
  if (!before.isEmpty())
    write(path, before);
  QVERIFY(spelling::personaldictionary::add(path, word).ok());
  QCOMPARE(bytesOf(path), after);
  // Hidden files are listed too, so a temporary file left behind by the write would fail here.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"words.dic"});
}

void UserFilesTest::addingKeepsThePermissionsAndMakesTheFolder() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("jotterly/words.dic"));
  QVERIFY(spelling::personaldictionary::add(path, QStringLiteral("Blorp")).ok());
  QCOMPARE(bytesOf(path), QByteArray("Blorp\n"));
  // 0640 differs from the usual 0644 of a new file and 0600 of a temporary one, so a rewrite that
  // lost the old mode would show.
  QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
  QVERIFY(spelling::personaldictionary::add(path, QStringLiteral("Zorblax")).ok());
  struct ::stat info {};
  QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
  QCOMPARE(info.st_mode & 0777, mode_t(0640));
  QCOMPARE(bytesOf(path), QByteArray("Blorp\nZorblax\n"));
}

void UserFilesTest::theChoiceIsKeptBesideTheRecentFiles() {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("jotterly.conf"));
  QVERIFY(!spelling::spellingchoice::read(file));
  {
    // The block ends the life of this QSettings, whose destructor writes the value out before the
    // file is read again.
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QStringLiteral("recentFiles"), QStringList{"/a.jtf"});
  }
  QVERIFY(!spelling::spellingchoice::read(file));
  const spelling::SpellingChoice choice{true, {"en_US", "de_DE"}};
  spelling::spellingchoice::write(file, choice);
  QCOMPARE(spelling::spellingchoice::read(file), choice);
  // Off with no languages is still a choice, and must read back as one, unlike the two reads above
  // that found none.
  spelling::spellingchoice::write(file, spelling::SpellingChoice{false, {}});
  QCOMPARE(spelling::spellingchoice::read(file), (spelling::SpellingChoice{false, {}}));
  spelling::spellingchoice::write(file, spelling::SpellingChoice{true, {"fr"}});
  QCOMPARE(spelling::spellingchoice::read(file), (spelling::SpellingChoice{true, {"fr"}}));
  // The list of recent files must have survived the three writes of the choice to the same file.
  QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("recentFiles")).toStringList(),
           QStringList{"/a.jtf"});
}

QTEST_APPLESS_MAIN(UserFilesTest)
#include "tst_userfiles.moc"
