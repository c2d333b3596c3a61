// Putting kept notes back: into their old place, byte for byte, when that
// place still holds what the change left, else as a new note at the end;
// never over a place that changed meanwhile; and what a restore overwrites
// is kept in its turn.

#include "notesfixture.h"

#include "clock.h"
#include "keptnotes.h"
#include "notesfile.h"
#include "restore.h"
#include "sysio.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using history::HowLeft;
using history::KeptNote;
using history::KeptNotes;
using fixture::kRecord;
using fixture::note;
using fixture::recordAt;

namespace {

const QDateTime kMorning(QDate(2024, 5, 17), QTime(9, 30));

QByteArray fourNotes() { return note(1, 'a') + note(2, 'b') + note(3, 'c') + note(4, 'd'); }

// A text of every byte but the line ends, as a note from anywhere may hold.
QByteArray everyByte() {
  QByteArray bytes;
  // The counter is an int because an unsigned char never reaches 256 and the loop would not end.
  // Two values are left out, so the text has 254 bytes, the first of them zero.
  for (int b = 0; b < 256; ++b)
    if (b != '\r' && b != '\n')
      bytes += static_cast<char>(b);
  return bytes;
}

QByteArray withNum(QByteArray record, qint16 num) {
  notesfile::setRecordNum(record.data(), num);
  return record;
}

template <typename T>
QString describe(const durable::Result<T>& result) {
  return result ? QStringLiteral("no error") : result.error().message();
}

// Builds a hook that runs the action at the first Lock call and not at later ones: a change by
// another program in the gap between a restore's look at the file and its hold on it. The flag is
// behind a shared pointer because the lambda's own captures are const, and copies of the hook must
// share one flag.
durable::sysio::FaultHook onceAtTheLock(std::function<void()> action) {
  auto done = std::make_shared<bool>(false);
  return [=](durable::sysio::Call call) {
    if (call == durable::sysio::Call::Lock && !*done) {
      *done = true;
      action();
    }
    return 0;
  };
}

}  // namespace

class RestoreTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void aDeletedNoteGoesBackToItsPlace_data();
  void aDeletedNoteGoesBackToItsPlace();
  void aReplacedNoteGetsItsTitleAndTextBack();
  void aNoteWhosePlaceChangedComesBackAtTheEnd_data();
  void aNoteWhosePlaceChangedComesBackAtTheEnd();
  void onlyInPlaceNothingIsWrittenWhereThePlaceChanged_data();
  void onlyInPlaceNothingIsWrittenWhereThePlaceChanged();
  void aNoteDeletedLastStaysOutWhereANoteWasAddedMeanwhile_data();
  void aNoteDeletedLastStaysOutWhereANoteWasAddedMeanwhile();
  void aPlaceThatChangesMeanwhileIsNotWrittenOver_data();
  void aPlaceThatChangesMeanwhileIsNotWrittenOver();
  void aRestoreGoesAheadWhereNothingCanBeKept();
  void aNoteOfAnEarlierCopyIsTakenBackOnce();

 private:
  QString notes() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  QList<KeptNote> kept() const {
    auto listed = KeptNotes(notes()).list();
    return listed ? listed.value() : QList<KeptNote>();
  }
  // Keeps and deletes the note at position, as the window does.
  void keepAndDelete(int position);
  void keepAndReplace(int position, const QString& title, const QString& text);
  // Keeps and makes the first change (a note of fourNotes()), then changes
  // its place again: the note kept by the first.
  std::optional<KeptNote> changeTwice(const QString& first, const QString& since);

  std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test and each data row, so each starts with no notes file. XDG_STATE_HOME names
// a folder inside the temporary one, which keeps a run out of the user's own state.
void RestoreTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("state"))));
  history::setNowForTests(kMorning);
}

void RestoreTest::cleanup() {
  durable::sysio::setFaultHook({});
  history::setNowForTests(std::nullopt);
  m_dir.reset();
}

// Keeps the record before deleting it, as afterwards its bytes are gone from the file. The record
// that followed is kept with it: after the deletion it stands at the same position, and the place
// can be known by it later. In fourNotes(), deleting 2 keeps b with c as its neighbour; deleting 4
// keeps d with an empty one.
void RestoreTest::keepAndDelete(int position) {
  const QByteArray file = fixture::readAll(notes());
  const QByteArray next = position < fixture::wholeRecords(file.size()) ? recordAt(file, position + 1) : QByteArray();
  // A failed QVERIFY leaves only this helper and its caller goes on, which is why changeTwice()
  // looks for an empty list before it takes the first entry. The 5 is the share of the disk, in
  // percent, that has to be free for a note to be kept.
  QVERIFY(KeptNotes(notes()).keep(KeptNote::deleted(position, recordAt(file, position), next, history::now()), 5).ok());
  QVERIFY(notesfile::deletenote(notes(), position).ok());
}

