// The three changes of a notes file, adding in pieces, replacing and
// deleting, on small files whose every byte the test knows; and the way the
// rewrites keep everything around the notes file as it was.

#include "notesfixture.h"

#include "notesfile.h"
#include "noterec.h"
#include "sysio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

using namespace notesfile;
using fixture::kRecord;
using fixture::note;
using fixture::record;
using fixture::recordAt;
using fixture::zeroRecord;

namespace {

// Stands for the fill of a field. Fields on disk have a fixed width and are completed with spaces,
// so an expected one-letter text is "a" + spaces(9999).
QString spaces(qsizetype n) { return QString(n, QLatin1Char(' ')); }

// Gives n letters running a to z over and over. A piece holds 10000 letters and 10000 is no
// multiple of 26 (10000 % 26 is 16), so the second piece begins with 'q' and not 'a'. Pieces
// swapped, repeated or cut one letter off therefore show up in a comparison.
QString lettersOf(qsizetype n) {
  QString text;
  text.reserve(n);
  for (qsizetype i = 0; i < n; ++i)
    text.append(QChar(u'a' + static_cast<char16_t>(i % 26)));
  return text;
}

// The usual starting file: three whole records at positions 1 to 3, 30156 bytes. The text, date
// and title that note() gives follow its letter, so note(2, 'c') is also what the third note must
// look like once it has moved to position 2.
QByteArray threeNotes() { return note(1, 'a') + note(2, 'b') + note(3, 'c'); }

// A record's listed fields, as a change expects them of a listed note.
QByteArray keyOf(const QByteArray& record) {
  // The size goes along with the pointer, since a QByteArray made from the pointer alone would end
  // at the first zero byte of the key.
  const auto key = listedKey(record.constData());
  return QByteArray(key.data(), static_cast<qsizetype>(key.size()));
}

// The bytes appendpieces must write for piece k of text at position p.
QByteArray expectedPiece(int position, int k, const QString& title, const QString& text) {
  // Pieces count from 1: k = 1 starts at letter 0, k = 2 at letter 10000. The last piece may come
  // out shorter, and record() fills it up to the full field.
  const QString piece = text.mid((k - 1) * 10000, 10000);
  return record(static_cast<qint16>(position), fitField(todaytext(), 10).toLatin1(), piece.toLatin1(),
                pieceTitle(k, title).toLatin1());
}

// Gives the mode of the file a path leads to, following links, or -1 when stat fails. No real mode
// is -1, so a missing file fails the comparison instead of passing by chance.
int permissionsOf(const QString& path) {
  struct ::stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0)
    return -1;
  // The mask drops the file type bits, which st_mode holds as well, so that the result compares
  // directly with a value like 0640.
  return static_cast<int>(info.st_mode & 07777);
}

}  // namespace

// Lets a row of test data carry a list of notes through addColumn and QFETCH. The macro
// specialises a Qt template and so has to stand outside the unnamed namespace above.
Q_DECLARE_METATYPE(QList<notesfile::NewNote>)

class ChangesTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs init before and cleanup after each test function, and for a function with a _data
  // partner around each of its rows. Every row thus starts in an empty folder of its own and may
  // not count on files from the row before.
  void init();
  void cleanup();

  void emptyTextAddsNothing();
  void addStoresPieces_data();
  void addStoresPieces();
  void addGoesAfterTheLastRecord_data();
  void addGoesAfterTheLastRecord();
  void addWritesTheCodePage();
  void addStopsAtTheLastPossibleNote();
  void severalNotesAreAddedInOneChange_data();
  void severalNotesAreAddedInOneChange();
  void severalNotesAreAddedWholeOrNotAtAll();

  void replaceKeepsEveryOtherByte();
  void replaceFitsTheFields();
  void replaceChangesOnlyThePositionGiven_data();
  void replaceChangesOnlyThePositionGiven();
  void deleteRenumbersTheRest();
  void deletingTheOnlyNoteLeavesAnEmptyFile();
  void deletingAPieceKeepsTheOthers();
  void deleteDropsOnlyThePositionGiven_data();
  void deleteDropsOnlyThePositionGiven();
  void positionsWithoutANoteAreRefused_data();
  void positionsWithoutANoteAreRefused();
  void changesKeepAShorterLastPiece();

  void anInsertUndoesADelete_data();
  void anInsertUndoesADelete();
  void anInsertMovesTheRestUp();
  void anInsertIsRefusedWhereThePlaceChanged_data();
  void anInsertIsRefusedWhereThePlaceChanged();
  void anAppendedRecordKeepsItsBytes();
  void puttingBackStopsAtTheLastPossibleNote();

  void rewritesLeaveOtherFilesAlone_data();
  void rewritesLeaveOtherFilesAlone();
  void notesFileNamedLikeAnOldScratchFile_data();
  void notesFileNamedLikeAnOldScratchFile();
  void rewritesKeepPermissionsAndOwner();
  void rewriteThroughALinkKeepsTheLink();

  void copyMakesAnIdenticalNotesFile();

  void scratchFilesLeftBehindAreCleared_data();
  void scratchFilesLeftBehindAreCleared();
  void aScratchFileBeingWrittenIsLeftAlone();
  void aRewriteHoldsItsScratchFileLocked_data();
  void aRewriteHoldsItsScratchFileLocked();

 private:
  // Puts a name inside the current test's temporary folder, so it may be called only between init
  // and cleanup. The default name matters beyond this line: scratch files are named after the
  // notes file, and the tests below spell them out as ".notes.jtf.saving-" and six more
  // characters.
  QString path(const QString& name = QStringLiteral("notes.jtf")) const { return m_dir->filePath(name); }

  // Owns the temporary folder. Resetting it removes the folder with all the test left there.
  std::unique_ptr<QTemporaryDir> m_dir;
  // The current directory before the test, put back by cleanup because some tests move into their
  // temporary folder.
  QString m_startFolder;
};

void ChangesTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  m_startFolder = QDir::currentPath();
}

void ChangesTest::cleanup() {
  // The process has to step out of the temporary folder before it is removed. Otherwise it would
  // stand in a folder that is gone, and the next init would find no current path to remember.
  // Cleanup also runs after a failed check, so a test needs no way back of its own.
  QDir::setCurrent(m_startFolder);
  m_dir.reset();
}

// An add without text succeeds but stores nothing, not even a record that holds the title alone.
void ChangesTest::emptyTextAddsNothing() {
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  QVERIFY(appendpieces(path(), QStringLiteral("Title"), QString()).ok());
  QCOMPARE(fixture::readAll(path()), threeNotes());
}

