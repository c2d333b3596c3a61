// add, run as a terminal runs it: the note stored as the window's Save
// stores one, the refusals with nothing written, and the files and locks
// that stop a change.

#include "notesfixture.h"
#include "noterec.h"
#include "terminal.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using fixture::note;
using fixture::record;
using terminal::jotterly;
using terminal::letters;
using terminal::Run;

namespace {

// With three records in the file, an added note gets position and num 4.
QByteArray threeNotes() { return note(1, 'a') + note(2, 'b') + note(3, 'c'); }

// Today as the program's notes take it under LC_ALL=C.UTF-8.
QByteArray today() { return notesfile::datetext(QDate::currentDate(), QLocale::c()).toLatin1(); }

// The title and text expected in one added record; a long note has several, in order.
struct Piece {
  QByteArray title;
  QByteArray content;  // in the code page
};

}  // namespace

// The data tables pass the list through Qt's meta-type system, and the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(QList<Piece>)

class AddCommandTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before each data row as well, so no row sees the files of another.
  // Replacing the pointer deletes the previous folder with what it holds.
  void init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
  }
  void addStoresAsSaveStores_data();
  void addStoresAsSaveStores();
  void refusalsWriteNothing_data();
  void refusalsWriteNothing();
  void aNewNameMakesANotesFile();
  void filesThatCannotTakeANote_data();
  void filesThatCannotTakeANote();
  void aBusyFileIsToldOf();

 private:
  // Only forms the name; nothing is made on disk.
  QString path(const QString& name = QStringLiteral("notes.jtf")) const { return m_dir->filePath(name); }
  std::unique_ptr<QTemporaryDir> m_dir;
};

void AddCommandTest::addStoresAsSaveStores_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<QByteArray>("input");  // UTF-8
  QTest::addColumn<QList<Piece>>("pieces");
  // The last line break is not stored and the inner one becomes CR LF. A note of one piece still
  // gets the number [1] before its title.
  QTest::newRow("the first line as title") << QStringList() << QByteArray("milk\nbread\n")
                                           << QList<Piece>{{"[1] milk", "milk\r\nbread"}};
  QTest::newRow("a title given") << QStringList{"--title", "Shopping"} << QByteArray("milk")
                                 << QList<Piece>{{"[1] Shopping", "milk"}};
  // The equals sign ties the value to the option, so its dash cannot be taken for the start of
  // another option.
  QTest::newRow("a title that starts with a dash") << QStringList{"--title=-1 day"} << QByteArray("x")
                                                   << QList<Piece>{{"[1] -1 day", "x"}};
  // The blank lines are passed over for the title but stay in the text, as do the spaces around
  // the words.
  QTest::newRow("the first line with words, trimmed")
      << QStringList() << QByteArray("\n   \n  Dear diary  \ntoday")
      << QList<Piece>{{"[1] Dear diary", "\r\n   \r\n  Dear diary  \r\ntoday"}};
  // The first 30 of the 45 letters make the title, not counting the "[1] " before them; the text
  // keeps all 45.
  QTest::newRow("a first line cut to what the title box takes")
      << QStringList() << QByteArray(letters(45) + "\nrest")
      << QList<Piece>{{"[1] " + letters(30), letters(45) + "\r\nrest"}};
  // Pairs already there are not doubled, and both breaks at the end are dropped.
  QTest::newRow("CR LF as it comes") << QStringList() << QByteArray("a\r\nb\r\n\r\n")
                                     << QList<Piece>{{"[1] a", "a\r\nb"}};
  // The input's bytes and the stored ones differ in number: the euro sign is three bytes in UTF-8
  // and the single byte 0x80 in the file.
  QTest::newRow("the code page") << QStringList() << QByteArray("caf\xc3\xa9 \xe2\x82\xac 5 \xe2\x80\x9cok\xe2\x80\x9d")
                                 << QList<Piece>{{"[1] caf\xe9 \x80 5 \x93ok\x94", "caf\xe9 \x80 5 \x93ok\x94"}};
  QTest::newRow("a byte order mark is no text") << QStringList() << QByteArray("\xef\xbb\xbfhello")
                                                << QList<Piece>{{"[1] hello", "hello"}};
  QTest::newRow("characters stored as ?") << QStringList{"--replace-unencodable"}
                                          << QByteArray("snow \xe2\x98\x83 and \xf0\x9f\x98\x80")
                                          << QList<Piece>{{"[1] snow ? and ?", "snow ? and ?"}};  // one "?" a character
  // Splits into 10000, 10000 and 5000 bytes, as the content field holds 10000. The expected pieces
  // are cut from the whole text because 10000 is no multiple of 26: the second piece starts with
  // q, not a.
  const QByteArray long25 = letters(25000);
  QTest::newRow("a long text in pieces")
      << QStringList{"--title", "Long"} << long25
      << QList<Piece>{{"[1] Long", long25.left(10000)}, {"[2] Long", long25.mid(10000, 10000)}, {"[3] Long", long25.mid(20000)}};
  // Exactly at the limit, this fills five records to the last byte; one letter more is a row of
  // the refusals.
  QTest::newRow("the most the text box takes") << QStringList{"--title", "Most"} << letters(50000)
                                               << QList<Piece>{{"[1] Most", letters(10000)}, {"[2] Most", letters(20000).mid(10000)},
                                                               {"[3] Most", letters(30000).mid(20000)},
                                                               {"[4] Most", letters(40000).mid(30000)},
                                                               {"[5] Most", letters(50000).mid(40000)}};
}