// The replacement is worked out apart from the write and kept beside the old record, since a later
// restore compares the place with it. The last check ties the two together: if replacenote() wrote
// even one byte differently, an untouched place would look changed.
void RestoreTest::keepAndReplace(int position, const QString& title, const QString& text) {
  const QByteArray record = recordAt(fixture::readAll(notes()), position);
  const QByteArray replacement = history::replacedRecord(record, title, text);
  QVERIFY(KeptNotes(notes()).keep(KeptNote::replaced(position, record, replacement, history::now()), 5).ok());
  QVERIFY(notesfile::replacenote(notes(), position, title, text).ok());
  QCOMPARE(recordAt(fixture::readAll(notes()), position), replacement);
}

void RestoreTest::aDeletedNoteGoesBackToItsPlace_data() {
  QTest::addColumn<int>("position");
  QTest::newRow("the first") << 1;
  QTest::newRow("one in the middle") << 3;
  QTest::newRow("the last") << 4;
}

void RestoreTest::aDeletedNoteGoesBackToItsPlace() {
  QFETCH(int, position);
  QVERIFY(fixture::writeAll(notes(), fourNotes()));
  keepAndDelete(position);
  QCOMPARE(kept().size(), 1);

  auto fitting = history::fitsItsPlace(notes(), kept().first());
  QVERIFY(fitting.ok());
  QVERIFY(fitting.value());
  auto restored = history::restore(notes(), kept().first(), 5);
  QVERIFY2(restored.ok(), qPrintable(describe(restored)));
  QVERIFY(restored.value().inPlace);
  QCOMPARE(restored.value().position, position);
  QVERIFY(!restored.value().warning);
  // The whole file is compared, so the numbers of the notes behind the restored one must be right
  // again too. Putting back a deleted note overwrites nothing, so once its entry is used up no
  // kept note is left.
  QCOMPARE(fixture::readAll(notes()), fourNotes());
  QVERIFY(kept().isEmpty());
}

void RestoreTest::aReplacedNoteGetsItsTitleAndTextBack() {
  const QByteArray odd = fixture::record(2, "02/02/22", everyByte(), "Every byte \x81\x8d\x8f\x90\x9d");
  const QByteArray before = note(1, 'a') + odd + note(3, 'c');
  QVERIFY(fixture::writeAll(notes(), before));
  keepAndReplace(2, QStringLiteral("Changed"), QStringLiteral("changed"));
  const QByteArray changed = fixture::readAll(notes());
  history::setNowForTests(kMorning.addSecs(60));

  auto restored = history::restore(notes(), kept().first(), 5);
  QVERIFY2(restored.ok(), qPrintable(describe(restored)));
  QVERIFY(restored.value().inPlace);
  QCOMPARE(fixture::readAll(notes()), before);
  // What the restore overwrote is kept now, and can come back the same way.
  const QList<KeptNote> after = kept();
  // Still one entry: the one restored is gone and the overwritten record has taken its place.
  // Restoring that one swaps the two versions again, so a restore can itself be undone.
  QCOMPARE(after.size(), 1);
  QCOMPARE(after.first().how, HowLeft::Replaced);
  QCOMPARE(after.first().record, recordAt(changed, 2));
  QCOMPARE(after.first().when, kMorning.addSecs(60));
  QVERIFY(history::restore(notes(), after.first(), 5).ok());
  QCOMPARE(fixture::readAll(notes()), changed);
}

// The words are commands for changeTwice(): in the first column whatever is not "update" deletes,
// in the second whatever is neither "delete" nor "update" adds a note. No row leaves the place as
// the first change left it.
void RestoreTest::aNoteWhosePlaceChangedComesBackAtTheEnd_data() {
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("since");
  QTest::newRow("deleted, then the note after it") << "delete" << "delete";
  QTest::newRow("deleted, then the note after it updated") << "delete" << "update";
  QTest::newRow("deleted last, then a note added") << "delete last" << "add";
  QTest::newRow("updated, then updated again") << "update" << "update";
  QTest::newRow("updated, then deleted") << "update" << "delete";
}