// The number of pieces is the length divided by 10000, rounded up: 10000 gives 1, 10001 gives 2
// and 50000 gives 5. The rows with long titles test the 40 characters of the title field instead.
void ChangesTest::addStoresPieces_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("pieces");

  QTest::newRow("one character") << 1 << "Shopping" << 1;
  QTest::newRow("exactly one record") << 10000 << "Shopping" << 1;
  QTest::newRow("one over") << 10001 << "Shopping" << 2;
  QTest::newRow("the text box's most") << 50000 << "Shopping" << 5;
  QTest::newRow("title of 30") << 5 << QString(30, QLatin1Char('t')) << 1;
  // The prefix "[1] " takes 4 of the 40 characters, so 36 are left and the last 't' of 37 is cut.
  // The title of 30 above still fits whole.
  QTest::newRow("title of 37") << 5 << QString(37, QLatin1Char('t')) << 1;
}

void ChangesTest::addStoresPieces() {
  QFETCH(int, length);
  QFETCH(QString, title);
  QFETCH(int, pieces);
  const QString text = lettersOf(length);
  QVERIFY(fixture::writeAll(path(), threeNotes()));

  const Status added = appendpieces(path(), title, text);
  // QVERIFY2 may evaluate its message even when the check passes, so error() is asked for only
  // when there is an error.
  QVERIFY2(added.ok(), !added.ok() ? qPrintable(added.error().message()) : "");

  const QByteArray bytes = fixture::readAll(path());
  // The size catches a record too many, the next line a change to the old notes, and the loop then
  // compares each new record whole: number, date, text and title.
  QCOMPARE(bytes.size(), (3 + pieces) * kRecord);
  QCOMPARE(bytes.left(3 * kRecord), threeNotes());
  for (int k = 1; k <= pieces; ++k)
    QCOMPARE(recordAt(bytes, 3 + k), expectedPiece(3 + k, k, title, text));

  auto listed = listnotes(path());
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().texts().size(), 3 + pieces);
  const QString lastEntry = listed.value().texts().last();
  // A listed entry starts with the date field of 10 characters, and the title follows. The last
  // entry must carry the prefix of the last piece, for example "[5] Shopping" for 50000 letters.
  QCOMPARE(lastEntry.mid(10), pieceTitle(pieces, title));
  // Reading back is checked for the shortest text alone, where the fill shows best: 1 letter and
  // 9999 spaces, and a title of 4 prefix characters, 8 letters and 28 spaces, 40 in all.
  if (pieces == 1 && length == 1) {
    auto read = readnote(path(), 4);
    QVERIFY(read.ok());
    QCOMPARE(read.value().content, "a" + spaces(9999));
    QCOMPARE(read.value().title, "[1] " + title + spaces(36 - title.size()));
  }
}

// The place of an add comes from the size of the file, not from the numbers stored in it or from
// the notes a listing would show. Empty records count, and so does a last record that is cut
// short.
void ChangesTest::addGoesAfterTheLastRecord_data() {
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<int>("firstPosition");

  QTest::newRow("empty file") << QByteArray() << 1;
  QTest::newRow("three notes") << threeNotes() << 4;
  // Two notes listed, but record 3 holds a note: the add must not land on it.
  QTest::newRow("empty record in the middle") << QByteArray(note(1, 'a') + zeroRecord() + note(3, 'c')) << 4;
  QTest::newRow("only empty records") << QByteArray(zeroRecord() + zeroRecord()) << 3;
  // Going by the stored number 7, an add would land at position 8. The file holds two records, so
  // the right place is 3.
  QTest::newRow("numbers out of step") << QByteArray(note(7, 'a') + note(7, 'b')) << 3;
  // This file is 10152 bytes long. The 100 bytes of the second record still take up position 2.
  QTest::newRow("shorter last piece") << QByteArray(note(1, 'a') + note(2, 'b').left(100)) << 3;
}

void ChangesTest::addGoesAfterTheLastRecord() {
  QFETCH(QByteArray, before);
  QFETCH(int, firstPosition);
  QVERIFY(fixture::writeAll(path(), before));
  // One letter more than a record holds, so each row adds two records and shows that the second
  // follows the first directly.
  const QString text = lettersOf(10001);

  QVERIFY(appendpieces(path(), QStringLiteral("New"), text).ok());

  const QByteArray bytes = fixture::readAll(path());
  QCOMPARE(bytes.size(), (firstPosition + 1) * kRecord);
  // What was there stays byte for byte, even where its numbers are out of step or a record is
  // empty: an add puts nothing else in order.
  QCOMPARE(bytes.left(before.size()), before);
  // A shorter last piece is completed with zero bytes, not written over.
  QCOMPARE(bytes.mid(before.size(), (firstPosition - 1) * kRecord - before.size()),
           QByteArray((firstPosition - 1) * kRecord - before.size(), '\0'));
  QCOMPARE(recordAt(bytes, firstPosition), expectedPiece(firstPosition, 1, "New", text));
  QCOMPARE(recordAt(bytes, firstPosition + 1), expectedPiece(firstPosition + 1, 2, "New", text));

  auto listed = listnotes(path());
  QVERIFY(listed.ok());
  // The listing leaves out empty records but gives real positions, so the two new notes are looked
  // for at its end and not at a fixed index.
  QCOMPARE(listed.value().positions().mid(listed.value().positions().size() - 2),
           (QList<int>{firstPosition, firstPosition + 1}));
}

void ChangesTest::addWritesTheCodePage() {
  // Caf\u00e9 is in the code page, Zhe and the emoji are not: one '?' per
  // character, the emoji (two code units) included.
  const QString title = QString::fromUtf8("Caf\xC3\xA9 \xD0\x96\xF0\x9F\x98\x80.");
  // The emoji stands between the line end and the '!', so a second '?' for its other code unit
  // would push the '!' along and be noticed.
  const QString text = QString::fromUtf8("\xE2\x82\xAC 5\r\n\xF0\x9F\x98\x80!");
  // No file was written beforehand, so this also shows that an add creates the notes file.
  QVERIFY(appendpieces(path(), title, text).ok());
  const QByteArray bytes = fixture::readAll(path());
  QCOMPARE(bytes.size(), kRecord);
  // The text field starts at byte 12, after 2 bytes of number and 10 of date. The euro sign takes
  // the single byte 0x80, as in Windows-1252, the line end is kept as it is, and the eighth byte
  // is already fill.
  QCOMPARE(bytes.mid(12, 8), QByteArray("\x80 5\r\n?! "));
  // The title field starts at byte 10012, after the 10000 bytes of text. Twelve bytes are prefix
  // and title, and the thirteenth is the first space of the fill.
  QCOMPARE(bytes.mid(10012, 13), QByteArray("[1] Caf\xE9 ??. "));
}

