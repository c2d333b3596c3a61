// The note record and the file layout: fitting and showing fields, the list
// entry, pieces and their titles, the bytes of a record, the code page, and
// what listing and reading make of files of every shape.

#include "notesfixture.h"

#include "codepage.h"
#include "notesfile.h"
#include "noterec.h"
#include "recordfile.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <cstring>
#include <optional>

using namespace notesfile;
using namespace notesfile::layout;
using fixture::kRecord;

namespace {

QString spaces(qsizetype n) { return QString(n, QLatin1Char(' ')); }
QString repeated(char c, qsizetype n) { return QString(n, QLatin1Char(c)); }

// The helper mode of this program: prints todaytext() under the locale its
// environment names, so a test can try locales the test itself does not run in.
constexpr const char* kPrintToday = "--print-todaytext";

// The date a new note gets in a process of this test run under env (the
// locale is read once, at the start of a process); nothing when it failed.
std::optional<QString> todaytextOfProcess(const QProcessEnvironment& env) {
  QProcess helper;
  helper.setProcessEnvironment(env);
  helper.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kPrintToday)});
  if (!helper.waitForFinished(10000) || helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0)
    return std::nullopt;
  return QString::fromUtf8(helper.readAllStandardOutput());
}

}  // namespace

class RecordsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();

  void fitField_data();
  void fitField();
  void withoutTrailingSpaces_data();
  void withoutTrailingSpaces();
  void pieces_data();
  void pieces();
  void piecesKeepPairsWhole_data();
  void piecesKeepPairsWhole();
  void pieceTitle_data();
  void pieceTitle();
  void recordCount_data();
  void recordCount();

  void recordBytesAtTheirOffsets_data();
  void recordBytesAtTheirOffsets();
  void decodeReadsWhatAnotherWriterPut();
  void codePageMatchesWindows1252();
  void codePageWritesQuestionMarksForTheRest();
  void everyByteSurvivesARoundTrip();

  void entryText_data();
  void entryText();
  void missingFileIsCreatedEmpty();
  void emptyFileListsNothing();
  void listsNotesWithTheirPositions();
  void readnoteReadsThePosition();
  void recordsWithoutANoteAreNotListed();
  void shorterLastPieceReadsAsCompletedWithZeros();
  void readingOutsideTheFileIsAnError_data();
  void readingOutsideTheFileIsAnError();
  void lastPossibleNoteIsListed();
  void writenotePlacesRecords();
  void fullTextIsShownWhole();

  void todaytextFollowsTheLocale_data();
  void todaytextFollowsTheLocale();
  void datesAreStoredAsTheyAreShown_data();
  void datesAreStoredAsTheyAreShown();
  void todaytextFollowsTheDefaultLocale_data();
  void todaytextFollowsTheDefaultLocale();
  void todaytextUnderTheSystemLocale_data();
  void todaytextUnderTheSystemLocale();

 private:
  QTemporaryDir m_dir;
  QString m_path;
};

void RecordsTest::init() {
  QVERIFY(m_dir.isValid());
  m_path = m_dir.filePath(QStringLiteral("notes-%1.jtf").arg(QTest::currentTestFunction()));
  QFile::remove(m_path);
}