// Only the first change is kept; the second goes straight to notesfile, as another program's
// would, so kept() still holds one entry at the end. For delete and delete, a b c d becomes a c d
// and then a d: position 2 holds d where the kept note expects c.
std::optional<KeptNote> RestoreTest::changeTwice(const QString& first, const QString& since) {
  if (!fixture::writeAll(notes(), fourNotes()))
    return std::nullopt;
  const int position = first == QLatin1String("delete last") ? 4 : 2;
  if (first == QLatin1String("update"))
    keepAndReplace(position, QStringLiteral("Changed"), QStringLiteral("changed"));
  else
    keepAndDelete(position);
  if (kept().isEmpty())
    return std::nullopt;
  const KeptNote note = kept().first();
  bool changed = false;
  if (since == QLatin1String("delete"))
    changed = notesfile::deletenote(notes(), position).ok();
  else if (since == QLatin1String("update"))
    changed = notesfile::replacenote(notes(), position, QStringLiteral("Again"), QStringLiteral("again")).ok();
  else
    changed = notesfile::appendpieces(notes(), QStringLiteral("New"), QStringLiteral("new")).ok();
  return changed ? std::optional<KeptNote>(note) : std::nullopt;
}

void RestoreTest::aNoteWhosePlaceChangedComesBackAtTheEnd() {
  QFETCH(QString, first);
  QFETCH(QString, since);
  const std::optional<KeptNote> kept = changeTwice(first, since);
  QVERIFY(kept);
  const KeptNote& note = *kept;
  const QByteArray before = fixture::readAll(notes());

  auto fitting = history::fitsItsPlace(notes(), note);
  QVERIFY(fitting.ok());
  QVERIFY(!fitting.value());
  auto restored = history::restore(notes(), note, 5);
  QVERIFY2(restored.ok(), qPrintable(describe(restored)));
  QVERIFY(!restored.value().inPlace);
  // The position depends on what the second change left: two deletions leave two notes and give 3,
  // two updates leave four and give 5. The rest of the file must stay as it was, and of the record
  // only its number may differ.
  const int end = fixture::wholeRecords(before.size()) + 1;
  QCOMPARE(restored.value().position, end);
  QCOMPARE(fixture::readAll(notes()), before + withNum(note.record, static_cast<qint16>(end)));
}

void RestoreTest::onlyInPlaceNothingIsWrittenWhereThePlaceChanged_data() { aNoteWhosePlaceChangedComesBackAtTheEnd_data(); }

// As Undo puts back what a change took out: in its place or not at all.
void RestoreTest::onlyInPlaceNothingIsWrittenWhereThePlaceChanged() {
  QFETCH(QString, first);
  QFETCH(QString, since);
  const std::optional<KeptNote> note = changeTwice(first, since);
  QVERIFY(note);
  const QByteArray before = fixture::readAll(notes());
  auto restored = history::restore(notes(), *note, 5, history::Where::OnlyInPlace);
  QVERIFY(!restored.ok());
  QCOMPARE(restored.error().kind, durable::Error::Kind::Changed);
  QCOMPARE(fixture::readAll(notes()), before);
  QCOMPARE(kept().first().id(), note->id());
}

void RestoreTest::aNoteDeletedLastStaysOutWhereANoteWasAddedMeanwhile_data() {
  QTest::addColumn<bool>("onlyInPlace");
  QTest::newRow("restored") << false;
  QTest::newRow("only in place") << true;
}

// Another program adds a note after the restore looked and before it has
// the lock: restored, the note comes after that one; only in place, it
// stays out.
void RestoreTest::aNoteDeletedLastStaysOutWhereANoteWasAddedMeanwhile() {
  QFETCH(bool, onlyInPlace);
  QVERIFY(fixture::writeAll(notes(), fourNotes()));
  keepAndDelete(4);
  const KeptNote deleted = kept().first();
  // Deleting 4 left three notes, so the place is the end of the file and still fits when the
  // restore first looks. The added x takes position 4 at the lock, and the restored note can then
  // only become 5.
  const QByteArray added = fixture::readAll(notes()) + note(4, 'x');
  // The action holds references to locals of this test, so the hook has to be taken off before
  // they go out of scope.
  durable::sysio::setFaultHook(onceAtTheLock([&] { (void)fixture::writeAll(notes(), added); }));
  auto restored = history::restore(notes(), deleted, 5,
                                   onlyInPlace ? history::Where::OnlyInPlace : history::Where::InPlaceOrAtTheEnd);
  durable::sysio::setFaultHook({});
  if (onlyInPlace) {
    QVERIFY(!restored.ok());
    QCOMPARE(restored.error().kind, durable::Error::Kind::Changed);
    QCOMPARE(fixture::readAll(notes()), added);
  } else {
    QVERIFY2(restored.ok(), qPrintable(describe(restored)));
    QVERIFY(!restored.value().inPlace);
    QCOMPARE(restored.value().position, 5);
    QCOMPARE(fixture::readAll(notes()), added + withNum(deleted.record, 5));
  }
}