void ChangesTest::addStopsAtTheLastPossibleNote() {
  // A sparse file of 32765 records: room for two more notes, not three.
  {
    // The inner block closes the file, and so flushes it, before its size is taken and the changes
    // open it by name.
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(32764 * kRecord));
    QVERIFY(file.seek(32764 * kRecord));
    QCOMPARE(file.write(note(32765, 'z')), kRecord);
  }
  const qint64 before = QFileInfo(path()).size();

  // 20001 letters need three records, which would end at 32768. The number is stored as a signed
  // 16-bit value, whose largest is 32767. The whole add is refused: the two pieces that would fit
  // are not written either.
  const Status refused = appendpieces(path(), QStringLiteral("Big"), lettersOf(20001));
  QVERIFY(!refused.ok());
  QVERIFY2(refused.error().message().contains(path()), qPrintable(refused.error().message()));
  QVERIFY2(refused.error().message().contains("32767"), qPrintable(refused.error().message()));
  QCOMPARE(QFileInfo(path()).size(), before);

  // One letter fewer makes two records, and these end exactly at 32767. The limit itself is still
  // usable.
  QVERIFY(appendpieces(path(), QStringLiteral("Fits"), lettersOf(20000)).ok());
  QCOMPARE(QFileInfo(path()).size(), 32767 * kRecord);
  auto last = readnote(path(), 32767);
  QVERIFY(last.ok());
  QCOMPARE(last.value().num, 32767);
  QCOMPARE(last.value().title, pieceTitle(2, QStringLiteral("Fits")));

  // With the file full, even a single character is refused.
  QVERIFY(!appendpieces(path(), QStringLiteral("Full"), QStringLiteral("x")).ok());
  QCOMPARE(QFileInfo(path()).size(), 32767 * kRecord);
}

using Titles = NewNote::Titles;

// Each row gives the notes to add and the records they must become. A note without a date gets
// today's, Titles::Pieces puts the piece's prefix before the title, and Titles::Stored takes the
// title as it already stands in a record.
void ChangesTest::severalNotesAreAddedInOneChange_data() {
  QTest::addColumn<QList<NewNote>>("notes");
  QTest::addColumn<QList<QByteArray>>("records");  // expected after the three notes, num and all
  const QByteArray today = fitField(todaytext(), 10).toLatin1();
  const QString long25 = lettersOf(25000);
  // Splits the long text as the add must: letters 0 to 9999, 10000 to 19999 and the remaining
  // 5000.
  const auto piece = [&](int k) { return long25.mid((k - 1) * 10000, 10000).toLatin1(); };

  QTest::newRow("as Save titles them")
      << QList<NewNote>{{"One", "one", std::nullopt, Titles::Pieces}, {"Long", long25, std::nullopt, Titles::Pieces}}
      << QList<QByteArray>{record(4, today, "one", "[1] One"), record(5, today, piece(1), "[1] Long"),
                           record(6, today, piece(2), "[2] Long"), record(7, today, piece(3), "[3] Long")};
  QTest::newRow("a date given")
      << QList<NewNote>{{"Dated", "x", "d1", Titles::Pieces}} << QList<QByteArray>{record(4, "d1", "x", "[1] Dated")};
  // A stored title gets no second prefix, and "[3] Odd" keeps its 3 although its text is a single
  // piece. A title without a prefix stays without one.
  QTest::newRow("stored titles kept as they are")
      << QList<NewNote>{{"Plain", "no prefix", "1/2/20", Titles::Stored},
                        {"[1] Prefixed", "has one", "3/4/21", Titles::Stored},
                        {"[3] Odd", "a later piece on its own", "5/6/22", Titles::Stored}}
      << QList<QByteArray>{record(4, "1/2/20", "no prefix", "Plain"), record(5, "3/4/21", "has one", "[1] Prefixed"),
                           record(6, "5/6/22", "a later piece on its own", "[3] Odd")};
  // When a stored note takes more than one record, the first keeps its title and the later ones
  // count on from it, all with the date that was given.
  QTest::newRow("a stored title over pieces")
      << QList<NewNote>{{"[1] Long", long25, "7/8/23", Titles::Stored}}
      << QList<QByteArray>{record(4, "7/8/23", piece(1), "[1] Long"), record(5, "7/8/23", piece(2), "[2] Long"),
                           record(6, "7/8/23", piece(3), "[3] Long")};
  // The prefix of piece 10 is one longer: the title after it loses one more.
  const QString cut = QStringLiteral("[1] ") + QString(36, QLatin1Char('t'));
  // 90001 letters make ten pieces, at positions 4 to 13, the last with a single letter. "[1] " and
  // 36 letters fill the 40 characters exactly; "[10] " leaves room for 35.
  QTest::newRow("a cut title over ten pieces")
      << QList<NewNote>{{cut, lettersOf(90001), "d", Titles::Stored}}
      << QList<QByteArray>{record(4, "d", lettersOf(10000).toLatin1(), cut.toLatin1()),
                           record(13, "d", lettersOf(90001).mid(90000).toLatin1(),
                                  (QStringLiteral("[10] ") + QString(35, QLatin1Char('t'))).toLatin1())};
  // The first note is skipped and takes up no position, so the stored empty one gets 4 and not 5.
  QTest::newRow("empty texts: only a stored note comes back")
      << QList<NewNote>{{"Nothing", QString(), std::nullopt, Titles::Pieces}, {"[1] Empty", QString(), "d2", Titles::Stored}}
      << QList<QByteArray>{record(4, "d2", "", "[1] Empty")};
  // An empty date is not the same as no date: std::nullopt asks for today, an empty string leaves
  // the field blank.
  QTest::newRow("a blank date given stays blank")
      << QList<NewNote>{{"[1] Undated", "x", QString(), Titles::Stored}} << QList<QByteArray>{record(4, "", "x", "[1] Undated")};
}

void ChangesTest::severalNotesAreAddedInOneChange() {
  QFETCH(QList<NewNote>, notes);
  QFETCH(QList<QByteArray>, records);
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  const Result<int> added = appendnotes(path(), notes);
  QVERIFY2(added.ok(), added.ok() ? "" : qPrintable(added.error().message()));
  // The result is the position of the first record added, not the number of notes or records.
  QCOMPARE(added.value(), 4);
  const QByteArray bytes = fixture::readAll(path());
  QCOMPARE(bytes.left(3 * kRecord), threeNotes());
  // Every record checked where the row gives it; the rows give the first and
  // last of a long run.
  int last = 3;
  for (const QByteArray& expected : records) {
    // Each expected record says by its own number where it belongs. It is a file of one record
    // here, hence position 1 in numAt.
    const int position = fixture::numAt(expected, 1);
    QCOMPARE(recordAt(bytes, position), expected);
    last = std::max(last, position);
  }
  QCOMPARE(bytes.size(), last * kRecord);
  // The row with ten pieces gives only records 4 and 13. This loop makes sure that those between
  // are there too and numbered without a gap.
  for (int p = 4; p <= last; ++p)
    QCOMPARE(int(fixture::numAt(bytes, p)), p);

  QVERIFY(fixture::writeAll(path(), threeNotes()));
  // With nothing to add there is no first position, and the result is 0. That is still a success,
  // and the file stays as it was.
  QCOMPARE(appendnotes(path(), {{"Nothing", QString(), std::nullopt, Titles::Pieces}}).value(), 0);
  QCOMPARE(fixture::readAll(path()), threeNotes());
}

