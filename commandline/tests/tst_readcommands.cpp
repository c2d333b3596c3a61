// list, show and find, run as a terminal runs them, on files whose every
// byte the test knows: what they print is worked out from the bytes by hand.

#include "notesfixture.h"
#include "terminal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using fixture::note;
using fixture::record;
using fixture::zeroRecord;
using terminal::jotterly;
using terminal::letters;
using terminal::Run;

namespace {

// One note of 20003 bytes in three records: two full text fields of 10000 and a last piece of 3.
// The pieces belong together by their title and the numbers before it.
QByteArray threePieces() {
  return record(1, "1/2/20", letters(10000), "[1] Long") + record(2, "1/2/20", letters(10000, 'A'), "[2] Long") +
         record(3, "1/2/20", "end", "[3] Long");
}

// The notes as `list --json` must give them, from the bytes.
QJsonArray expectedJson(const QByteArray& file) {
  // Leaves out records whose number is 0 or less, as the listing must. Texts are not part of the
  // JSON, only position, date and title, the last two turned from code page bytes into characters.
  QJsonArray notes;
  for (const terminal::Record& record : terminal::recordsOf(file)) {
    if (record.num <= 0)
      continue;
    notes.append(QJsonObject{{"position", record.position},
                             {"created", terminal::shown(record.created)},
                             {"title", terminal::shown(record.title)}});
  }
  return notes;
}

}  // namespace

// Each test writes a notes file, runs the program on it and compares the output with what the
// bytes call for. Qt Test calls init() before each row, so each starts in an empty folder.
class ReadCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  // The old folder is deleted when its object is replaced here, along with whatever the last row
  // left in it.
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
  }
  void listPrintsEveryNote_data();
  void listPrintsEveryNote();
  void listsTheFullestFile();
  void showPrintsTheWholeNote_data();
  void showPrintsTheWholeNote();
  void showRefusesWhatIsNoNote_data();
  void showRefusesWhatIsNoNote();
  void findGivesWhatTheFindFieldShows_data();
  void findGivesWhatTheFindFieldShows();
  void filesThatCannotBeReadAreRefused_data();
  void filesThatCannotBeReadAreRefused();
  void aNameNotInTheSystemsEncodingIsRefused();

 private:
  QString path(const QString& name = QStringLiteral("notes.jtf")) const { return m_dir->filePath(name); }
  std::unique_ptr<QTemporaryDir> m_dir;
};

void ReadCommandsTest::listPrintsEveryNote_data() {
  QTest::addColumn<QByteArray>("file");
  // A file of no bytes is a valid notes file without notes: status 0, no lines, and an empty JSON
  // array.
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("three notes") << QByteArray(note(1, 'a') + note(2, 'b') + note(3, 'c'));
  // The last note must keep position 4, although only two of the four records are listed.
  QTest::newRow("holes and numbers below 1")
      << QByteArray(note(1, 'a') + zeroRecord() + record(-3, "x", "y", "negative") + note(4, 'd'));
  QTest::newRow("pieces") << threePieces();
  QTest::newRow("every byte of the code page") << terminal::allBytesRecords();
  // The second record stops after 5000 bytes, within its text. Its title would start at byte 10012
  // of the record, so the file has none for it.
  QTest::newRow("a shorter last piece") << QByteArray(note(1, 'a') + note(2, 'b').left(5000));
  // Both fields are filled to their last byte, with no blank to mark the end. Reading by the
  // blanks and not by the width would run the date into the text.
  QTest::newRow("a date of 10 characters, a title of 40")
      << record(1, "2020-12-31", "x", "a title of exactly forty characters here");
}