void RecordsTest::fitField_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("width");
  QTest::addColumn<QString>("fitted");

  QTest::newRow("empty date") << QString() << 10 << spaces(10);
  QTest::newRow("short date") << "05/06/22" << 10 << "05/06/22  ";
  QTest::newRow("exact date") << "2022-06-05" << 10 << "2022-06-05";
  QTest::newRow("long date cut") << "Sunday, 5 June 2022" << 10 << "Sunday, 5 ";
  QTest::newRow("title of 40") << repeated('t', 40) << 40 << repeated('t', 40);
  QTest::newRow("title of 41") << repeated('t', 39) + "xy" << 40 << repeated('t', 39) + "x";
  QTest::newRow("title of 12") << "Shopping day" << 40 << "Shopping day" + spaces(28);
  QTest::newRow("text of 10000") << repeated('c', 10000) << 10000 << repeated('c', 10000);
  QTest::newRow("text of 1") << "x" << 10000 << "x" + spaces(9999);
  QTest::newRow("trailing spaces kept") << "a  " << 10 << "a" + spaces(9);
  // A character beyond the basic plane is one byte ('?') in the file, so it
  // takes one place of the width, and is never cut in half.
  const QString emoji = QStringLiteral("\U0001F600");
  QTest::newRow("a pair takes one place") << "ab" + emoji << 3 << "ab" + emoji;
  QTest::newRow("a pair is filled out as one") << emoji << 3 << emoji + spaces(2);
  QTest::newRow("cut after a pair") << "a" + emoji + "bc" << 2 << "a" + emoji;
  QTest::newRow("cut before a pair") << "ab" + emoji << 2 << "ab";
  QTest::newRow("title of 40 pairs") << emoji.repeated(41) << 40 << emoji.repeated(40);
  QTest::newRow("a lone surrogate takes one place")
      << QString(QChar(0xD83D)) + "x" << 3 << QString(QChar(0xD83D)) + "x" + spaces(1);
  QTest::newRow("halves the wrong way round are two")
      << QString(QChar(0xDE00)) + QChar(0xD83D) << 3 << QString(QChar(0xDE00)) + QChar(0xD83D) + spaces(1);
}

void RecordsTest::fitField() {
  QFETCH(QString, text);
  QFETCH(int, width);
  QFETCH(QString, fitted);
  QCOMPARE(notesfile::fitField(text, width), fitted);
  // Fitted, a field's text encodes into exactly the field's bytes.
  QCOMPARE(codepage::encodedSize(fitted), width);
  QCOMPARE(codepage::encode(fitted).size(), width);
}

void RecordsTest::withoutTrailingSpaces_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<QString>("shown");

  QTest::newRow("fill removed") << "Title" + spaces(35) << "Title";
  QTest::newRow("leading spaces stay") << "  indented  " << "  indented";
  QTest::newRow("tab stays") << "a\t" << "a\t";
  QTest::newRow("line break stays") << "line\r\n   " << "line\r\n";
  QTest::newRow("no-break space stays") << QString("a") + QChar(0xA0) << QString("a") + QChar(0xA0);
  QTest::newRow("all spaces") << spaces(10) << "";
  QTest::newRow("empty") << "" << "";
  QTest::newRow("zero bytes stay") << QString(3, QChar(0)) << QString(3, QChar(0));
}

void RecordsTest::withoutTrailingSpaces() {
  QFETCH(QString, field);
  QFETCH(QString, shown);
  QCOMPARE(notesfile::withoutTrailingSpaces(field), shown);
}

void RecordsTest::pieces_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<QList<int>>("pieceLengths");

  QTest::newRow("empty") << 0 << QList<int>{};
  QTest::newRow("one character") << 1 << QList<int>{1};
  QTest::newRow("exactly one record") << 10000 << QList<int>{10000};
  QTest::newRow("one over") << 10001 << QList<int>{10000, 1};
  QTest::newRow("two whole") << 20000 << QList<int>{10000, 10000};
  QTest::newRow("the text box's most") << 50000 << QList<int>{10000, 10000, 10000, 10000, 10000};
}

void RecordsTest::pieces() {
  QFETCH(int, length);
  QFETCH(QList<int>, pieceLengths);
  QString text;
  for (int i = 0; i < length; ++i)
    text.append(QChar(u'a' + i % 26));
  const QList<QStringView> pieces = splitPieces(text);
  QCOMPARE(pieces.size(), pieceLengths.size());
  QString joined;
  for (int k = 0; k < pieces.size(); ++k) {
    QCOMPARE(pieces[k].size(), pieceLengths[k]);
    joined += pieces[k];
  }
  QCOMPARE(joined, text);
}