// A failure at any write, the last note's included, leaves the file as it
// was; so does an add that would go past the last possible note.
void ChangesTest::severalNotesAreAddedWholeOrNotAtAll() {
  const QList<NewNote> notes{{"One", "one", std::nullopt, Titles::Pieces}, {"Two", lettersOf(10001), std::nullopt, Titles::Pieces}};
  // The two notes make three records. A round can fail as expected only if the add gets as far as
  // that write, so the third round also proves that there are at least three.
  for (int failing = 1; failing <= 3; ++failing) {
    QVERIFY(fixture::writeAll(path(), threeNotes()));
    int writes = 0;
    // A hook result of 0 lets the call go on, and another value makes it fail with that errno.
    // Since && stops early, calls other than writes are not counted, and just the write whose turn
    // it is fails.
    sysio::setFaultHook([&](sysio::Call call) { return call == sysio::Call::Write && ++writes == failing ? ENOSPC : 0; });
    const Result<int> added = appendnotes(path(), notes);
    // Taken out before the checks, because a failing QVERIFY returns at once and would leave
    // behind a hook that refers to local variables that no longer exist.
    sysio::setFaultHook({});
    QVERIFY(!added.ok());
    QVERIFY(fixture::namesPathAndReason(added.error(), path(), ENOSPC));
    QCOMPARE(fixture::readAll(path()), threeNotes());
  }
  {
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is 32765 empty records made by resizing alone. They count towards the limit like
    // notes, so three more would end at 32768.
    QVERIFY(file.resize(32765 * kRecord));
  }
  const Result<int> refused = appendnotes(path(), {{"a", "a", std::nullopt, Titles::Pieces},
                                                   {"b", "b", std::nullopt, Titles::Pieces},
                                                   {"c", "c", std::nullopt, Titles::Pieces}});
  QVERIFY(!refused.ok());
  QVERIFY(refused.error().message().contains(QStringLiteral("room for 2 more")));
  QCOMPARE(QFileInfo(path()).size(), 32765 * kRecord);
}

void ChangesTest::replaceKeepsEveryOtherByte() {
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  QVERIFY(replacenote(path(), 2, QStringLiteral("[1] Changed"), QStringLiteral("new\r\ntext")).ok());

  const QByteArray bytes = fixture::readAll(path());
  QCOMPARE(bytes.size(), 3 * kRecord);
  QCOMPARE(recordAt(bytes, 1), note(1, 'a'));
  // The number and the date stay those of the old note, and the title is stored exactly as given:
  // a replace adds no prefix.
  QCOMPARE(recordAt(bytes, 2), record(2, "02/02/22", "new\r\ntext", "[1] Changed"));
  QCOMPARE(recordAt(bytes, 3), note(3, 'c'));
}

void ChangesTest::replaceFitsTheFields() {
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  // 43 characters for a field of 40, so "cut" has to go.
  const QString longTitle = QString(40, QLatin1Char('T')) + QStringLiteral("cut");
  // Exactly 10000 characters. The Z at the end shows that the last place of the field is used and
  // not given up to a terminator.
  const QString fullText = lettersOf(9999) + QStringLiteral("Z");
  QVERIFY(replacenote(path(), 1, longTitle, fullText).ok());
  auto read = readnote(path(), 1);
  QVERIFY(read.ok());
  QCOMPARE(read.value().title, QString(40, QLatin1Char('T')));
  QCOMPARE(read.value().content, fullText);
  QCOMPARE(read.value().created, QStringLiteral("01/01/21  "));

  // An empty title and text are fill only.
  QVERIFY(replacenote(path(), 3, QString(), QString()).ok());
  QCOMPARE(recordAt(fixture::readAll(path()), 3), record(3, "03/03/23", "", ""));
}

// A position counts records from the start of the file, whatever numbers they carry. Each row has
// numbers that would lead to the wrong record if they were searched.
void ChangesTest::replaceChangesOnlyThePositionGiven_data() {
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<int>("position");

  // With the old numbering, the note after an empty record was mistaken for
  // the one before it, and a repeated number changed both records.
  QTest::newRow("after an empty record") << QByteArray(note(1, 'a') + zeroRecord() + note(3, 'c')) << 3;
  QTest::newRow("before an empty record") << QByteArray(note(1, 'a') + zeroRecord() + note(3, 'c')) << 1;
  QTest::newRow("second of a repeated number") << QByteArray(note(1, 'a') + note(1, 'b') + note(2, 'c')) << 2;
  QTest::newRow("first of a repeated number") << QByteArray(note(1, 'a') + note(1, 'b') + note(2, 'c')) << 1;
  QTest::newRow("number far from its position") << QByteArray(note(9, 'a') + note(-4, 'b') + note(5, 'c')) << 3;
}

void ChangesTest::replaceChangesOnlyThePositionGiven() {
  QFETCH(QByteArray, before);
  QFETCH(int, position);
  QVERIFY(fixture::writeAll(path(), before));
  QVERIFY(replacenote(path(), position, QStringLiteral("Changed"), QStringLiteral("changed")).ok());

  const QByteArray bytes = fixture::readAll(path());
  QCOMPARE(bytes.size(), before.size());
  for (int p = 1; p <= 3; ++p) {
    if (p == position) {
      // Built from the old bytes and not with record(), so that number and date are held to what
      // they were. In the last row, the record at position 3 must keep its number 5.
      QByteArray expected = recordAt(before, p);
      expected.replace(12, 10000, QByteArray("changed") + QByteArray(9993, ' '));
      expected.replace(10012, 40, QByteArray("Changed") + QByteArray(33, ' '));
      QCOMPARE(recordAt(bytes, p), expected);
    } else {
      QCOMPARE(recordAt(bytes, p), recordAt(before, p));
    }
  }
}

void ChangesTest::deleteRenumbersTheRest() {
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  QVERIFY(deletenote(path(), 2).ok());
  const QByteArray bytes = fixture::readAll(path());
  // Two records of 10052 bytes: 2 for the number, 10 for the date, 10000 for the text and 40 for
  // the title.
  QCOMPARE(bytes.size(), 20104);
  QCOMPARE(recordAt(bytes, 1), note(1, 'a'));
  QCOMPARE(recordAt(bytes, 2), note(2, 'c'));  // the old note 3, renumbered
}

// The empty file stays in place and can still be listed, which then gives no entries.
void ChangesTest::deletingTheOnlyNoteLeavesAnEmptyFile() {
  QVERIFY(fixture::writeAll(path(), note(1, 'a')));
  QVERIFY(deletenote(path(), 1).ok());
  QVERIFY(QFileInfo::exists(path()));
  QCOMPARE(QFileInfo(path()).size(), 0);
  auto listed = listnotes(path());
  QVERIFY(listed.ok());
  QVERIFY(listed.value().texts().isEmpty());
}

