// A draft file's bytes: every draft reads back as it was written; whatever
// else a file holds (cut short, damaged, made up) is told apart, never read
// as a draft and never a crash; the files of earlier versions still read;
// and the records a stored typing becomes are recognised in the notes file.

#include "draft.h"

#include "notesfile.h"
#include "recordlayout.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QTemporaryDir>
#include <QTest>

using Outcome = DraftReading::Outcome;

// Lets a Draft be a column of a test's data table and be fetched with QFETCH.
Q_DECLARE_METATYPE(Draft)

namespace {

constexpr qsizetype kRecord = static_cast<qsizetype>(notesfile::layout::kRecordSize);

QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

// A draft file around any payload, its length and digest right: what a
// damaged draft that passes the digest would look like.
QByteArray wrapped(const QByteArray& payload, quint16 version = 2) {
  // The layout is a 10-byte header (4 for the file's number, 2 for the version, 4 for the
  // payload's length), the payload, then its 32-byte SHA-256. The payload and digest go in raw,
  // because streaming a QByteArray with << would put a length of its own before each.
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_4);
  out << quint32(0x4A544446) << version << quint32(payload.size());
  out.writeRawData(payload.constData(), int(payload.size()));
  const QByteArray digest = sha256(payload);
  out.writeRawData(digest.constData(), int(digest.size()));
  return bytes;
}

// The payload fields in the order a draft file holds them, written here by
// hand.
QByteArray payload(quint8 mode, qint64 position, const QByteArray& started, quint32 records,
                   const QList<QByteArray>& digests = {}) {
  // The count of records is written apart from the digests, so a test can claim more of them than
  // follow. The stream version is fixed because it decides how the date and the strings are laid
  // out.
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_4);
  out << mode << position << started << QDateTime::currentDateTimeUtc() << QStringLiteral("t") << QStringLiteral("x")
      << true << qint64(0) << records;
  for (const QByteArray& digest : digests)
    out << digest;
  return bytes;
}

QByteArray someRecord() {
  // encodeRecord() writes into the caller's buffer, so the buffer is made a whole record long
  // first.
  QByteArray record(kRecord, ' ');
  notesfile::encodeRecord({2, QStringLiteral("03/04/21"), QStringLiteral("two"), QStringLiteral("[1] Second")},
                          record.data());
  return record;
}

// The position matches the number in the record it started from. The time carries 8 milliseconds
// and the text a CRLF, so a round trip that dropped either would show.
Draft editingDraft() {
  Draft draft;
  draft.mode = Draft::Mode::Editing;
  draft.position = 2;
  draft.started = someRecord();
  draft.saved = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8), Qt::UTC);
  draft.title = QStringLiteral("[1] Second");
  draft.text = QStringLiteral("two, changed\r\nand a line more");
  return draft;
}

// An earlier version's single draft file for a notes file, byte by byte as
// that version wrote it.
QByteArray oldDraftFile(const QString& forFile, const std::optional<Draft>& typing,
                        const std::optional<Draft>& dropped) {
  // Unlike the newer layout this one has no length and no digest, and the position takes 32 bits
  // instead of 64. A parser can notice a cut only by running out of bytes.
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_4);
  out << quint32(0x4A544446) << quint16(1) << forFile;
  // The typing in progress comes first and the dropped one second, each after a flag; an absent
  // one is the flag alone. earlierVersionsFileReads() relies on this order when it looks at drafts
  // 0 and 1.
  for (const auto& draft : {typing, dropped}) {
    out << draft.has_value();
    if (draft)
      out << quint8(draft->mode) << qint32(draft->position) << draft->started << draft->saved << draft->title
          << draft->text;
  }
  return bytes;
}

}  // namespace

// Qt Test runs a slot once for each row its _data() partner adds, so the column names and types
// there must agree with the QFETCH lines in the slot. Each row stands alone: a failed QVERIFY or
// QCOMPARE returns from the slot, and the next row still runs.
class DraftTest : public QObject {
  Q_OBJECT

 private slots:
  void readsBackAsWritten_data();
  void readsBackAsWritten();
  void everyCutIsDamaged();
  void damagedFiles_data();
  void damagedFiles();
  void aNewerVersionsDraftIsNotOurs();
  void earlierVersionsFileReads_data();
  void earlierVersionsFileReads();
  void aTimeKeptInAnyFormReadsAsUtc_data();
  void aTimeKeptInAnyFormReadsAsUtc();
  void digestsAreThoseOfTheStoredRecords_data();
  void digestsAreThoseOfTheStoredRecords();
  void firstWords_data();
  void firstWords();
};