void RecordsTest::piecesKeepPairsWhole_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QList<int>>("pieceLengths");  // in UTF-16 code units

  const QString emoji = QStringLiteral("\U0001F600");
  QTest::newRow("10000 pairs are one piece") << emoji.repeated(10000) << QList<int>{20000};
  QTest::newRow("10001 pairs are two") << emoji.repeated(10001) << QList<int>{20000, 2};
  QTest::newRow("a pair at the end of a piece")
      << QString(9999, QLatin1Char('a')) + emoji + "b" << QList<int>{10001, 1};
  QTest::newRow("a pair just past it") << QString(10000, QLatin1Char('a')) + emoji << QList<int>{10000, 2};
}

void RecordsTest::piecesKeepPairsWhole() {
  QFETCH(QString, text);
  QFETCH(QList<int>, pieceLengths);
  const QList<QStringView> pieces = splitPieces(text);
  QList<int> lengths;
  QString joined;
  for (const QStringView piece : pieces) {
    lengths.append(static_cast<int>(piece.size()));
    QVERIFY(codepage::encodedSize(piece) <= 10000);
    joined += piece;
  }
  QCOMPARE(lengths, pieceLengths);
  QCOMPARE(joined, text);
}

void RecordsTest::pieceTitle_data() {
  QTest::addColumn<int>("k");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("stored");

  const QString thirty = repeated('m', 30);
  const QString thirtySeven = repeated('n', 36) + "Z";
  QTest::newRow("30 characters") << 1 << thirty << "[1] " + thirty + spaces(6);
  QTest::newRow("37 characters lose the last") << 1 << thirtySeven << "[1] " + repeated('n', 36);
  QTest::newRow("36 characters just fit") << 1 << repeated('n', 36) << "[1] " + repeated('n', 36);
  QTest::newRow("empty title") << 1 << "" << "[1] " + spaces(36);
  QTest::newRow("second piece") << 2 << "Trip" << "[2] Trip" + spaces(32);
  QTest::newRow("two digits") << 12 << "Trip" << "[12] Trip" + spaces(31);
  QTest::newRow("title already has a prefix") << 1 << "[1] Old" << "[1] [1] Old" + spaces(29);
}

void RecordsTest::pieceTitle() {
  QFETCH(int, k);
  QFETCH(QString, title);
  QFETCH(QString, stored);
  QCOMPARE(notesfile::pieceTitle(k, title), stored);
  QCOMPARE(notesfile::pieceTitle(k, title).size(), 40);
  QVERIFY(stored.startsWith(piecePrefix(k)));
}

void RecordsTest::recordCount_data() {
  QTest::addColumn<qint64>("bytes");
  QTest::addColumn<int>("records");
  QTest::newRow("empty") << qint64(0) << 0;
  QTest::newRow("one byte") << qint64(1) << 1;
  QTest::newRow("one record") << qint64(kRecord) << 1;
  QTest::newRow("one and a byte") << qint64(kRecord + 1) << 2;
  QTest::newRow("three") << qint64(3 * kRecord) << 3;
  QTest::newRow("the most") << qint64(32767) * kRecord << 32767;
}

void RecordsTest::recordCount() {
  QFETCH(qint64, bytes);
  QFETCH(int, records);
  QCOMPARE(notesfile::recordCount(bytes), records);
}

void RecordsTest::recordBytesAtTheirOffsets_data() {
  QTest::addColumn<int>("num");
  QTest::addColumn<QByteArray>("numBytes");
  QTest::newRow("one") << 1 << QByteArray("\x01\x00", 2);
  QTest::newRow("two bytes") << 0x1234 << QByteArray("\x34\x12", 2);
  QTest::newRow("the most") << 32767 << QByteArray("\xFF\x7F", 2);
  QTest::newRow("minus one") << -1 << QByteArray("\xFF\xFF", 2);
  QTest::newRow("the least") << -32768 << QByteArray("\x00\x80", 2);
}