void ReadCommandsTest::listPrintsEveryNote() {
  QFETCH(QByteArray, file);
  QVERIFY(terminal::writeFile(path(), file));

  const Run tabs = jotterly({"list", path()});
  QVERIFY2(tabs.status == 0, tabs.describe());
  // The file with every byte also has tabs and line feeds in its fields. They may not come out
  // raw, or the count of two tabs a line below would fail.
  QCOMPARE(tabs.out, terminal::expectedListing(file));
  QVERIFY(tabs.err.isEmpty());
  // Every line is one note of three fields.
  for (const QByteArray& line : tabs.out.split('\n'))
    QVERIFY(line.isEmpty() || line.count('\t') == 2);

  const Run json = jotterly({"list", "--json", path()});
  QVERIFY2(json.status == 0, json.describe());
  QJsonParseError problem{};
  const QJsonDocument document = QJsonDocument::fromJson(json.out, &problem);
  QVERIFY2(problem.error == QJsonParseError::NoError, qPrintable(problem.errorString()));
  // Compared as parsed values, so neither the order of the keys nor the spacing of the output
  // matters.
  QCOMPARE(document.array(), expectedJson(file));
  // Nothing but printable ASCII and UTF-8 beyond it: control characters come
  // as escapes.
  for (const char byte : json.out)
    QVERIFY(static_cast<unsigned char>(byte) >= 0x20 || byte == '\n');
  // Listing only reads: the file must hold the same bytes after both runs.
  QCOMPARE(terminal::readFile(path()), file);
}

// 32767 notes, the most a file holds; written sparse, each record its num,
// date and title.
void ReadCommandsTest::listsTheFullestFile() {
  // 32767 is the greatest value of the signed 16-bit number in a record. At 10052 bytes a record
  // the file is about 329 MB long, but resize() leaves it as one gap on file systems that support
  // this, and only 52 bytes of each record are written.
  QFile file(path());
  QVERIFY(file.open(QIODevice::WriteOnly));
  QVERIFY(file.resize(qint64(32767) * fixture::kRecord));
  QByteArray expected;
  for (int p = 1; p <= 32767; ++p) {
    // Varies the dates so that a line with another note's date is noticed. For p = 32000 the
    // remainders are 24 and 8, which gives "25/9/24", the date in the last check.
    const QByteArray date = QByteArray::number(p % 28 + 1) + "/" + QByteArray::number(p % 12 + 1) + "/24";
    const QByteArray title = "[1] Note number " + QByteArray::number(p) + (p % 1000 == 0 ? " thousand" : "");
    const QByteArray rec = record(static_cast<qint16>(p), date, "", title);
    // Position p starts at (p - 1) records. The first 12 bytes are the number and the date, the
    // title is the 40 bytes from 10012 on, and the text field between them is never written.
    QVERIFY(file.seek(qint64(p - 1) * fixture::kRecord));
    QCOMPARE(file.write(rec.left(12)), 12);
    QVERIFY(file.seek(qint64(p - 1) * fixture::kRecord + 10012));
    QCOMPARE(file.write(rec.mid(10012)), 40);
    expected += QByteArray::number(p) + '\t' + date + '\t' + title + '\n';
  }
  file.close();

  const Run listed = jotterly({"list", path()});
  QVERIFY2(listed.status == 0, listed.describe());
  QCOMPARE(listed.out.count('\n'), 32767);
  QCOMPARE(listed.out, expected);

  // Each thousandth title ends in "thousand", from 1000 to 32000, so 32 notes match. The capitals
  // show that the search takes no notice of case.
  const Run found = jotterly({"find", path(), "THOUSAND"});
  QVERIFY2(found.status == 0, found.describe());
  QCOMPARE(found.out.count('\n'), 32);
  QVERIFY(found.out.startsWith("1000\t"));
  QVERIFY(found.out.endsWith("32000\t25/9/24\t[1] Note number 32000 thousand\n"));
}