void ChangesTest::deletingAPieceKeepsTheOthers() {
  QVERIFY(fixture::writeAll(path(), note(1, 'a')));
  const QString text = lettersOf(25000);
  QVERIFY(appendpieces(path(), QStringLiteral("Long"), text).ok());
  QVERIFY(deletenote(path(), 3).ok());  // piece 2 of 3

  const QByteArray bytes = fixture::readAll(path());
  QCOMPARE(bytes.size(), 3 * kRecord);
  QCOMPARE(recordAt(bytes, 1), note(1, 'a'));
  QCOMPARE(recordAt(bytes, 2), expectedPiece(2, 1, "Long", text));
  // This piece was written at position 4, so it is expected as it stood there, with just the
  // number changed. Its title still says "[3]": a delete renumbers records but does not retitle
  // the pieces left over.
  QByteArray third = expectedPiece(4, 3, "Long", text);
  // The number is stored low byte first. Its high byte is already zero, so setting the first byte
  // turns 4 into 3.
  third[0] = 3;
  QCOMPARE(recordAt(bytes, 3), third);
  auto listed = listnotes(path());
  QVERIFY(listed.ok());
  QVERIFY(listed.value().texts()[2].mid(10).startsWith("[3] Long"));
}

// A delete writes the remaining notes anew, numbered from 1. Empty records and records with a
// negative number are not carried over, so the file can shrink by more than the one record.
void ChangesTest::deleteDropsOnlyThePositionGiven_data() {
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<int>("position");
  QTest::addColumn<QByteArray>("after");

  const QByteArray a = note(1, 'a');
  // Three records become one: the note at 3 is deleted, and the empty record at 2 goes with it.
  QTest::newRow("empty record in the middle, note after it")
      << QByteArray(a + zeroRecord() + note(3, 'c')) << 3 << a;
  QTest::newRow("empty record in the middle, note before it")
      << QByteArray(a + zeroRecord() + note(3, 'c')) << 1 << note(1, 'c');
  // Deleting by number would have dropped both notes numbered 1.
  QTest::newRow("second of a repeated number")
      << QByteArray(a + note(1, 'b') + note(2, 'c')) << 2 << QByteArray(a + note(2, 'c'));
  QTest::newRow("first of a repeated number")
      << QByteArray(a + note(1, 'b') + note(2, 'c')) << 1 << QByteArray(note(1, 'b') + note(2, 'c'));
  // Position 4 is note b. The two negative records go as well, and the notes numbered 8 and 9
  // become 1 and 2.
  QTest::newRow("negative numbers are left out")
      << QByteArray(note(-3, 'x') + note(8, 'a') + note(-1, 'y') + note(2, 'b') + note(9, 'c')) << 4
      << QByteArray(note(1, 'a') + note(2, 'c'));
}

void ChangesTest::deleteDropsOnlyThePositionGiven() {
  QFETCH(QByteArray, before);
  QFETCH(int, position);
  QFETCH(QByteArray, after);
  QVERIFY(fixture::writeAll(path(), before));
  QVERIFY(deletenote(path(), position).ok());
  QCOMPARE(fixture::readAll(path()), after);
}

// The file in the test has four records: a note, an empty one, a note, and one with a negative
// number. Positions 2 and 4 exist but hold no note, and 5, 0 and -1 lie outside the file.
void ChangesTest::positionsWithoutANoteAreRefused_data() {
  QTest::addColumn<int>("position");
  QTest::newRow("empty record") << 2;
  QTest::newRow("negative number") << 4;
  QTest::newRow("after the last") << 5;
  QTest::newRow("zero") << 0;
  QTest::newRow("negative position") << -1;
}

void ChangesTest::positionsWithoutANoteAreRefused() {
  QFETCH(int, position);
  const QByteArray before = note(1, 'a') + zeroRecord() + note(3, 'c') + note(-2, 'd');
  QVERIFY(fixture::writeAll(path(), before));
  // Taken before the refused changes, to show at the end that neither of them leaves a scratch
  // file behind.
  const QStringList entries = fixture::entriesOf(m_dir->path());

  const Status replaced = replacenote(path(), position, QStringLiteral("x"), QStringLiteral("y"));
  QVERIFY(!replaced.ok());
  QVERIFY2(replaced.error().message().contains(path()), qPrintable(replaced.error().message()));
  const Status deleted = deletenote(path(), position);
  QVERIFY(!deleted.ok());
  QVERIFY2(deleted.error().message().contains(path()), qPrintable(deleted.error().message()));

  QCOMPARE(fixture::readAll(path()), before);
  QCOMPARE(fixture::entriesOf(m_dir->path()), entries);
}

// The last note has no row: once it is deleted, nothing stands at its place that an insert could
// check. Such a note goes back by appendrecord.
void ChangesTest::anInsertUndoesADelete_data() {
  QTest::addColumn<int>("position");
  QTest::newRow("the first note") << 1;
  QTest::newRow("one in the middle") << 2;
  QTest::newRow("the one before the last") << 3;
}

// What a delete took out goes back at its place, expected to hold the note
// that moved up into it, and the file is again what it was.
void ChangesTest::anInsertUndoesADelete() {
  QFETCH(int, position);
  const QByteArray before = threeNotes() + note(4, 'd');
  QVERIFY(fixture::writeAll(path(), before));
  QVERIFY(deletenote(path(), position).ok());
  const QByteArray left = recordAt(fixture::readAll(path()), position);

  // The check names the position and what must be there now, here the whole record. For position 2
  // that is the old note 3, already renumbered to 2; the insert moves it up again and gives it
  // back its 3.
  QVERIFY(insertrecord(path(), RecordCheck{position, left}, recordAt(before, position)).ok());
  QCOMPARE(fixture::readAll(path()), before);
  QCOMPARE(fixture::entriesOf(m_dir->path()), QStringList{"notes.jtf"});
}

void ChangesTest::anInsertMovesTheRestUp() {
  QVERIFY(fixture::writeAll(path(), note(1, 'a') + note(2, 'b') + zeroRecord() + note(4, 'd')));
  // A record put back takes the number of its new place, whatever it had.
  QVERIFY(insertrecord(path(), RecordCheck{2, keyOf(note(2, 'b'))}, note(7, 'x')).ok());
  // An insert keeps the empty record, where a delete would drop it. It moves up without getting a
  // number, while the notes around it are raised by one.
  QCOMPARE(fixture::readAll(path()), note(1, 'a') + note(2, 'x') + note(3, 'b') + zeroRecord() + note(5, 'd'));
}

// The file holds notes at 1 to 3 and an empty record at 4. The rows cover both forms of the check,
// a place without a note and a place beyond the file.
void ChangesTest::anInsertIsRefusedWhereThePlaceChanged_data() {
  QTest::addColumn<int>("position");
  QTest::addColumn<QByteArray>("expected");
  QTest::newRow("another note there") << 2 << note(2, 'c');
  QTest::newRow("its listed fields differ") << 2 << keyOf(note(2, 'c'));
  QTest::newRow("no note there") << 4 << note(4, 'd');
  QTest::newRow("past the end") << 9 << note(9, 'd');
}