void RecordsTest::recordBytesAtTheirOffsets() {
  QFETCH(int, num);
  QFETCH(QByteArray, numBytes);
  const noterec rec{static_cast<qint16>(num), QStringLiteral("05/06/22"), QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"),
                    QStringLiteral("Title")};
  QByteArray bytes(kRecord, '\x55');
  encodeRecord(rec, bytes.data());

  QCOMPARE(bytes.size(), qsizetype(10052));
  QCOMPARE(bytes.left(2), numBytes);
  QCOMPARE(bytes.mid(2, 10), QByteArray("05/06/22  "));
  QCOMPARE(bytes.mid(12, 6), QByteArray("Caf\xE9 \x80"));
  QCOMPARE(bytes.mid(18, 9994), QByteArray(9994, ' '));
  QCOMPARE(bytes.mid(10012, 40), QByteArray("Title") + QByteArray(35, ' '));
  QCOMPARE(bytes, fixture::record(static_cast<qint16>(num), "05/06/22", "Caf\xE9 \x80", "Title"));
  QCOMPARE(recordNum(bytes.constData()), num);

  const noterec back = decodeRecord(bytes.constData());
  QCOMPARE(back.num, num);
  QCOMPARE(back.created, QStringLiteral("05/06/22  "));
  QCOMPARE(back.content, notesfile::fitField(rec.content, 10000));
  QCOMPARE(back.title, notesfile::fitField(rec.title, 40));
}

void RecordsTest::decodeReadsWhatAnotherWriterPut() {
  // Bytes as any other writer might leave them: no fill, odd bytes everywhere.
  QByteArray bytes(kRecord, '\0');
  for (qsizetype i = 0; i < kRecord; ++i)
    bytes[i] = static_cast<char>(i * 7 + 3);
  const noterec rec = decodeRecord(bytes.constData());
  QCOMPARE(rec.created.size(), 10);
  QCOMPARE(rec.content.size(), 10000);
  QCOMPARE(rec.title.size(), 40);
  QByteArray again(kRecord, '\0');
  encodeRecord(rec, again.data());
  QCOMPARE(again, bytes);
}

void RecordsTest::codePageMatchesWindows1252() {
  QStringDecoder reference("windows-1252");
  if (!reference.isValid())
    QSKIP("this Qt has no Windows-1252 converter to compare with");
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const QString expected = reference.decode(QByteArrayView(&c, 1));
    QVERIFY2(!reference.hasError(), qPrintable(QString::number(byte, 16)));
    const QString got = codepage::decode(&c, 1);
    QVERIFY2(got == expected, qPrintable(QStringLiteral("byte 0x%1: U+%2, expected U+%3")
                                             .arg(byte, 2, 16, QLatin1Char('0'))
                                             .arg(got.isEmpty() ? 0 : got[0].unicode(), 4, 16, QLatin1Char('0'))
                                             .arg(expected.isEmpty() ? 0 : expected[0].unicode(), 4, 16,
                                                  QLatin1Char('0'))));
  }
}

void RecordsTest::codePageWritesQuestionMarksForTheRest() {
  // The inverse of the byte table: a unit with a byte gets that byte, any
  // other unit gets '?'.
  QHash<char16_t, char> byteFor;
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    byteFor.insert(codepage::decode(&c, 1)[0].unicode(), c);
  }
  QCOMPARE(byteFor.size(), 256);
  for (int unit = 0; unit <= 0xFFFF; ++unit) {
    const char16_t u = static_cast<char16_t>(unit);
    char out = 0;
    codepage::encode(QStringView(&u, 1), &out);
    const char expected = byteFor.value(u, '?');
    if (out != expected)
      QFAIL(qPrintable(QStringLiteral("U+%1 became byte 0x%2").arg(unit, 4, 16).arg(uchar(out), 2, 16)));
  }

  // A pair is one character and one byte; a surrogate without its other
  // half is one character too.
  const QString mixed = QString::fromUtf8("a\xF0\x9F\x98\x80\xD0\x96\xE2\x82\xAC");  // a, emoji, Zhe, euro
  QByteArray out(mixed.size(), '\0');
  QCOMPARE(codepage::encode(mixed, out.data()), 4);
  QCOMPARE(out, QByteArray("a" "??" "\x80" "\0", 5));
  const QString halves = QString(QChar(0xDE00)) + QChar(0xD83D) + u'b' + QChar(0xD83D);
  QCOMPARE(codepage::encode(halves), QByteArray("??b?"));
  QCOMPARE(codepage::encode(QStringLiteral("\U0001F600\U0001F389 x")), QByteArray("?? x"));
}