// Compares the whole file byte for byte, which also shows that the three earlier notes were left
// as they were and that nothing follows the new records. The printed lines are checked after that,
// one for each piece.
void AddCommandTest::addStoresAsSaveStores() {
  QFETCH(QStringList, options);
  QFETCH(QByteArray, input);
  QFETCH(QList<Piece>, pieces);
  QVERIFY(terminal::writeFile(path(), threeNotes()));
  terminal::Options run;
  run.input = input;
  const Run added = jotterly(QStringList{"add", path()} + options, run);
  QVERIFY2(added.status == 0, added.describe());

  QByteArray expected = threeNotes();
  QByteArray printed;
  for (qsizetype k = 0; k < pieces.size(); ++k) {
    // The new records follow directly on the three there, and each one's num equals its position.
    const int position = 4 + static_cast<int>(k);
    expected += record(static_cast<qint16>(position), today(), pieces[k].content, pieces[k].title);
    // The expected titles are code page bytes while the program prints UTF-8, so they are
    // converted for this comparison only.
    printed += QByteArray::number(position) + '\t' + today() + '\t' +
               terminal::decode1252(pieces[k].title).toUtf8() + '\n';
  }
  QCOMPARE(terminal::readFile(path()), expected);
  QCOMPARE(added.out, printed);
}

// Status 1 stands for a text or title that cannot be stored, status 2 for a command line that is
// wrong in itself. The last column is a part of the message, not the whole of it.
void AddCommandTest::refusalsWriteNothing_data() {
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<QByteArray>("input");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("told");
  QTest::newRow("a character the file cannot hold") << QStringList() << QByteArray("snow \xe2\x98\x83 day") << 1
                                                    << QStringLiteral("☃ (U+2603)");
  QTest::newRow("one in the title") << QStringList{"--title", "Привет"} << QByteArray("x") << 1
                                    << QStringLiteral("П (U+041F), р (U+0440)");
  // Two UTF-16 units, but the message has to name them as one character with one code.
  QTest::newRow("beyond the basic plane") << QStringList() << QByteArray("\xf0\x9f\x98\x80") << 1
                                          << QStringLiteral("😀 (U+1F600)");
  QTest::newRow("no text") << QStringList() << QByteArray() << 1 << QStringLiteral("the text is empty");
  // Breaks at the end of a text are dropped, which leaves nothing of this one.
  QTest::newRow("line breaks only") << QStringList() << QByteArray("\n\r\n") << 1 << QStringLiteral("the text is empty");
  // In UTF-8 the byte E9 opens a sequence of three, and here the text ends after it.
  QTest::newRow("not UTF-8") << QStringList() << QByteArray("caf\xe9") << 1 << QStringLiteral("not UTF-8");
  QTest::newRow("longer than the text box takes") << QStringList() << letters(50001) << 1
                                                  << QStringLiteral("50001 characters");
  // A given title over the limit is refused as wrong usage, whereas a first line taken as title is
  // cut to 30.
  QTest::newRow("a title too long") << QStringList{"--title", QString(31, QLatin1Char('t'))} << QByteArray("x") << 2
                                    << QStringLiteral("at most 30");
  QTest::newRow("an unknown option") << QStringList{"--colour"} << QByteArray("x") << 2
                                     << QStringLiteral("Unknown option 'colour'");
  QTest::newRow("a second file") << QStringList{"other.jtf"} << QByteArray("x") << 2
                                 << QStringLiteral("Too many arguments: other.jtf");
  QTest::newRow("--title without its value") << QStringList{"--title"} << QByteArray("x") << 2
                                             << QStringLiteral("Missing value after '--title'");
}