void RestoreTest::aPlaceThatChangesMeanwhileIsNotWrittenOver_data() {
  QTest::addColumn<bool>("deleted");
  QTest::newRow("a deleted note") << true;
  QTest::newRow("a replaced note") << false;
}

// Another program changes the place after the restore looked at it and
// before it has the lock.
void RestoreTest::aPlaceThatChangesMeanwhileIsNotWrittenOver() {
  QFETCH(bool, deleted);
  QVERIFY(fixture::writeAll(notes(), fourNotes()));
  if (deleted)
    keepAndDelete(2);
  else
    keepAndReplace(2, QStringLiteral("Changed"), QStringLiteral("changed"));
  const QList<KeptNote> before = kept();
  QByteArray changed = fixture::readAll(notes());
  // Five bytes over five, inside the second record, so the file keeps its size and its record
  // bounds. After the deletion that record is c, the neighbour the place is known by; after the
  // replacement it is the changed note itself.
  changed.replace(kRecord + 12, 5, "other");

  durable::sysio::setFaultHook(onceAtTheLock([&] { (void)fixture::writeAll(notes(), changed); }));
  auto restored = history::restore(notes(), before.first(), 5);
  durable::sysio::setFaultHook({});
  // Even without OnlyInPlace the restore gives up here instead of adding the note at the end, and
  // its entry stays kept for another try.
  QVERIFY(!restored.ok());
  QCOMPARE(restored.error().kind, durable::Error::Kind::Changed);
  QCOMPARE(fixture::readAll(notes()), changed);
  QCOMPARE(kept().size(), 1);
  QCOMPARE(kept().first().id(), before.first().id());
}

void RestoreTest::aRestoreGoesAheadWhereNothingCanBeKept() {
  QVERIFY(fixture::writeAll(notes(), fourNotes()));
  keepAndReplace(3, QStringLiteral("Changed"), QStringLiteral("changed"));
  // No share of the disk is ever free enough to keep what is overwritten.
  auto restored = history::restore(notes(), kept().first(), 100);
  QVERIFY2(restored.ok(), qPrintable(describe(restored)));
  QCOMPARE(fixture::readAll(notes()), fourNotes());
  // Keeping is a help and not a condition: the old text comes back, the overwritten one is not
  // kept, and the warning is how the caller learns of it.
  QVERIFY(restored.value().warning);
  QVERIFY2(restored.value().warning->message().contains(QStringLiteral("100 % of the disk")),
           qPrintable(restored.value().warning->message()));
  QVERIFY(kept().isEmpty());
}

void RestoreTest::aNoteOfAnEarlierCopyIsTakenBackOnce() {
  QVERIFY(fixture::writeAll(notes(), note(1, 'a') + note(2, 'c')));
  // b as an earlier copy had it, at its place then.
  auto taken = history::takeBack(notes(), note(2, 'b'));
  // The note goes after the last one and takes the number of its new place, so b, once note 2,
  // becomes note 3.
  QVERIFY(taken.ok());
  QVERIFY(taken.value().added);
  QCOMPARE(taken.value().position, 3);
  QCOMPARE(fixture::readAll(notes()), note(1, 'a') + note(2, 'c') + note(3, 'b'));

  // Already there, whatever its number now.
  taken = history::takeBack(notes(), note(2, 'b'));
  QVERIFY(taken.ok());
  QVERIFY(!taken.value().added);
  QCOMPARE(taken.value().position, 3);
  // The same date and title with another text is another note.
  taken = history::takeBack(notes(), fixture::record(2, "02/02/22", "other text", "title b"));
  QVERIFY(taken.ok());
  QVERIFY(taken.value().added);
  QCOMPARE(fixture::wholeRecords(fixture::readAll(notes()).size()), 4);
}

QTEST_GUILESS_MAIN(RestoreTest)
#include "tst_restore.moc"