void RecordsTest::everyByteSurvivesARoundTrip() {
  QByteArray all(256, '\0');
  for (int byte = 0; byte < 256; ++byte)
    all[byte] = static_cast<char>(byte);
  const QString text = codepage::decode(all.constData(), all.size());
  QCOMPARE(text.size(), 256);
  for (const int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    QCOMPARE(text[undefined].unicode(), char16_t(undefined));
  QByteArray back(256, '\0');
  codepage::encode(text, back.data());
  QCOMPARE(back, all);
}

void RecordsTest::entryText_data() {
  QTest::addColumn<QByteArray>("created");
  QTest::addColumn<QByteArray>("title");
  QTest::addColumn<QString>("entry");

  QTest::newRow("short date, short title")
      << QByteArray("05/06/22") << QByteArray("[1] Shopping") << "05/06/22  [1] Shopping" + spaces(28);
  QTest::newRow("full date, full title")
      << QByteArray("2022-06-05") << QByteArray(40, 'T') << "2022-06-05" + repeated('T', 40);
  QTest::newRow("code page") << QByteArray("\x80\x81") << QByteArray("Caf\xE9")
                             << QString::fromUtf8("\xE2\x82\xAC\xC2\x81") + spaces(8) + QString::fromUtf8("Caf\xC3\xA9") +
                                    spaces(36);
  QTest::newRow("trailing and leading spaces stay")
      << QByteArray("  1.2.22") << QByteArray(" x") << "  1.2.22" + spaces(2) + " x" + spaces(38);
}

void RecordsTest::entryText() {
  QFETCH(QByteArray, created);
  QFETCH(QByteArray, title);
  QFETCH(QString, entry);
  QVERIFY(fixture::writeAll(m_path, fixture::record(1, created, "text", title)));
  auto listed = listnotes(m_path);
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().texts(), QStringList{entry});
  QCOMPARE(listed.value().texts()[0].size(), 50);
}

void RecordsTest::missingFileIsCreatedEmpty() {
  QVERIFY(!QFile::exists(m_path));
  auto listed = listnotes(m_path);
  QVERIFY(listed.ok());
  QVERIFY(listed.value().texts().isEmpty());
  QVERIFY(QFile::exists(m_path));
  QCOMPARE(QFileInfo(m_path).size(), 0);
}

void RecordsTest::emptyFileListsNothing() {
  QVERIFY(fixture::writeAll(m_path, {}));
  auto listed = listnotes(m_path);
  QVERIFY(listed.ok());
  QVERIFY(listed.value().texts().isEmpty());
  QVERIFY(listed.value().positions().isEmpty());
}

void RecordsTest::listsNotesWithTheirPositions() {
  QVERIFY(fixture::writeAll(m_path, fixture::note(1, 'a') + fixture::note(2, 'b') + fixture::note(3, 'c')));
  auto listed = listnotes(m_path);
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().texts(), (QStringList{"01/01/21  title a" + spaces(33), "02/02/22  title b" + spaces(33),
                                              "03/03/23  title c" + spaces(33)}));
  QCOMPARE(listed.value().positions(), (QList<int>{1, 2, 3}));
}

void RecordsTest::readnoteReadsThePosition() {
  QVERIFY(fixture::writeAll(m_path, fixture::note(1, 'a') + fixture::note(2, 'b') + fixture::note(3, 'c')));
  auto read = readnote(m_path, 3);
  QVERIFY(read.ok());
  QCOMPARE(read.value().num, 3);
  QCOMPARE(read.value().created, QStringLiteral("03/03/23  "));
  QCOMPARE(read.value().content, "text c" + spaces(9994));
  QCOMPARE(read.value().title, "title c" + spaces(33));
}

