// Two notebooks on one file, as two windows of the program have them: a
// change never lands on another note than the one listed and shown, and each
// notebook learns of the other's changes.

#include "diskqueue.h"
#include "notebook.h"
#include "sysio.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using notesfile::withoutTrailingSpaces;

namespace {

QStringList titlesIn(const QString& path) {
  QStringList titles;
  auto listed = notesfile::listnotes(path);
  if (!listed)
    return {QStringLiteral("unreadable")};
  for (const auto& note : listed.value().notes)
    titles << withoutTrailingSpaces(note.title());
  return titles;
}

// The outcome of a notebook's command, once the notebook has applied it.
durable::Status done(QFuture<durable::Status> command) {
  if (!QTest::qWaitFor([&] { return command.isFinished(); }, 30000))
    return durable::Error{QStringLiteral("wait for"), QStringLiteral("the notebook"), QStringLiteral("it never ended")};
  return command.result();
}

QString contentAt(const QString& path, int position) {
  auto read = notesfile::readnote(path, position);
  return read ? withoutTrailingSpaces(read.value().content) : QStringLiteral("unreadable");
}

}  // namespace

class NotebookTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void aStaleChangeIsRefusedAndChangesNothing_data();
  void aStaleChangeIsRefusedAndChangesNothing();
  void aChangeOfAnUnchangedNoteGoesThrough();
  void anEditIsCheckedAgainstTheRecordItBeganFrom_data();
  void anEditIsCheckedAgainstTheRecordItBeganFrom();
  void bothAddAfterTheLastNote();
  void anOutsideChangeIsToldWhileBrowsing();
  void anOutsideChangeWhileEditingWaitsForBrowsing();
  void itsOwnChangesAreNotOutsideChanges();
  void theNoteOnShowIsFoundAgainAfterARenumbering();
  void aFileThatCannotBeListedIsNotTaken();
  void aChangeUnderWayRefusesASecond();
  void aListingMadeAheadIsTakenWhileTheFileIsAsItWas_data();
  void aListingMadeAheadIsTakenWhileTheFileIsAsItWas();

 private:
  QString path() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  // A file of notes titled "A", "B", "C" with texts "a", "b", "c".
  void writeThree();

  std::unique_ptr<QTemporaryDir> m_dir;
};

void NotebookTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
}

void NotebookTest::writeThree() {
  for (const char* letter : {"A", "B", "C"})
    QVERIFY(notesfile::appendpieces(path(), QLatin1String(letter), QString::fromLatin1(letter).toLower()).ok());
}

void NotebookTest::aStaleChangeIsRefusedAndChangesNothing_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("shown");  // whether the stale notebook read the note first
  for (const char* change : {"update", "delete"}) {
    QTest::addRow("%s of a shown note", change) << QString::fromLatin1(change) << true;
    QTest::addRow("%s of a listed note", change) << QString::fromLatin1(change) << false;
  }
}

// B deletes the first note; A, still listing the old file, changes its second
// entry, which now lies at another position, and the record at the old
// position is a different note.
void NotebookTest::aStaleChangeIsRefusedAndChangesNothing() {
  QFETCH(QString, change);
  QFETCH(bool, shown);
  writeThree();
  Notebook a, b;
  QVERIFY(done(a.open(path())).ok());
  QVERIFY(done(b.open(path())).ok());
  if (shown)
    QVERIFY(a.show(1).ok());
  QVERIFY(done(b.remove(0)).ok());
  const QStringList before = titlesIn(path());

  const durable::Status status = change == QLatin1String("update")
                                     ? done(a.update(1, QStringLiteral("[1] B changed"), QStringLiteral("b changed")))
                                     : done(a.remove(1));
  QVERIFY(!status.ok());
  QCOMPARE(status.error().kind, durable::Error::Kind::Changed);
  QVERIFY2(status.error().message().contains(QStringLiteral("changed by another program")),
           qPrintable(status.error().message()));
  QCOMPARE(titlesIn(path()), before);
  QCOMPARE(contentAt(path(), 2), QStringLiteral("c"));
}

void NotebookTest::aChangeOfAnUnchangedNoteGoesThrough() {
  writeThree();
  Notebook a, b;
  QVERIFY(done(a.open(path())).ok());
  QVERIFY(done(b.open(path())).ok());
  QVERIFY(a.show(1).ok());
  // B changes another note; A's note is still where A saw it.
  QVERIFY(b.show(2).ok());
  QVERIFY(done(b.update(2, QStringLiteral("[1] C changed"), QStringLiteral("c changed"))).ok());
  QVERIFY(done(a.update(1, QStringLiteral("[1] B changed"), QStringLiteral("b changed"))).ok());
  QCOMPARE(titlesIn(path()), (QStringList{"[1] A", "[1] B changed", "[1] C changed"}));
}