void ChangesTest::anInsertIsRefusedWhereThePlaceChanged() {
  QFETCH(int, position);
  QFETCH(QByteArray, expected);
  const QByteArray before = threeNotes() + zeroRecord();
  QVERIFY(fixture::writeAll(path(), before));
  const Status refused = insertrecord(path(), RecordCheck{position, expected}, note(1, 'x'));
  QVERIFY(!refused.ok());
  // This kind of error tells a caller that the file is no longer as expected, apart from failures
  // of reading or writing.
  QCOMPARE(refused.error().kind, Error::Kind::Changed);
  QCOMPARE(fixture::readAll(path()), before);
  QCOMPARE(fixture::entriesOf(m_dir->path()), QStringList{"notes.jtf"});
}

void ChangesTest::anAppendedRecordKeepsItsBytes() {
  auto first = appendrecord(path(), note(7, 'x'));  // a file not there yet
  QVERIFY(first.ok());
  QCOMPARE(first.value(), 1);
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  auto fourth = appendrecord(path(), note(7, 'x'));
  QVERIFY(fourth.ok());
  // The number 7 it came with is replaced by its new position; date, text and title stay as they
  // were.
  QCOMPARE(fourth.value(), 4);
  QCOMPARE(fixture::readAll(path()), threeNotes() + note(4, 'x'));
  // A record has to be whole. One of 100 bytes is refused and not filled up.
  QVERIFY(!appendrecord(path(), note(7, 'x').left(100)).ok());
  QCOMPARE(fixture::readAll(path()), threeNotes() + note(4, 'x'));
  // Only at a position: where the file has grown or shrunk since, nothing.
  for (const int at : {4, 6}) {
    auto elsewhere = appendrecord(path(), note(7, 'y'), at);
    QVERIFY(!elsewhere.ok());
    QCOMPARE(elsewhere.error().kind, Error::Kind::Changed);
  }
  QCOMPARE(fixture::readAll(path()), threeNotes() + note(4, 'x'));
  auto fifth = appendrecord(path(), note(7, 'y'), 5);
  QVERIFY(fifth.ok());
  QCOMPARE(fixture::readAll(path()), threeNotes() + note(4, 'x') + note(5, 'y'));
}

void ChangesTest::puttingBackStopsAtTheLastPossibleNote() {
  {
    // 32765 empty records and one note after them, so there is room for exactly one more.
    QFile file(path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(32765 * kRecord));
    QVERIFY(file.seek(32765 * kRecord));
    QCOMPARE(file.write(note(32766, 'y')), kRecord);
  }
  // The insert pushes the note at 32766 up to 32767, the largest number a record can carry.
  QVERIFY(insertrecord(path(), RecordCheck{32766, note(32766, 'y')}, note(1, 'x')).ok());
  QCOMPARE(QFileInfo(path()).size(), 32767 * kRecord);
  QCOMPARE(recordAt(fixture::readAll(path()), 32767), note(32767, 'y'));

  // The check itself would hold here. The insert is refused because the note that has to move
  // would need the number 32768.
  const Status inserted = insertrecord(path(), RecordCheck{32767, note(32767, 'y')}, note(1, 'x'));
  QVERIFY(!inserted.ok());
  QVERIFY2(inserted.error().message().contains("32767"), qPrintable(inserted.error().message()));
  QVERIFY(!appendrecord(path(), note(1, 'x')).ok());
  QCOMPARE(QFileInfo(path()).size(), 32767 * kRecord);
}

void ChangesTest::changesKeepAShorterLastPiece() {
  // An update writes its record only and leaves the piece as it is; a
  // delete that moves it writes it whole, completed with zero bytes.
  const QByteArray piece = note(3, 'c').left(500);
  QVERIFY(fixture::writeAll(path(), note(1, 'a') + note(2, 'b') + piece));
  // The 500 bytes of the piece and 9552 zero bytes, one whole record.
  const QByteArray completed = piece + QByteArray(kRecord - piece.size(), '\0');

  // The piece belongs to a record that is not being changed, so the file keeps its odd length.
  QVERIFY(replacenote(path(), 1, QStringLiteral("Changed"), QStringLiteral("changed")).ok());
  QByteArray bytes = fixture::readAll(path());
  QCOMPARE(bytes.size(), 2 * kRecord + piece.size());
  QCOMPARE(recordAt(bytes, 2), note(2, 'b'));
  QCOMPARE(bytes.mid(2 * kRecord), piece);

  QVERIFY(deletenote(path(), 1).ok());
  bytes = fixture::readAll(path());
  QCOMPARE(bytes.size(), 2 * kRecord);
  QCOMPARE(recordAt(bytes, 1), note(1, 'b'));
  QByteArray renumbered = completed;
  // Besides the added zero bytes, the number is the one thing that changes: 3 becomes 2. A piece
  // with a positive number counts as a note and is carried over.
  renumbered[0] = 2;
  QCOMPARE(recordAt(bytes, 2), renumbered);
}

void ChangesTest::rewritesLeaveOtherFilesAlone_data() {
  QTest::addColumn<bool>("deleting");
  QTest::newRow("replace") << false;
  QTest::newRow("delete") << true;
}

void ChangesTest::rewritesLeaveOtherFilesAlone() {
  QFETCH(bool, deleting);
  // The notes file in one folder, the current directory another; files of
  // the user's under the names rewrites once used and names near the scratch
  // files', in both. Under the scratch files' own naming they are in the
  // current directory only: beside the notes file they would be taken for
  // abandoned scratch files (see scratchFilesLeftBehindAreCleared).
  const QString notesFolder = path(QStringLiteral("notes"));
  const QString current = path(QStringLiteral("current"));
  QVERIFY(QDir().mkpath(notesFolder));
  QVERIFY(QDir().mkpath(current));
  QVERIFY(QDir::setCurrent(current));
  const QString notes = notesFolder + QStringLiteral("/notes.jtf");
  QVERIFY(fixture::writeAll(notes, threeNotes()));
  // The last two names just miss the scratch files' pattern, one with five characters at its end
  // where six are needed, the other with an extra ending.
  const QStringList names{"temp.txt", "t1e2m3p4.txt", ".notes.jtf.saving-XXXXX", ".notes.jtf.saving-abcdef.txt"};
  const QStringList scratchNamed{".notes.jtf.saving-XXXXXX", ".notes.jtf.saving-abcdef"};
  for (const QString& folder : {notesFolder, current}) {
    // Each file holds its own folder and name, so that one moved or copied over another would be
    // noticed by its contents.
    for (const QString& name : names)
      QVERIFY(fixture::writeAll(folder + "/" + name, (folder + name).toUtf8()));
  }
  for (const QString& name : scratchNamed)
    QVERIFY(fixture::writeAll(current + "/" + name, (current + name).toUtf8()));
  // Both lists are taken after all files are in place, so an equal list afterwards means that
  // nothing was removed and no scratch file was left.
  const QStringList notesFolderBefore = fixture::entriesOf(notesFolder);
  const QStringList currentBefore = fixture::entriesOf(current);

  const Status changed = deleting ? deletenote(notes, 2) : replacenote(notes, 2, "New", "new");
  QVERIFY2(changed.ok(), !changed.ok() ? qPrintable(changed.error().message()) : "");

  QCOMPARE(fixture::readAll(notes).size(), (deleting ? 2 : 3) * kRecord);
  QCOMPARE(fixture::entriesOf(notesFolder), notesFolderBefore);
  QCOMPARE(fixture::entriesOf(current), currentBefore);
  for (const QString& folder : {notesFolder, current}) {
    for (const QString& name : names)
      QCOMPARE(fixture::readAll(folder + "/" + name), (folder + name).toUtf8());
  }
  for (const QString& name : scratchNamed)
    QCOMPARE(fixture::readAll(current + "/" + name), (current + name).toUtf8());
}