void DraftTest::readsBackAsWritten_data() {
  QTest::addColumn<Draft>("draft");
  Draft adding;
  adding.saved = QDateTime::currentDateTimeUtc();
  adding.title = QStringLiteral("Kept title");
  adding.text = QStringLiteral("Typed before the end");
  QTest::newRow("adding") << adding;
  QTest::newRow("editing, the whole record") << editingDraft();
  Draft listed = editingDraft();
  // Besides a whole record, 52 bytes is the other size accepted for the started field;
  // damagedFiles_data() has 51 bytes refused.
  listed.started = QByteArray(52, 'k');
  QTest::newRow("editing, the listed fields") << listed;
  Draft storing = editingDraft();
  storing.storing = true;
  // A text of 25000 characters is stored in pieces of 10000, 10000 and 5000, so the list holds
  // several digests and their order is tested too.
  storing.becomes = digestsAsNew(storing.title, QString(25000, QLatin1Char('w')));
  storing.becomesAt = 32767;
  QTest::newRow("being stored") << storing;
  Draft empty;
  QTest::newRow("empty") << empty;
  Draft wide;
  wide.title = QStringLiteral("\u00e9t\u00e9 \U0001F600");
  wide.text = QString(50000, QChar(0x4E2D));
  QTest::newRow("characters the notes file cannot hold, 50000 of them") << wide;
}

void DraftTest::readsBackAsWritten() {
  QFETCH(Draft, draft);
  const DraftReading reading = parseDraft(serializeDraft(draft));
  // Checked before first() is called, since a failed comparison returns and an empty list has no
  // first element.
  QCOMPARE(reading.outcome, Outcome::Read);
  QCOMPARE(reading.drafts.size(), 1);
  QCOMPARE(reading.drafts.first(), draft);
}

// A draft file cut at any length, as a full disk or a crash of another
// writer leaves one, is damaged, and the reason says so.
void DraftTest::everyCutIsDamaged() {
  const QByteArray whole = serializeDraft(editingDraft());
  // Starts at 0, the empty file, and stops one byte short of the whole. Cuts inside the header and
  // inside the digest must give the same reason as cuts in the payload, so the length has to be
  // judged before the digest.
  for (qsizetype length = 0; length < whole.size(); ++length) {
    const DraftReading reading = parseDraft(QByteArrayView(whole).first(length));
    QVERIFY2(reading.outcome == Outcome::Damaged, qPrintable(QString::number(length)));
    QVERIFY2(reading.problem == QLatin1String("it is cut short"),
             qPrintable(QStringLiteral("%1: %2").arg(length).arg(reading.problem)));
  }
}

void DraftTest::damagedFiles_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("problem");
  const QByteArray whole = serializeDraft(editingDraft());
  QByteArray flipped = whole;
  // The middle byte lies in the payload, past the 10-byte header and before the digest. The length
  // still fits, so it is the digest that gives the change away.
  flipped[whole.size() / 2] = char(flipped[whole.size() / 2] ^ 0x20);
  QTest::newRow("a byte changed") << flipped << "its contents are damaged";
  // The extra byte lies after the digest, outside what the header's length covers, and so has a
  // reason of its own.
  QTest::newRow("a byte more") << whole + 'x' << "it holds more than a draft";
  QTest::newRow("another kind of file") << QByteArray("%PDF-1.7 and more") << "it is not a draft";
  QTest::newRow("zeros") << QByteArray(4096, '\0') << "it is not a draft";
  // Version 1 is read by parseOldDrafts(), so parseDraft() refuses it as damaged, while a version
  // above its own is NotOurs.
  QTest::newRow("an earlier version's header") << wrapped(payload(0, 0, {}, 0), 1) << "it is not a draft of this kind";
  // One byte over the limit. The size must be judged before the contents, or the reason would be
  // that it is not a draft.
  QTest::newRow("larger than any draft") << QByteArray(kMaxDraftFileSize + 1, 'J') << "it is far larger than a draft";
  // Right length and digest, nonsense inside.
  QTest::newRow("unknown mode") << wrapped(payload(7, 0, {}, 0)) << "its contents are damaged";
  // Positions count from 1, so an editing draft at 0 points at no note, even with a good record
  // beside it.
  QTest::newRow("editing no record") << wrapped(payload(1, 0, someRecord(), 0)) << "its contents are damaged";
  QTest::newRow("editing without its record") << wrapped(payload(1, 3, {}, 0)) << "its contents are damaged";
  QTest::newRow("a record of another size") << wrapped(payload(1, 3, QByteArray(51, 'k'), 0))
                                            << "its contents are damaged";
  // The field is 64 bits wide, so 2 to the power 40 streams in without an error and must be
  // refused by its value.
  QTest::newRow("a position beyond any") << wrapped(payload(1, qint64(1) << 40, someRecord(), 0))
                                         << "its contents are damaged";
  // Four billion records claimed: refused before room is made for them.
  QTest::newRow("a count of records beyond any") << wrapped(payload(0, 0, {}, 0xFFFFFFFF))
                                                 << "its contents are damaged";
  // The file's length and digest are right, but the payload runs out after the first of three
  // digests. That counts as damage inside, not as a file cut short.
  QTest::newRow("fewer records than counted") << wrapped(payload(0, 0, {}, 3, {QByteArray(32, 'd')}))
                                              << "its contents are damaged";
  QTest::newRow("a digest of another size") << wrapped(payload(0, 0, {}, 1, {QByteArray(31, 'd')}))
                                            << "its contents are damaged";
  // The tail is covered by both the length and the digest, so it is found only when bytes remain
  // after the last field.
  QTest::newRow("bytes after the fields") << wrapped(payload(0, 0, {}, 0) + "tail") << "its contents are damaged";
}