void ReadCommandsTest::showPrintsTheWholeNote_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<int>("position");
  QTest::addColumn<QByteArray>("printed");
  // The pieces are joined with nothing between them, and one line feed ends the output. Whichever
  // piece's position is asked for, the whole note is printed.
  const QByteArray whole = letters(10000) + letters(10000, 'A') + "end\n";
  QTest::newRow("the first of three pieces") << threePieces() << 1 << whole;
  QTest::newRow("the middle piece") << threePieces() << 2 << whole;
  QTest::newRow("the last piece") << threePieces() << 3 << whole;
  QTest::newRow("line breaks as LF")
      << record(1, "d", "first\r\nsecond\r\n\r\nfourth", "[1] Lines") << 1 << QByteArray("first\nsecond\n\nfourth\n");
  // Only the pair CR LF is turned into LF. Either character alone is the note's own and is printed
  // as it is.
  QTest::newRow("a lone CR and a lone LF stay")
      << record(1, "d", "a\rb\nc", "[1] Odd") << 1 << QByteArray("a\rb\nc\n");
  // Fields are filled up with blanks, so blanks at the end of a text cannot be told from the fill
  // and are dropped with it.
  QTest::newRow("leading blanks stay, the fill goes")
      << record(1, "d", "  indented  ", "[1] Blanks") << 1 << QByteArray("  indented\n");
  // 0x80, 0x93 and 0x94 are the euro sign and the curly quotes of the code page. 0x81 has no
  // printable character there and comes out as U+0081, so no byte is lost.
  QTest::newRow("the code page in UTF-8")
      << record(1, "d", "caf\xe9 \x80 \x93quoted\x94 \x81", "[1] Bytes") << 1
      << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xe2\x80\x9cquoted\xe2\x80\x9d \xc2\x81\n");
  // Nothing at all is printed, not even the line feed that ends the other texts.
  QTest::newRow("an empty text") << record(1, "d", "", "[1] Empty") << 1 << QByteArray();
  // Title and date are the same, but the second is again a first piece, so it begins a new note.
  QTest::newRow("two notes of one title are two notes")
      << QByteArray(record(1, "d", "one", "[1] Same") + record(2, "d", "two", "[1] Same")) << 2 << QByteArray("two\n");
  QTest::newRow("a later piece without its first")
      << QByteArray(record(1, "d", "first", "[1] Other") + record(2, "d", "alone", "[2] Lone")) << 2 << QByteArray("alone\n");
  // Piece 3 does not follow piece 1 directly, so it is not joined, and position 1 shows its own
  // 10000 letters only.
  QTest::newRow("pieces out of order")
      << QByteArray(record(1, "d", letters(10000), "[1] Gap") + record(2, "d", "three", "[3] Gap")) << 1 << letters(10000) + "\n";
  // The blank that ends a piece within the text is the text's, not fill.
  QTest::newRow("a piece ending in a blank")
      << QByteArray(record(1, "d", letters(9999) + " ", "[1] Blank") + record(2, "d", "more", "[2] Blank")) << 2
      << QByteArray(letters(9999) + " more\n");
  // As the list shows them: a hole between two pieces is not listed.
  QTest::newRow("pieces around a hole")
      << QByteArray(record(1, "d", letters(10000), "[1] Hole") + zeroRecord() + record(3, "d", "after", "[2] Hole")) << 3
      << QByteArray(letters(10000) + "after\n");
  // With "[1] " before them, 36 letters fill the title field of 40 bytes. Pieces have to be
  // matched by the part of the title that fits.
  const QByteArray longTitle = "[1] " + QByteArray(36, 't');
  QTest::newRow("a cut title")
      << QByteArray(record(1, "d", letters(10000), longTitle) + record(2, "d", "z", "[2] " + QByteArray(36, 't'))) << 2
      << QByteArray(letters(10000) + "z\n");
}

void ReadCommandsTest::showPrintsTheWholeNote() {
  QFETCH(QByteArray, file);
  QFETCH(int, position);
  QFETCH(QByteArray, printed);
  QVERIFY(terminal::writeFile(path(), file));
  const Run shown = jotterly({"show", path(), QString::number(position)});
  QVERIFY2(shown.status == 0, shown.describe());
  QCOMPARE(shown.out, printed);
}