void NotebookTest::anEditIsCheckedAgainstTheRecordItBeganFrom_data() {
  QTest::addColumn<QString>("theirTitle");  // empty: B changes nothing
  QTest::addColumn<QString>("theirText");
  QTest::addColumn<bool>("listedAgain");  // A lists the file again before its update
  QTest::addColumn<bool>("goesThrough");
  QTest::newRow("unchanged") << QString() << QString() << true << true;
  QTest::newRow("its text changed, listed alike") << "[1] B" << "b, theirs" << true << false;
  QTest::newRow("retitled, not listed again") << "[1] B, theirs" << "b" << false << false;
  QTest::newRow("retitled, listed again") << "[1] B, theirs" << "b" << true << false;
}

// A began editing note 2 from its record as A read it then; B changes the
// note meanwhile, and A shows it again (as restoring an edit does). The
// update from the record the edit began from is refused wherever the note
// differs from it, however the listing looks.
void NotebookTest::anEditIsCheckedAgainstTheRecordItBeganFrom() {
  QFETCH(QString, theirTitle);
  QFETCH(QString, theirText);
  QFETCH(bool, listedAgain);
  QFETCH(bool, goesThrough);
  writeThree();
  Notebook a;
  QVERIFY(done(a.open(path())).ok());
  QVERIFY(a.show(1).ok());
  const notesfile::RecordCheck started{a.shownPosition(), a.shownRecord()};
  QCOMPARE(started.expected.size(), qsizetype(notesfile::layout::kRecordSize));
  if (!theirTitle.isEmpty())
    QVERIFY(notesfile::replacenote(path(), 2, theirTitle, theirText).ok());
  if (listedAgain)
    QVERIFY(done(a.refresh()).ok());
  if (a.rowOfShownExactly() >= 0)
    QVERIFY(a.show(a.rowOfShownExactly()).ok());

  const durable::Status status = done(a.update(started, QStringLiteral("[1] B, mine"), QStringLiteral("b, mine")));
  QCOMPARE(status.ok(), goesThrough);
  if (goesThrough) {
    QCOMPARE(contentAt(path(), 2), QStringLiteral("b, mine"));
    return;
  }
  QCOMPARE(status.error().kind, durable::Error::Kind::Changed);
  QCOMPARE(contentAt(path(), 2), theirText);
  QCOMPARE(titlesIn(path()), (QStringList{"[1] A", theirTitle, "[1] C"}));
}

void NotebookTest::bothAddAfterTheLastNote() {
  writeThree();
  Notebook a, b;
  QVERIFY(done(a.open(path())).ok());
  QVERIFY(done(b.open(path())).ok());
  QVERIFY(done(a.add(QStringLiteral("From A"), QStringLiteral("a2"))).ok());
  QVERIFY(done(b.add(QStringLiteral("From B"), QStringLiteral("b2"))).ok());
  QCOMPARE(titlesIn(path()), (QStringList{"[1] A", "[1] B", "[1] C", "[1] From A", "[1] From B"}));
  QVERIFY(done(a.refresh()).ok());
  QCOMPARE(a.notes()->count(), 5);
}

void NotebookTest::anOutsideChangeIsToldWhileBrowsing() {
  writeThree();
  Notebook a, b;
  QVERIFY(done(a.open(path())).ok());
  QVERIFY(done(b.open(path())).ok());
  QSignalSpy told(&a, &Notebook::changedOutside);
  QVERIFY(done(b.remove(0)).ok());  // a rewrite: a new file renamed over the old
  QVERIFY(told.wait(3000));
  QVERIFY(done(a.refresh()).ok());
  told.clear();
  QVERIFY(done(b.add(QStringLiteral("D"), QStringLiteral("d"))).ok());  // written in place
  QVERIFY(told.wait(3000));
}

void NotebookTest::anOutsideChangeWhileEditingWaitsForBrowsing() {
  writeThree();
  Notebook a, b;
  QVERIFY(done(a.open(path())).ok());
  QVERIFY(done(b.open(path())).ok());
  QSignalSpy told(&a, &Notebook::changedOutside);
  a.setMode(Notebook::Mode::Editing);
  QVERIFY(done(b.add(QStringLiteral("D"), QStringLiteral("d"))).ok());
  QTest::qWait(600);
  QCOMPARE(told.count(), 0);
  QCOMPARE(a.notes()->count(), 3);  // the list is left alone while typing
  a.setMode(Notebook::Mode::Browsing);
  QVERIFY(told.wait(1000));
}

void NotebookTest::itsOwnChangesAreNotOutsideChanges() {
  writeThree();
  Notebook a;
  QVERIFY(done(a.open(path())).ok());
  QSignalSpy told(&a, &Notebook::changedOutside);
  QVERIFY(done(a.add(QStringLiteral("D"), QStringLiteral("d"))).ok());
  QVERIFY(done(a.refresh()).ok());
  QVERIFY(done(a.remove(0)).ok());
  QVERIFY(done(a.refresh()).ok());
  QTest::qWait(600);
  QCOMPARE(told.count(), 0);
}