void ChangesTest::notesFileNamedLikeAnOldScratchFile_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("temp.txt") << "temp.txt";
  QTest::newRow("t1e2m3p4.txt") << "t1e2m3p4.txt";
}

void ChangesTest::notesFileNamedLikeAnOldScratchFile() {
  QFETCH(QString, name);
  // The notes file is named without a folder below, so the current directory has to be the one it
  // is in. This covers changes given a bare name.
  QVERIFY(QDir::setCurrent(m_dir->path()));
  const QString other = name == "temp.txt" ? "t1e2m3p4.txt" : "temp.txt";
  QVERIFY(fixture::writeAll(name, threeNotes()));
  QVERIFY(fixture::writeAll(other, "a file of the user's"));

  QVERIFY(replacenote(name, 3, QStringLiteral("Changed"), QStringLiteral("changed")).ok());
  QVERIFY(deletenote(name, 1).ok());
  const QByteArray bytes = fixture::readAll(name);
  QCOMPARE(bytes.size(), 2 * kRecord);
  QCOMPARE(recordAt(bytes, 1), note(1, 'b'));
  // The changed note was at 3 and has moved to 2 by the delete of the first. Its date is still
  // that of note c.
  QCOMPARE(recordAt(bytes, 2), record(2, "03/03/23", "changed", "Changed"));
  QCOMPARE(fixture::readAll(other), QByteArray("a file of the user's"));
  // Which of the two names comes first depends on the row, hence the sort before comparing with
  // the folder's entries.
  QStringList expected{name, other};
  expected.sort();
  QCOMPARE(fixture::entriesOf(m_dir->path()), expected);
}

void ChangesTest::rewritesKeepPermissionsAndOwner() {
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  // Read and write for the owner and read for the group, the 0640 checked below.
  QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  // Giving a file to another user takes root, so the owner is checked only when the tests run as
  // root. The permissions are checked in either case.
  const bool root = ::geteuid() == 0;
  if (root)
    QCOMPARE(::chown(QFile::encodeName(path()).constData(), 65534, 65534), 0);

  QVERIFY(replacenote(path(), 1, "x", "y").ok());
  QCOMPARE(permissionsOf(path()), 0640);
  QVERIFY(deletenote(path(), 1).ok());
  QCOMPARE(permissionsOf(path()), 0640);
  if (root) {
    QCOMPARE(QFileInfo(path()).ownerId(), 65534u);
    QCOMPARE(QFileInfo(path()).groupId(), 65534u);
  }
}

void ChangesTest::rewriteThroughALinkKeepsTheLink() {
  QVERIFY(QDir().mkpath(path("real")));
  QVERIFY(QDir().mkpath(path("links")));
  const QString real = path("real/notes.jtf");
  const QString link = path("links/notes.jtf");
  QVERIFY(fixture::writeAll(real, threeNotes()));
  // The target is relative and counts from the folder of the link, not from the current directory.
  // A change has to resolve it that way to find the file.
  QVERIFY(QFile::link("../real/notes.jtf", link));

  QVERIFY(replacenote(link, 1, "Via", "the link").ok());
  QVERIFY(deletenote(link, 2).ok());
  // A rename onto the link's own name would put a regular file in its place and leave the real one
  // as it was. So the link must still be a link, and the new bytes must be in the real file.
  QVERIFY(QFileInfo(link).isSymLink());
  QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(real).absoluteFilePath());
  const QByteArray bytes = fixture::readAll(real);
  QCOMPARE(bytes, record(1, "01/01/21", "the link", "Via") + note(2, 'c'));
  // Neither folder may keep a scratch file, whichever of them it was made in.
  QCOMPARE(fixture::entriesOf(path("real")), QStringList{"notes.jtf"});
  QCOMPARE(fixture::entriesOf(path("links")), QStringList{"notes.jtf"});
}

void ChangesTest::copyMakesAnIdenticalNotesFile() {
  // Three records and 10 bytes of a fourth. The copy must hold the same 30166 bytes: unlike an
  // add, copying does not complete the shorter record.
  const QByteArray odd = threeNotes() + note(4, 'd').left(10);
  QVERIFY(fixture::writeAll(path(), odd));
  QVERIFY(copynotesfile(path(), path("copy.jtf")).ok());
  QCOMPARE(fixture::readAll(path("copy.jtf")), odd);

  // The older file is longer than the source, 50260 bytes, so anything left of it past the end of
  // the copy would show.
  QVERIFY(fixture::writeAll(path("older.jtf"), QByteArray(5 * kRecord, 'x')));
  QVERIFY(copynotesfile(path(), path("older.jtf")).ok());
  QCOMPARE(fixture::readAll(path("older.jtf")), odd);

  // Copying a file onto itself must succeed and must not empty it.
  QVERIFY(copynotesfile(path(), path()).ok());
  QCOMPARE(fixture::readAll(path()), odd);
  QCOMPARE(fixture::entriesOf(m_dir->path()), (QStringList{"copy.jtf", "notes.jtf", "older.jtf"}));
}

namespace {

enum class Change { Add, Replace, Delete, CopyOver };

// Makes one change of the given kind to notes, so that a test can run the same checks on each. The
// source is used by CopyOver alone, which writes it over the notes file.
Status change(Change kind, const QString& notes, const QString& source) {
  switch (kind) {
    case Change::Add:
      return appendpieces(notes, QStringLiteral("New"), QStringLiteral("new"));
    case Change::Replace:
      return replacenote(notes, 2, QStringLiteral("New"), QStringLiteral("new"));
    case Change::Delete:
      return deletenote(notes, 2);
    case Change::CopyOver:
      return copynotesfile(source, notes);
  }
  // The switch handles all four values. This line gives the function a result on the path after
  // it.
  return {};
}

// Called from a _data function, since addColumn and newRow work on the table of the test that is
// about to run.
void addChangeRows() {
  QTest::addColumn<Change>("kind");
  QTest::newRow("add") << Change::Add;
  QTest::newRow("replace") << Change::Replace;
  QTest::newRow("delete") << Change::Delete;
  QTest::newRow("copy over it") << Change::CopyOver;
}

}  // namespace