// Status 1 is for a position that could be right but holds no note, status 2 for an argument that
// can be no position in any file.
void ReadCommandsTest::showRefusesWhatIsNoNote_data() {
  QTest::addColumn<QString>("position");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("told");
  QTest::newRow("a hole") << "2" << 1 << "there is no note at position 2";
  QTest::newRow("a number below 1") << "-1" << 2 << "-1 is not a position";
  QTest::newRow("past the end") << "9" << 1 << "there is no note at position 9";
  QTest::newRow("zero") << "0" << 2 << "0 is not a position";
  QTest::newRow("not a number") << "two" << 2 << "two is not a position";
}

void ReadCommandsTest::showRefusesWhatIsNoNote() {
  QFETCH(QString, position);
  QFETCH(int, status);
  QFETCH(QString, told);
  QVERIFY(terminal::writeFile(path(), note(1, 'a') + zeroRecord() + record(-1, "d", "negative", "[1] Minus")));
  // The "--" ends the options. Without it "-1" would be taken for an option and not for a
  // position.
  const Run shown = jotterly({"show", path(), "--", position});
  QCOMPARE(shown.status, status);
  QVERIFY(shown.out.isEmpty());
  QVERIFY2(shown.errText().contains(told), shown.err);
  // Only a failure that depends on the file has to name it. A wrong position is refused whatever
  // the file holds.
  if (status == 1)
    QVERIFY2(shown.errText().contains(path()), shown.err);
}

void ReadCommandsTest::findGivesWhatTheFindFieldShows_data() {
  QTest::addColumn<QStringList>("words");
  QTest::addColumn<QList<int>>("positions");
  // Note 1 has the word in its title, with an accent, and note 4 has it in its text, without one.
  // Both must match with and without the accent in the search.
  QTest::newRow("one word, any case") << QStringList{"CAFE"} << QList<int>{1, 4};
  QTest::newRow("accents aside") << QStringList{"café"} << QList<int>{1, 4};
  QTest::newRow("every word, title and text") << QStringList{"cafe", "lait"} << QList<int>{1};
  // The title reads "Café au lait", so the argument matches only if it is split at the blank and
  // not looked for as one phrase.
  QTest::newRow("words in one argument") << QStringList{"cafe lait"} << QList<int>{1};
  QTest::newRow("only in a text") << QStringList{"sugar"} << QList<int>{4};
  // Finding nothing is no failure: the status is 0 and the output empty. The same holds for a
  // character outside the code page.
  QTest::newRow("no note") << QStringList{"tea"} << QList<int>{};
  QTest::newRow("a character no note can hold") << QStringList{"☃"} << QList<int>{};
}

void ReadCommandsTest::findGivesWhatTheFindFieldShows() {
  QFETCH(QStringList, words);
  QFETCH(QList<int>, positions);
  const QByteArray file = record(1, "1/1/24", "with lait", "[1] Caf\xe9 au lait") + zeroRecord() +
                          record(3, "2/1/24", "water", "[1] Plain") + record(4, "3/1/24", "cafe with sugar", "[1] Other");
  QVERIFY(terminal::writeFile(path(), file));
  const Run found = jotterly(QStringList{"find", path()} + words);
  QVERIFY2(found.status == 0, found.describe());
  QByteArray expected;
  // The expected output is made of whole lines of the listing, picked by the position in their
  // first field. So find must print its notes in the form and order that list does.
  const QList<QByteArray> lines = terminal::expectedListing(file).split('\n');
  for (const QByteArray& line : lines)
    if (!line.isEmpty() && positions.contains(line.split('\t').first().toInt()))
      expected += line + '\n';
  QCOMPARE(found.out, expected);
}