void DraftTest::damagedFiles() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, problem);
  const DraftReading reading = parseDraft(bytes);
  QCOMPARE(reading.outcome, Outcome::Damaged);
  QCOMPARE(reading.problem, problem);
  QVERIFY(reading.drafts.isEmpty());
}

// Left alone, not moved aside: a newer program may still read it.
void DraftTest::aNewerVersionsDraftIsNotOurs() {
  // The payload is a good one and only the version differs: the version must be looked at before
  // the fields, whose layout may have changed.
  const DraftReading reading = parseDraft(wrapped(payload(0, 0, {}, 0), 3));
  QCOMPARE(reading.outcome, Outcome::NotOurs);
  QVERIFY(reading.drafts.isEmpty());
}

void DraftTest::earlierVersionsFileReads_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<int>("drafts");
  const QString forFile = QStringLiteral("/home/ann/notes.jtf");
  Draft typing;
  typing.title = QStringLiteral("in progress");
  typing.saved = QDateTime::currentDateTimeUtc();
  Draft dropped = editingDraft();
  dropped.started = QByteArray(52, 'k');
  const QByteArray both = oldDraftFile(forFile, typing, dropped);
  QTest::newRow("both") << both << int(Outcome::Read) << 2;
  QTest::newRow("only the dropped one") << oldDraftFile(forFile, std::nullopt, dropped) << int(Outcome::Read) << 1;
  // A whole file holding no drafts reads well and gives none, unlike the empty file below, which
  // is damaged.
  QTest::newRow("neither") << oldDraftFile(forFile, std::nullopt, std::nullopt) << int(Outcome::Read) << 0;
  // The path written in the file is compared with the one asked for, so drafts kept for another
  // notes file are not handed over.
  QTest::newRow("kept for another file") << oldDraftFile(QStringLiteral("/home/bo/notes.jtf"), typing, dropped)
                                         << int(Outcome::NotOurs) << 0;
  // The 3 bytes come off the end of the dropped text. The typing before it is complete, yet no
  // draft is wanted: a damaged file gives nothing rather than a part.
  QTest::newRow("cut short") << both.left(both.size() - 3) << int(Outcome::Damaged) << 0;
  QTest::newRow("a byte more") << both + 'x' << int(Outcome::Damaged) << 0;
  QTest::newRow("another kind of file") << QByteArray("hello") << int(Outcome::Damaged) << 0;
  QTest::newRow("empty") << QByteArray() << int(Outcome::Damaged) << 0;
}

void DraftTest::earlierVersionsFileReads() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, outcome);
  QFETCH(int, drafts);
  const DraftReading reading = parseOldDrafts(bytes, QStringLiteral("/home/ann/notes.jtf"));
  QCOMPARE(int(reading.outcome), outcome);
  QCOMPARE(reading.drafts.size(), drafts);
  if (outcome == int(Outcome::Damaged))
    QVERIFY(!reading.problem.isEmpty());
  // True for the row that holds both drafts, where their order and fields are checked one by one.
  if (drafts == 2) {
    QCOMPARE(reading.drafts[0].title, QStringLiteral("in progress"));
    QCOMPARE(reading.drafts[0].mode, Draft::Mode::Adding);
    QCOMPARE(reading.drafts[1].mode, Draft::Mode::Editing);
    QCOMPARE(reading.drafts[1].position, 2);
    QCOMPARE(reading.drafts[1].started, QByteArray(52, 'k'));
    QCOMPARE(reading.drafts[1].text, editingDraft().text);
  }
}