Q_DECLARE_METATYPE(Change)

void ChangesTest::scratchFilesLeftBehindAreCleared_data() { addChangeRows(); }

void ChangesTest::scratchFilesLeftBehindAreCleared() {
  // Rewrites killed part way left their scratch files beside the notes file;
  // the next change clears them, and nothing else.
  QFETCH(Change, kind);
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  QVERIFY(fixture::writeAll(path("source.jtf"), note(1, 's')));
  // Six letters or digits after "saving-" are what marks a scratch file of this notes file.
  const QStringList abandoned{".notes.jtf.saving-Ab12Cd", ".notes.jtf.saving-XXXXXX"};
  for (const QString& name : abandoned)
    QVERIFY(fixture::writeAll(path(name), threeNotes().left(15000)));
  // Each name misses the pattern in one way: five or seven characters at the end, a dash among
  // them, no leading dot, another notes file, an extra ending, or another word before the dash.
  const QStringList others{".notes.jtf.saving-Ab12C",  ".notes.jtf.saving-Ab12Cde", ".notes.jtf.saving-Ab1-Cd",
                           "notes.jtf.saving-Ab12Cd",  ".other.jtf.saving-Ab12Cd",  ".notes.jtf.saving-Ab12Cd.txt",
                           ".notes.jtf.temp-Ab12Cd",   "precious.txt"};
  for (const QString& name : others)
    QVERIFY(fixture::writeAll(path(name), name.toUtf8()));
  // Named like a scratch file, but no regular file: a folder, a link to a
  // file of the user's, a named pipe.
  QVERIFY(QDir().mkpath(path(".notes.jtf.saving-Folder/inside")));
  QVERIFY(QFile::link(path("precious.txt"), path(".notes.jtf.saving-Linked")));
  // Opening a pipe for reading normally waits until someone writes to it. A clearing that opened
  // this one in the plain way would hang instead of skipping it.
  QCOMPARE(::mkfifo(QFile::encodeName(path(".notes.jtf.saving-Pipe01")).constData(), 0644), 0);
  // Listed with everything in place and then reduced by the abandoned files, so the comparison
  // below checks both that these are gone and that all the rest, the pipe included, is still
  // there.
  QStringList kept = fixture::entriesOf(m_dir->path());
  for (const QString& name : abandoned)
    kept.removeOne(name);

  const Status status = change(kind, path(), path("source.jtf"));
  QVERIFY2(status.ok(), !status.ok() ? qPrintable(status.error().message()) : "");

  QCOMPARE(fixture::entriesOf(m_dir->path()), kept);
  for (const QString& name : others)
    QCOMPARE(fixture::readAll(path(name)), name.toUtf8());
  QVERIFY(QFileInfo(path(".notes.jtf.saving-Linked")).isSymLink());
  QVERIFY(QFileInfo::exists(path(".notes.jtf.saving-Folder/inside")));
}

void ChangesTest::aScratchFileBeingWrittenIsLeftAlone() {
  // Another program's rewrite is writing its scratch file, holding it locked.
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  const QString live = path(".notes.jtf.saving-Live01");
  QVERIFY(fixture::writeAll(live, "being written"));
  {
    // The lock lasts until the end of this block. Inside it the scratch file counts as live, after
    // it as abandoned, though its name and contents are the same.
    const fixture::ForeignLock writer(live);  // as a live change holds its scratch file
    QVERIFY(writer.locked());
    // An update needs no scratch file of its own but still clears those left behind, so it has to
    // respect the lock as well. The add after it is held to the same.
    QVERIFY(replacenote(path(), 1, QStringLiteral("New"), QStringLiteral("new")).ok());
    QVERIFY(appendpieces(path(), QStringLiteral("New"), QStringLiteral("new")).ok());
    QCOMPARE(fixture::readAll(live), QByteArray("being written"));
  }
  // Killed, it let go: the next change clears what it left.
  QVERIFY(deletenote(path(), 1).ok());
  QCOMPARE(fixture::entriesOf(m_dir->path()), QStringList{"notes.jtf"});
}

void ChangesTest::aRewriteHoldsItsScratchFileLocked_data() {
  // An update is written in place and makes no scratch file.
  QTest::addColumn<Change>("kind");
  QTest::newRow("delete") << Change::Delete;
  QTest::newRow("copy over it") << Change::CopyOver;
}

void ChangesTest::aRewriteHoldsItsScratchFileLocked() {
  // Up to its rename, a rewrite's scratch file must be locked, so that the
  // clearing of another change takes it for live.
  QFETCH(Change, kind);
  QVERIFY(fixture::writeAll(path(), threeNotes()));
  QVERIFY(fixture::writeAll(path("source.jtf"), note(1, 's')));
  // The hook must return an int, and a failing QVERIFY returns without a value, so it cannot be
  // used in there. The hook notes what it finds in these two lists, and the checks follow after
  // the change.
  QStringList seen;
  QStringList unlocked;
  sysio::setFaultHook([&](sysio::Call call) {
    // The moment just before the rename is the last at which the file still has its scratch name.
    // Other calls pass untouched.
    if (call != sysio::Call::Rename)
      return 0;
    for (const QString& name : fixture::entriesOf(m_dir->path())) {
      if (!name.startsWith(QStringLiteral(".notes.jtf.saving-")))
        continue;
      seen.append(name);
      // A flock lock belongs to the opening and not to the process, so a second open here competes
      // with the rewrite's lock just as another program would.
      const int fd = ::open(QFile::encodeName(path(name)).constData(), O_RDONLY);
      // Only a refusal with EWOULDBLOCK shows that someone holds the lock. Getting the lock, a
      // failed open and any other error all count as not locked.
      if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        unlocked.append(name);
      // Closing gives up a lock that was obtained here. It does not release the rewrite's own, as
      // a close would with fcntl locks.
      if (fd >= 0)
        ::close(fd);
    }
    return 0;
  });
  const Status status = change(kind, path(), path("source.jtf"));
  sysio::setFaultHook({});
  QVERIFY2(status.ok(), !status.ok() ? qPrintable(status.error().message()) : "");
  // One scratch file at one rename. An empty list would mean that the hook found nothing to test,
  // and the check of the locks below would then pass without having shown anything.
  QCOMPARE(seen.size(), 1);
  QVERIFY2(unlocked.isEmpty(), qPrintable(unlocked.join(' ')));
}

// Runs the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(ChangesTest)
#include "tst_changes.moc"