void ReadCommandsTest::filesThatCannotBeReadAreRefused_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("reason");
  // Four commands with four kinds of file give 16 rows. The command is put into each row's name so
  // that a failure tells which one it was.
  for (const char* command : {"list", "show", "find", "export"}) {
    QTest::addRow("%s: a missing file", command) << command << "missing" << "No such file or directory";
    QTest::addRow("%s: a named pipe", command) << command << "pipe" << "not a regular file";
    QTest::addRow("%s: a folder", command) << command << "folder" << "Is a directory";
    QTest::addRow("%s: a file nobody may read", command) << command << "unreadable" << "Permission denied";
  }
}

// Refused with the file's name and the system's reason; nothing is made in
// place of a missing file, and a named pipe is not waited on.
void ReadCommandsTest::filesThatCannotBeReadAreRefused() {
  QFETCH(QString, command);
  QFETCH(QString, kind);
  QFETCH(QString, reason);
  const QString target = path(kind);
  // Nobody may come into the test's folder; only the file itself is closed.
  QVERIFY(QFile::setPermissions(m_dir->path(), QFile::Permissions(0x7777)));
  // The mode given to mkfifo is cut down by the umask, so chmod sets it again. The pipe has to be
  // readable, or the refusal would be for its permissions and not for its kind.
  if (kind == QLatin1String("pipe"))
    QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0 && ::chmod(QFile::encodeName(target).constData(), 0666) == 0);
  else if (kind == QLatin1String("folder"))
    QVERIFY(QDir().mkpath(target));
  else if (kind == QLatin1String("unreadable"))
    QVERIFY(terminal::writeFile(target, note(1, 'a')) && QFile::setPermissions(target, {}));
  QStringList arguments{command, target};
  // The commands that need a further argument get one. Without it they would be refused as a wrong
  // command line and never come to the file.
  if (command == QLatin1String("show"))
    arguments << "1";
  if (command == QLatin1String("find"))
    arguments << "title";
  if (command == QLatin1String("export"))
    arguments << path("out");
  terminal::Options options;
  // Root can read a file whatever its permissions say, so in a test run by root the unreadable
  // file would open and the refusal would not come.
  options.unprivileged = true;
  const Run run = jotterly(arguments, options);
  QCOMPARE(run.status, 1);
  QVERIFY(run.out.isEmpty());
  QVERIFY2(run.errText().contains(target) && run.errText().contains(reason), run.err);
  if (kind == QLatin1String("missing"))
    QVERIFY(!QFile::exists(target));
  // For export this shows that the notes file is opened before the output folder is made.
  QVERIFY(!QFile::exists(path("out")));
}

// Under a UTF-8 locale the Latin-1 byte of "é" is no character: taken as
// it reads, the name would be another file's. (The name goes as bytes,
// through a shell.)
void ReadCommandsTest::aNameNotInTheSystemsEncodingIsRefused() {
  QProcess shell;
  shell.setProcessEnvironment(terminal::Options::base());
  // The shell takes the two arguments after the script as $0, the program, and $1, the folder.
  // printf turns octal 351 into the single byte 0xE9, and exec puts the program in the shell's
  // place, so the exit code is the program's own.
  shell.start(QStringLiteral("/bin/sh"),
              {"-c", QStringLiteral("exec \"$0\" list \"$1/$(printf 'caf\\351.jtf')\""), terminal::program(), m_dir->path()});
  QVERIFY(shell.waitForFinished(10000));
  QCOMPARE(shell.exitCode(), 1);
  const QByteArray told = shell.readAllStandardError();
  QVERIFY2(told.contains("not valid in this system's character encoding"), told);
  // No file may have appeared, neither under the name given nor under one with the byte replaced.
  QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList());
}

// The tests run without a display, on a QCoreApplication. The .moc include that follows is needed
// because the test class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(ReadCommandsTest)
#include "tst_readcommands.moc"