void RecordsTest::recordsWithoutANoteAreNotListed() {
  QVERIFY(fixture::writeAll(m_path, fixture::note(1, 'a') + fixture::zeroRecord() + fixture::note(3, 'c') +
                                        fixture::note(-1, 'd') + fixture::note(5, 'e') +
                                        fixture::note(-32768, 'f')));
  auto listed = listnotes(m_path);
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().texts().size(), 3);
  QVERIFY(listed.value().texts()[1].contains("title c"));
  QVERIFY(listed.value().texts()[2].contains("title e"));
  // The entries after a record without a note no longer line up with
  // positions; each entry still knows its record.
  QCOMPARE(listed.value().positions(), (QList<int>{1, 3, 5}));
  auto read = readnote(m_path, listed.value().positions()[2]);
  QVERIFY(read.ok());
  QCOMPARE(read.value().title, "title e" + spaces(33));

  auto empty = readnote(m_path, 2);
  QVERIFY(empty.ok());
  QCOMPARE(empty.value().num, 0);
  QCOMPARE(empty.value().title, QString(40, QChar(0)));
}

void RecordsTest::shorterLastPieceReadsAsCompletedWithZeros() {
  // Two notes, then the first 7 bytes of a third: num 3 and "05/06".
  const QByteArray third = fixture::note(3, 'f');
  QVERIFY(fixture::writeAll(m_path, fixture::note(1, 'a') + fixture::note(2, 'b') + third.left(7)));
  auto listed = listnotes(m_path);
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().positions(), (QList<int>{1, 2, 3}));
  QCOMPARE(listed.value().texts()[2], QStringLiteral("06/06") + QString(45, QChar(0)));

  auto read = readnote(m_path, 3);
  QVERIFY(read.ok());
  QCOMPARE(read.value().num, 3);
  QCOMPARE(read.value().created, QStringLiteral("06/06") + QString(5, QChar(0)));
  QCOMPARE(read.value().content, QString(10000, QChar(0)));

  // A single byte is a record too: the low byte of num.
  QVERIFY(fixture::writeAll(m_path, fixture::note(1, 'a') + QByteArray("\x07", 1)));
  listed = listnotes(m_path);
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().positions(), (QList<int>{1, 2}));
  read = readnote(m_path, 2);
  QVERIFY(read.ok());
  QCOMPARE(read.value().num, 7);

  // A piece too short to hold a positive num is passed over.
  QVERIFY(fixture::writeAll(m_path, fixture::note(1, 'a') + QByteArray("\x00\x00\x41", 3)));
  listed = listnotes(m_path);
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().positions(), (QList<int>{1}));
  QCOMPARE(QFileInfo(m_path).size(), kRecord + 3);  // reading changes nothing
}

void RecordsTest::readingOutsideTheFileIsAnError_data() {
  QTest::addColumn<int>("position");
  QTest::newRow("after the last") << 3;
  QTest::newRow("far out") << 32767;
  QTest::newRow("zero") << 0;
  QTest::newRow("negative") << -1;
}

void RecordsTest::readingOutsideTheFileIsAnError() {
  QFETCH(int, position);
  const QByteArray before = fixture::note(1, 'a') + fixture::note(2, 'b');
  QVERIFY(fixture::writeAll(m_path, before));
  auto read = readnote(m_path, position);
  QVERIFY(!read.ok());
  QVERIFY2(read.error().message().contains(m_path), qPrintable(read.error().message()));
  QCOMPARE(fixture::readAll(m_path), before);
}