void NotebookTest::theNoteOnShowIsFoundAgainAfterARenumbering() {
  writeThree();
  Notebook a, b;
  QVERIFY(done(a.open(path())).ok());
  QVERIFY(done(b.open(path())).ok());
  QVERIFY(a.show(2).ok());
  QVERIFY(done(b.remove(0)).ok());
  QVERIFY(done(a.refresh()).ok());
  QCOMPARE(a.rowOfShownExactly(), -1);  // renumbered: not the same bytes
  QCOMPARE(a.rowOfShown(), 1);          // but the same note
  QVERIFY(done(b.refresh()).ok());
  QVERIFY(done(b.remove(1)).ok());
  QVERIFY(done(a.refresh()).ok());
  QCOMPARE(a.rowOfShown(), -1);
}

void NotebookTest::aFileThatCannotBeListedIsNotTaken() {
  Notebook a;
  QSignalSpy changed(&a, &Notebook::fileChanged);
  QVERIFY(!done(a.open(m_dir->path())).ok());  // a folder
  QVERIFY(!a.hasFile());
  QCOMPARE(a.notes()->count(), 0);
  QVERIFY(changed.count() >= 1);
}

// While a change is under way the notebook is busy, and a second change is
// refused at once with nothing written; the first lands whole.
void NotebookTest::aChangeUnderWayRefusesASecond() {
  writeThree();
  Notebook a;
  QVERIFY(done(a.open(path())).ok());
  QVERIFY(a.show(1).ok());
  QSignalSpy busy(&a, &Notebook::busyChanged);
  QFuture<durable::Status> first = a.remove(0);
  QVERIFY(a.busy());
  for (QFuture<durable::Status> second :
       {a.update(1, QStringLiteral("[1] B changed"), QStringLiteral("b changed")), a.remove(1),
        a.add(QStringLiteral("D"), QStringLiteral("d")), a.saveAs(m_dir->filePath(QStringLiteral("copy.jtf")))}) {
    QVERIFY(second.isFinished());
    QCOMPARE(second.result().ok(), false);
    QCOMPARE(second.result().error().kind, durable::Error::Kind::Busy);
  }
  QVERIFY(done(first).ok());
  QVERIFY(!a.busy());
  QCOMPARE(busy.count(), 2);
  QCOMPARE(busy.at(0).at(0).toBool(), true);
  QCOMPARE(busy.at(1).at(0).toBool(), false);
  QCOMPARE(titlesIn(path()), (QStringList{"[1] B", "[1] C"}));
  QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("copy.jtf"))));
}

void NotebookTest::aListingMadeAheadIsTakenWhileTheFileIsAsItWas_data() {
  QTest::addColumn<QString>("ahead");
  QTest::addColumn<bool>("changedMeanwhile");
  QTest::addColumn<QStringList>("listed");
  QTest::addColumn<bool>("taken");
  const QStringList three = {QStringLiteral("[1] A"), QStringLiteral("[1] B"), QStringLiteral("[1] C")};
  QTest::newRow("the same file, unchanged") << QStringLiteral("notes.jtf") << false << three << true;
  QTest::newRow("the same file, changed since") << QStringLiteral("notes.jtf") << true << (three + QStringList{QStringLiteral("[1] D")}) << false;
  QTest::newRow("another file") << QStringLiteral("other.jtf") << false << three << false;
}

void NotebookTest::aListingMadeAheadIsTakenWhileTheFileIsAsItWas() {
  QFETCH(QString, ahead);
  QFETCH(bool, changedMeanwhile);
  QFETCH(QStringList, listed);
  QFETCH(bool, taken);
  writeThree();
  QVERIFY(notesfile::appendpieces(m_dir->filePath(QStringLiteral("other.jtf")), QStringLiteral("O"), QStringLiteral("o")).ok());

  // Once the listing ahead is done, opening the file fails: a refresh that
  // lists the file itself fails, one that takes the listing made ahead
  // does not.
  Notebook notebook;
  notebook.listAhead(m_dir->filePath(ahead));
  DiskQueue::instance().waitForIdle();
  if (changedMeanwhile)
    QVERIFY(notesfile::appendpieces(path(), QStringLiteral("D"), QStringLiteral("d")).ok());
  durable::sysio::setFaultHook([](durable::sysio::Call call) { return call == durable::sysio::Call::Open ? EIO : 0; });
  notebook.setFile(path());
  const durable::Status refreshed = done(notebook.refresh());
  durable::sysio::setFaultHook({});
  QCOMPARE(refreshed.ok(), taken);
  if (!taken)
    QVERIFY(done(notebook.refresh()).ok());
  QStringList titles;
  for (int row = 0; row < notebook.notes()->count(); ++row)
    titles << withoutTrailingSpaces(notebook.notes()->at(row).title());
  QCOMPARE(titles, listed);
}

QTEST_GUILESS_MAIN(NotebookTest)
#include "tst_notebook.moc"