// Each refusal must leave standard output empty and the file byte for byte as it was, so a script
// can tell from either that no note was added.
void AddCommandTest::refusalsWriteNothing() {
  QFETCH(QStringList, options);
  QFETCH(QByteArray, input);
  QFETCH(int, status);
  QFETCH(QString, told);
  QVERIFY(terminal::writeFile(path(), threeNotes()));
  terminal::Options run;
  run.input = input;
  const Run added = jotterly(QStringList{"add", path()} + options, run);
  QCOMPARE(added.status, status);
  QVERIFY2(added.errText().contains(told), added.err);
  QVERIFY(added.out.isEmpty());
  QCOMPARE(terminal::readFile(path()), threeNotes());
  // Usage errors are left out here, as they concern the command line rather than the file.
  if (status == 1)
    QVERIFY2(added.errText().contains(path()), added.err);
  // A message that lists characters must also name the option that would let the text be stored.
  if (told.contains(QStringLiteral("U+")))
    QVERIFY2(added.errText().contains(QStringLiteral("--replace-unencodable")), added.err);
}

// A file that does not exist yet is created with the note as record 1. The notice of it goes to
// standard error, which keeps it out of the printed lines.
void AddCommandTest::aNewNameMakesANotesFile() {
  terminal::Options run;
  run.input = "first";
  const Run added = jotterly({"add", path("new.jtf")}, run);
  QVERIFY2(added.status == 0, added.describe());
  QCOMPARE(terminal::readFile(path("new.jtf")), record(1, today(), "first", "[1] first"));
  QVERIFY2(added.errText().contains(QStringLiteral("new notes file")), added.err);
}

// The kind picks the setup in the test and, except for the missing folder, is also the name of the
// target.
void AddCommandTest::filesThatCannotTakeANote_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("reason");
  QTest::newRow("a missing folder") << "missing folder" << "No such file or directory";
  QTest::newRow("a read-only file") << "read-only" << "Permission denied";
  QTest::newRow("a named pipe") << "pipe" << "not a regular file";
  QTest::newRow("a folder") << "folder" << "Is a directory";
}

void AddCommandTest::filesThatCannotTakeANote() {
  QFETCH(QString, kind);
  QFETCH(QString, reason);
  QString target = path(kind);
  // The umask narrows the mode given to mkfifo, so chmod opens the pipe to everyone afterwards.
  // The refusal then comes from its not being a regular file, not from its permissions.
  if (kind == QLatin1String("missing folder"))
    target = path(QStringLiteral("nowhere/notes.jtf"));
  else if (kind == QLatin1String("read-only"))
    QVERIFY(terminal::writeFile(target, threeNotes()) &&
            QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  else if (kind == QLatin1String("pipe"))
    QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0 && ::chmod(QFile::encodeName(target).constData(), 0666) == 0);
  else if (kind == QLatin1String("folder"))
    QVERIFY(QDir().mkpath(target));
  terminal::Options run;
  run.input = "note";
  // Run as root, the program could write to the read-only file and that row would fail.
  run.unprivileged = true;
  // A file of nobody's own needs the folder to let nobody in.
  QVERIFY(QFile::setPermissions(m_dir->path(), QFile::Permissions(0x7777)));
  const Run added = jotterly({"add", target}, run);
  QCOMPARE(added.status, 1);
  QVERIFY2(added.errText().contains(target) && added.errText().contains(reason), added.err);
  if (kind == QLatin1String("read-only"))
    QCOMPARE(terminal::readFile(target), threeNotes());
  // A missing folder must be reported, not created; in the other rows this holds anyway.
  QVERIFY(!QFile::exists(path(QStringLiteral("nowhere"))));
}

// Another program holds the file's lock the whole time: the add gives up
// after its wait, writes nothing and says why.
void AddCommandTest::aBusyFileIsToldOf() {
  QVERIFY(terminal::writeFile(path(), threeNotes()));
  fixture::ForeignLock lock(path());
  // If the lock were not held the add would succeed, and the checks below would fail for a
  // misleading reason.
  QVERIFY(lock.locked());
  terminal::Options run;
  run.input = "waits";
  const Run added = jotterly({"add", path()}, run);
  QCOMPARE(added.status, 1);
  QVERIFY2(added.errText().contains(QStringLiteral("busy")), added.err);
  QVERIFY(lock.release());
  QCOMPARE(terminal::readFile(path()), threeNotes());
}

// Makes a main without a GUI application, so the tests need no display. The moc file is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(AddCommandTest)
#include "tst_addcommand.moc"