void RecordsTest::lastPossibleNoteIsListed() {
  // A sparse file: 32766 records of zero bytes, then note 32767.
  {
    QFile file(m_path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(32766 * kRecord));
    QVERIFY(file.seek(32766 * kRecord));
    const QByteArray last = fixture::note(32767, 'z');
    QCOMPARE(file.write(last), kRecord);
  }
  auto listed = listnotes(m_path);
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().positions(), QList<int>{32767});
  QVERIFY(listed.value().texts()[0].contains("title z"));
  auto read = readnote(m_path, 32767);
  QVERIFY(read.ok());
  QCOMPARE(read.value().num, 32767);
}

void RecordsTest::writenotePlacesRecords() {
  QVERIFY(fixture::writeAll(m_path, fixture::note(1, 'a')));
  auto opened = RecordFile::open(m_path, RecordFile::Access::ReadWriteCreate, QStringLiteral("test"));
  QVERIFY(opened.ok());
  const noterec b{2, "02/02/22", "text b", "title b"};
  const noterec d{4, "04/04/24", "text d", "title d"};
  const noterec replaced{1, "09/09/29", "new", "again"};
  QVERIFY(writenote(opened.value(), 2, b).ok());         // after the last: appends
  QVERIFY(writenote(opened.value(), 4, d).ok());         // further out: a gap of zeros
  QVERIFY(writenote(opened.value(), 1, replaced).ok());  // an existing position: replaced
  QVERIFY(opened.value().close().ok());

  const QByteArray bytes = fixture::readAll(m_path);
  QCOMPARE(bytes.size(), 4 * kRecord);
  QCOMPARE(fixture::recordAt(bytes, 1), fixture::record(1, "09/09/29", "new", "again"));
  QCOMPARE(fixture::recordAt(bytes, 2), fixture::note(2, 'b'));
  QCOMPARE(fixture::recordAt(bytes, 3), fixture::zeroRecord());
  QCOMPARE(fixture::recordAt(bytes, 4), fixture::note(4, 'd'));
  auto listed = listnotes(m_path);
  QVERIFY(listed.ok());
  QCOMPARE(listed.value().positions(), (QList<int>{1, 2, 4}));
}

void RecordsTest::fullTextIsShownWhole() {
  const QByteArray text = QByteArray(9999, 'w') + 'Z';
  QVERIFY(fixture::writeAll(m_path, fixture::record(1, "05/06/22", text, QByteArray(40, 'T'))));
  auto read = readnote(m_path, 1);
  QVERIFY(read.ok());
  QCOMPARE(notesfile::withoutTrailingSpaces(read.value().content), QString::fromLatin1(text));
  QCOMPARE(notesfile::withoutTrailingSpaces(read.value().title), repeated('T', 40));
  QCOMPARE(notesfile::withoutTrailingSpaces(read.value().created), QStringLiteral("05/06/22"));
}

void RecordsTest::todaytextFollowsTheLocale_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<bool>("fitsShortForm");
  QTest::newRow("US: month/day/year") << "en_US" << true;
  QTest::newRow("German: day.month.year") << "de_DE" << true;
  // "2024. 12. 31." does not fit created: the date is written yyyy-MM-dd.
  QTest::newRow("Hungarian is too long") << "hu_HU" << false;
}

void RecordsTest::todaytextFollowsTheLocale() {
  QFETCH(QString, locale);
  QFETCH(bool, fitsShortForm);
  const QDate today = QDate::currentDate();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), locale + QStringLiteral(".UTF-8"));
  const std::optional<QString> printed = todaytextOfProcess(env);
  QVERIFY(printed);
  if (QDate::currentDate() != today)
    QSKIP("the date changed while the test ran");

  const QString shortForm = QLocale(locale).toString(today, QLocale::ShortFormat);
  QCOMPARE(shortForm.size() <= 10, fitsShortForm);
  QCOMPARE(*printed, fitsShortForm ? shortForm : today.toString(QStringLiteral("yyyy-MM-dd")));
}