void DraftTest::aTimeKeptInAnyFormReadsAsUtc_data() {
  QTest::addColumn<QDateTime>("saved");
  // The rows below write this same moment in other forms: an hour east it reads 10:30 at +01:00.
  const QDateTime utc(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
  QTest::newRow("UTC") << utc;
  QTest::newRow("an hour east") << utc.toOffsetFromUtc(3600);
  QTest::newRow("local time") << utc.toLocalTime();
  QTest::newRow("none") << QDateTime();
}

// Read in UTC, so that what is read is written back as it was read: the
// same moment, or none.
void DraftTest::aTimeKeptInAnyFormReadsAsUtc() {
  QFETCH(QDateTime, saved);
  Draft dropped;
  dropped.title = QStringLiteral("kept");
  dropped.saved = saved;
  const QString forFile = QStringLiteral("/home/ann/notes.jtf");
  // The same draft goes through the present layout and the earlier one, as both readers must turn
  // the time into UTC.
  for (const DraftReading& reading : {parseDraft(serializeDraft(dropped)),
                                      parseOldDrafts(oldDraftFile(forFile, std::nullopt, dropped), forFile)}) {
    QCOMPARE(reading.outcome, Outcome::Read);
    // value(0) gives an empty Draft instead of failing on an empty list.
    const QDateTime read = reading.drafts.value(0).saved;
    QCOMPARE(read.isValid(), saved.isValid());
    if (!saved.isValid())
      continue;
    // Comparing two QDateTimes compares the moments and not how they are expressed, so the UTC
    // form needs a check of its own.
    QCOMPARE(read.timeSpec(), Qt::UTC);
    QCOMPARE(read, saved);
    QCOMPARE(parseDraft(serializeDraft(reading.drafts.value(0))).drafts.value(0), reading.drafts.value(0));
  }
}

void DraftTest::digestsAreThoseOfTheStoredRecords_data() {
  QTest::addColumn<bool>("asNew");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("text");
  QTest::newRow("a short note") << true << "Errands" << "milk\r\nbread";
  // One character more than a piece holds: 10000 go into the first record and 1 into the second.
  QTest::newRow("two pieces") << true << "Long" << QString(10001, QLatin1Char('L'));
  QTest::newRow("a title beyond its field") << true << QString(45, QLatin1Char('T')) << "x";
  // The digest must be taken over the characters as stored, after the replacement, or it would not
  // match the file.
  QTest::newRow("characters stored as ?") << true << QStringLiteral("\u0142\u00f3d\u017a") << QStringLiteral("\u4E2D");
  QTest::newRow("a change") << false << "[1] B changed" << "b changed";
  QTest::newRow("a change to an empty text") << false << "[1] B" << "";
}

// Written by the notes file's own add and change, read back byte by byte.
void DraftTest::digestsAreThoseOfTheStoredRecords() {
  QFETCH(bool, asNew);
  QFETCH(QString, title);
  QFETCH(QString, text);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("notes.jtf"));
  // Gives the change a note 1 to replace, and puts a note before the added one.
  QVERIFY(notesfile::appendpieces(path, QStringLiteral("A"), QStringLiteral("a")).ok());
  QList<QByteArray> expected;
  if (asNew) {
    QVERIFY(notesfile::appendpieces(path, title, text).ok());
    expected = digestsAsNew(title, text);
  } else {
    QVERIFY(notesfile::replacenote(path, 1, title, text).ok());
    expected = digestsAsChange(title, text);
  }
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  QList<QByteArray> written;
  // An added note starts at the second record, after A; a changed one is the first. Each digest is
  // taken from kContentOffset on, so what a record holds before that does not count.
  for (qsizetype at = asNew ? kRecord : 0; at < bytes.size(); at += kRecord)
    written << recordDigest(bytes.constData() + at + notesfile::layout::kContentOffset);
  QCOMPARE(written, expected);
  // And nothing else has that digest: the title alone tells them apart.
  QVERIFY(!expected.contains(digestsAsChange(QLatin1Char('!') + title, text).first()));
}

void DraftTest::firstWords_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("length");
  QTest::addColumn<QString>("words");
  QTest::newRow("short") << "Errands" << "milk\r\nbread" << 60 << "Errands: milk bread";
  QTest::newRow("no title") << "" << "  only text  " << 60 << "only text";
  QTest::newRow("no text") << "Title" << "" << 60 << "Title";
  // With the ellipsis the result is 14 characters. Adding " three" would make it 20, over the
  // limit of 16, so the cut falls back to the end of "two".
  QTest::newRow("cut at a word") << "Plan" << "one two three four five" << 16 << QStringLiteral("Plan: one two\u2026");
  // With no space to cut at, the word itself is cut: 9 letters and the ellipsis fill the 10
  // exactly.
  QTest::newRow("one long word") << "" << QString(30, QLatin1Char('w')) << 10 << QString(9, QLatin1Char('w')) + QChar(0x2026);
}

void DraftTest::firstWords() {
  QFETCH(QString, title);
  QFETCH(QString, text);
  QFETCH(int, length);
  QFETCH(QString, words);
  Draft draft;
  draft.title = title;
  draft.text = text;
  // The :: is needed because the test slot of the same name hides the function.
  QCOMPARE(::firstWords(draft, length), words);
  QVERIFY(::firstWords(draft, length).size() <= length);
}

QTEST_GUILESS_MAIN(DraftTest)
#include "tst_draft.moc"