namespace {

// Locales whose short date the code page can hold and fits created, and
// those whose dates must be written yyyy-MM-dd.
void addLocaleRows() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<bool>("ownForm");
  QTest::newRow("en_US") << "en_US" << true;
  QTest::newRow("de_DE") << "de_DE" << true;
  QTest::newRow("ru_RU, exactly 10") << "ru_RU" << true;
  QTest::newRow("fr_FR") << "fr_FR" << true;
  QTest::newRow("ja_JP") << "ja_JP" << true;
  // Native digits, which the code page has no bytes for.
  QTest::newRow("fa_IR") << "fa_IR" << false;
  QTest::newRow("bn_BD") << "bn_BD" << false;
  QTest::newRow("ar_EG") << "ar_EG" << false;
  QTest::newRow("mr_IN") << "mr_IN" << false;
  QTest::newRow("ne_NP") << "ne_NP" << false;
  // Too long for created.
  QTest::newRow("hu_HU") << "hu_HU" << false;
}

// What is written into created, and how it reads back.
QString storedAs(const QString& text) {
  QByteArray bytes(text.size(), '\0');
  codepage::encode(text, bytes.data());
  return codepage::decode(bytes.constData(), bytes.size());
}

}  // namespace

void RecordsTest::datesAreStoredAsTheyAreShown_data() { addLocaleRows(); }

void RecordsTest::datesAreStoredAsTheyAreShown() {
  // The last day of the year has the longest form of most locales.
  QFETCH(QString, locale);
  QFETCH(bool, ownForm);
  for (const QDate date : {QDate(2024, 12, 31), QDate(2025, 1, 5)}) {
    const QString text = datetext(date, QLocale(locale));
    QCOMPARE(text, ownForm ? QLocale(locale).toString(date, QLocale::ShortFormat) : date.toString("yyyy-MM-dd"));
    QVERIFY(text.size() <= 10);
    // Under fa_IR it was stored as "????/??/??".
    QCOMPARE(storedAs(text), text);
  }
  QCOMPARE(datetext(QDate(2024, 12, 31), QLocale("en_US")), QStringLiteral("12/31/24"));
  QCOMPARE(datetext(QDate(2024, 12, 31), QLocale("de_DE")), QStringLiteral("31.12.24"));
}

void RecordsTest::todaytextFollowsTheDefaultLocale_data() { addLocaleRows(); }

void RecordsTest::todaytextFollowsTheDefaultLocale() {
  QFETCH(QString, locale);
  const QLocale before;
  QLocale::setDefault(QLocale(locale));
  const QString today = todaytext();
  const QString given = todaytext(QLocale(locale));
  const QString expected = datetext(QDate::currentDate(), QLocale(locale));
  QLocale::setDefault(before);
  QCOMPARE(given, expected);
  QCOMPARE(today, expected);
}

void RecordsTest::todaytextUnderTheSystemLocale_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<bool>("ownForm");
  QTest::newRow("fa_IR") << "fa_IR.UTF-8" << false;
  QTest::newRow("bn_BD") << "bn_BD.UTF-8" << false;
  QTest::newRow("de_DE") << "de_DE.UTF-8" << true;
}

void RecordsTest::todaytextUnderTheSystemLocale() {
  // The locale as a user's session names it, in LANG alone.
  QFETCH(QString, lang);
  QFETCH(bool, ownForm);
  const QDate today = QDate::currentDate();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LC_ALL", "LC_TIME", "LANGUAGE"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("LANG"), lang);
  const std::optional<QString> printed = todaytextOfProcess(env);
  QVERIFY(printed);
  if (QDate::currentDate() != today)
    QSKIP("the date changed while the test ran");
  const QLocale locale(lang.section('.', 0, 0));
  QCOMPARE(*printed, ownForm ? locale.toString(today, QLocale::ShortFormat) : today.toString("yyyy-MM-dd"));
  QCOMPARE(storedAs(*printed), *printed);
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kPrintToday) == 0) {
    QCoreApplication app(argc, argv);
    const QByteArray today = todaytext().toUtf8();
    std::fwrite(today.constData(), 1, static_cast<size_t>(today.size()), stdout);
    return 0;
  }
  QCoreApplication app(argc, argv);
  RecordsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_records.moc"
