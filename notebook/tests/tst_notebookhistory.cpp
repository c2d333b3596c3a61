// The notebook's history: a delete or an update keeps what it takes out
// before it is made, and Undo puts back the last of it byte for byte, or is
// refused where another notebook has changed that place since; a change
// that is refused keeps nothing; a state folder that cannot keep anything
// never stops a change; kept notes past their days go at opening; and the
// day's first change makes a copy of the file as it was.

#include "clock.h"
#include "dailycopies.h"
#include "diskqueue.h"
#include "keptnotes.h"
#include "notebook.h"
#include "recordlayout.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using history::HowLeft;
using history::KeptNote;
using notesfile::withoutTrailingSpaces;

namespace {

constexpr qsizetype kRecord = notesfile::layout::kRecordSize;

// Wednesday 8 May 2024.
const QDateTime kToday(QDate(2024, 5, 8), QTime(10, 0));

durable::Status done(QFuture<durable::Status> command) {
  if (!QTest::qWaitFor([&] { return command.isFinished(); }, 30000))
    return durable::Error{QStringLiteral("wait for"), QStringLiteral("the notebook"), QStringLiteral("it never ended")};
  return command.result();
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString describe(const durable::Status& status) { return status.ok() ? QStringLiteral("done") : status.error().message(); }

}  // namespace

class NotebookHistoryTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void undoPutsBackWhatADeleteTookOut_data();
  void undoPutsBackWhatADeleteTookOut();
  void undoGivesAnUpdatedNoteItsBytesBack();
  void undoTakesBackOneChangeAfterAnother();
  void undoIsRefusedWhereAnotherNotebookChangedThePlace_data();
  void undoIsRefusedWhereAnotherNotebookChangedThePlace();
  void aRefusedChangeKeepsNothing();
  void aNoteOnlyListedIsKeptWhole();
  void nothingKeptNeverStopsAChange();
  void anotherFileHasNothingToUndo();
  void oldKeptNotesGoAtOpening_data();
  void oldKeptNotesGoAtOpening();
  void theDaysFirstChangeMakesACopy();

 private:
  QString path() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  // Notes titled "A" to "D" with texts "a" to "d".
  void writeFour();
  QList<KeptNote> kept() const {
    auto listed = history::KeptNotes(path()).list();
    return listed ? listed.value() : QList<KeptNote>();
  }
  void setSetting(const QString& key, int value) const {
    QSettings settings(m_dir->filePath(QStringLiteral("config/jotterly/jotterly.conf")), QSettings::IniFormat);
    settings.setValue(key, value);
  }

  std::unique_ptr<QTemporaryDir> m_dir;
};

void NotebookHistoryTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("state"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
  history::setNowForTests(kToday);
  history::DailyCopies::instance().forgetForTests();
}

void NotebookHistoryTest::cleanup() {
  DiskQueue::instance().waitForIdle();
  history::DailyCopies::instance().waitForCopies();
  history::setNowForTests(std::nullopt);
  m_dir.reset();
}

void NotebookHistoryTest::writeFour() {
  for (const char* letter : {"A", "B", "C", "D"})
    QVERIFY(notesfile::appendpieces(path(), QLatin1String(letter), QString::fromLatin1(letter).toLower()).ok());
}

void NotebookHistoryTest::undoPutsBackWhatADeleteTookOut_data() {
  QTest::addColumn<int>("row");
  QTest::newRow("the first") << 0;
  QTest::newRow("one in the middle") << 2;
  QTest::newRow("the last") << 3;
}

void NotebookHistoryTest::undoPutsBackWhatADeleteTookOut() {
  QFETCH(int, row);
  writeFour();
  const QByteArray before = bytesOf(path());
  Notebook notebook;
  QVERIFY(done(notebook.open(path())).ok());
  QVERIFY(!notebook.undoable());
  QVERIFY(notebook.show(row).ok());
  QSignalSpy undoable(&notebook, &Notebook::undoableChanged);
  QVERIFY(done(notebook.remove(row)).ok());
  QCOMPARE(bytesOf(path()).size(), before.size() - kRecord);
  // Kept before it went, as it was.
  QCOMPARE(kept().size(), 1);
  QCOMPARE(kept().first().how, HowLeft::Deleted);
  QCOMPARE(kept().first().record, before.mid(row * kRecord, kRecord));
  QCOMPARE(undoable.count(), 1);
  QVERIFY(notebook.undoable());
  QCOMPARE(notebook.undoable()->how, HowLeft::Deleted);
  QCOMPARE(notebook.undoable()->title, QStringLiteral("[1] %1").arg(QChar(u'A' + row)));
  QCOMPARE(notebook.undoable()->position, row + 1);

  QVERIFY(done(notebook.refresh()).ok());
  const durable::Status undone = done(notebook.undo());
  QVERIFY2(undone.ok(), qPrintable(describe(undone)));
  QCOMPARE(bytesOf(path()), before);
  QVERIFY(!notebook.undoable());
  QVERIFY(kept().isEmpty());  // back where it was, so no longer kept
}

void NotebookHistoryTest::undoGivesAnUpdatedNoteItsBytesBack() {
  writeFour();
  const QByteArray before = bytesOf(path());
  Notebook notebook;
  QVERIFY(done(notebook.open(path())).ok());
  QVERIFY(notebook.show(1).ok());
  QVERIFY(done(notebook.update(1, QStringLiteral("B changed"), QStringLiteral("b changed"))).ok());
  const QByteArray changed = bytesOf(path());
  QCOMPARE(notebook.undoable()->how, HowLeft::Replaced);
  QCOMPARE(notebook.undoable()->title, QStringLiteral("[1] B"));
  QCOMPARE(kept().first().replacedBy, QStringLiteral("B changed"));

  QVERIFY(done(notebook.refresh()).ok());
  QVERIFY(done(notebook.undo()).ok());
  QCOMPARE(bytesOf(path()), before);
  // What the undo overwrote is kept in its turn.
  QCOMPARE(kept().size(), 1);
  QCOMPARE(kept().first().record, changed.mid(kRecord, kRecord));
}

void NotebookHistoryTest::undoTakesBackOneChangeAfterAnother() {
  writeFour();
  const QByteArray before = bytesOf(path());
  Notebook notebook;
  QVERIFY(done(notebook.open(path())).ok());
  QVERIFY(notebook.show(1).ok());
  QVERIFY(done(notebook.remove(1)).ok());
  QVERIFY(done(notebook.refresh()).ok());
  QVERIFY(notebook.show(2).ok());  // D
  QVERIFY(done(notebook.update(2, QStringLiteral("D changed"), QStringLiteral("d changed"))).ok());
  QVERIFY(done(notebook.refresh()).ok());
  QVERIFY(done(notebook.remove(0)).ok());
  QVERIFY(done(notebook.refresh()).ok());

  for (const HowLeft how : {HowLeft::Deleted, HowLeft::Replaced, HowLeft::Deleted}) {
    QCOMPARE(notebook.undoable()->how, how);
    const durable::Status undone = done(notebook.undo());
    QVERIFY2(undone.ok(), qPrintable(describe(undone)));
    QVERIFY(done(notebook.refresh()).ok());
  }
  QVERIFY(!notebook.undoable());
  QCOMPARE(bytesOf(path()), before);
}

void NotebookHistoryTest::undoIsRefusedWhereAnotherNotebookChangedThePlace_data() {
  QTest::addColumn<QString>("mine");
  QTest::addColumn<QString>("theirs");
  QTest::newRow("deleted, then the note after it deleted") << "delete" << "delete";
  QTest::newRow("deleted, then the note after it updated") << "delete" << "update";
  QTest::newRow("deleted last, then a note added") << "delete last" << "add";
  QTest::newRow("updated, then updated again") << "update" << "update";
  QTest::newRow("updated, then deleted") << "update" << "delete";
}

// Another window (a notebook of its own) changes the place after this one's
// change: this one's Undo writes nothing, and what its change took out
// stays among the kept notes.
void NotebookHistoryTest::undoIsRefusedWhereAnotherNotebookChangedThePlace() {
  QFETCH(QString, mine);
  QFETCH(QString, theirs);
  writeFour();
  Notebook a, b;
  QVERIFY(done(a.open(path())).ok());
  const int row = mine == QLatin1String("delete last") ? 3 : 1;
  QVERIFY(a.show(row).ok());
  if (mine == QLatin1String("update"))
    QVERIFY(done(a.update(row, QStringLiteral("Mine"), QStringLiteral("mine"))).ok());
  else
    QVERIFY(done(a.remove(row)).ok());
  QVERIFY(done(a.refresh()).ok());

  QVERIFY(done(b.open(path())).ok());
  if (theirs == QLatin1String("add")) {
    QVERIFY(done(b.add(QStringLiteral("Theirs"), QStringLiteral("theirs"))).ok());
  } else {
    QVERIFY(b.show(1).ok());
    QVERIFY(done(theirs == QLatin1String("delete") ? b.remove(1)
                                                   : b.update(1, QStringLiteral("Theirs"), QStringLiteral("theirs")))
                .ok());
  }
  QVERIFY(done(a.refresh()).ok());
  const QByteArray before = bytesOf(path());

  const durable::Status undone = done(a.undo());
  QVERIFY(!undone.ok());
  QCOMPARE(undone.error().kind, durable::Error::Kind::Changed);
  QVERIFY2(undone.error().message().contains(QStringLiteral("Deleted and Earlier Notes")),
           qPrintable(undone.error().message()));
  QCOMPARE(bytesOf(path()), before);
  QVERIFY(!a.undoable());  // refused for good
  const HowLeft how = mine == QLatin1String("update") ? HowLeft::Replaced : HowLeft::Deleted;
  bool stillKept = false;
  for (const KeptNote& note : kept())
    stillKept = stillKept || (note.how == how && note.title() == QStringLiteral("[1] %1").arg(QChar(u'A' + row)));
  QVERIFY(stillKept);
}

// B deletes the first note; A's change of its second entry is refused, and
// nothing of it is kept.
void NotebookHistoryTest::aRefusedChangeKeepsNothing() {
  writeFour();
  Notebook a, b;
  QVERIFY(done(a.open(path())).ok());
  QVERIFY(done(b.open(path())).ok());
  QVERIFY(a.show(1).ok());
  QVERIFY(done(b.remove(0)).ok());
  for (const bool update : {true, false}) {
    const durable::Status status =
        done(update ? a.update(1, QStringLiteral("B changed"), QStringLiteral("b changed")) : a.remove(1));
    QVERIFY(!status.ok());
    QCOMPARE(status.error().kind, durable::Error::Kind::Changed);
  }
  QCOMPARE(kept().size(), 1);  // B's delete
  QCOMPARE(kept().first().title(), QStringLiteral("[1] A"));
  QVERIFY(!a.undoable());
}

// A change of a note that was listed but never shown keeps its whole
// record, read before the change.
void NotebookHistoryTest::aNoteOnlyListedIsKeptWhole() {
  writeFour();
  const QByteArray before = bytesOf(path());
  Notebook notebook;
  QVERIFY(done(notebook.open(path())).ok());
  QVERIFY(done(notebook.update(2, QStringLiteral("C changed"), QStringLiteral("c changed"))).ok());
  QCOMPARE(kept().first().record, before.mid(2 * kRecord, kRecord));
  QVERIFY(done(notebook.refresh()).ok());
  QVERIFY(done(notebook.undo()).ok());
  QCOMPARE(bytesOf(path()), before);
}

// Nothing can be kept where no share of the disk would be left free enough:
// the change goes ahead, that is told once per change, and Undo still has
// the note from memory.
void NotebookHistoryTest::nothingKeptNeverStopsAChange() {
  setSetting(QStringLiteral("history/minimumFreePercent"), 100);
  writeFour();
  const QByteArray before = bytesOf(path());
  Notebook notebook;
  QSignalSpy problems(&notebook, &Notebook::historyProblem);
  QVERIFY(done(notebook.open(path())).ok());
  QVERIFY(notebook.show(1).ok());
  QVERIFY(done(notebook.remove(1)).ok());
  QCOMPARE(bytesOf(path()).size(), before.size() - kRecord);
  QVERIFY(kept().isEmpty());
  QTRY_VERIFY(!problems.isEmpty());
  bool toldOfKeeping = false;
  for (const QList<QVariant>& told : problems) {
    if (told.at(0).value<Notebook::HistoryPart>() == Notebook::HistoryPart::KeptNotes) {
      toldOfKeeping = true;
      QVERIFY2(told.at(1).toString().contains(QStringLiteral("100 % of the disk")), qPrintable(told.at(1).toString()));
    }
  }
  QVERIFY(toldOfKeeping);
  QVERIFY(done(notebook.refresh()).ok());
  QVERIFY(done(notebook.undo()).ok());
  QCOMPARE(bytesOf(path()), before);
}

void NotebookHistoryTest::anotherFileHasNothingToUndo() {
  writeFour();
  const QString other = m_dir->filePath(QStringLiteral("other.jtf"));
  QVERIFY(notesfile::appendpieces(other, QStringLiteral("O"), QStringLiteral("o")).ok());
  Notebook notebook;
  QVERIFY(done(notebook.open(path())).ok());
  QVERIFY(done(notebook.remove(0)).ok());
  QVERIFY(notebook.undoable());
  QVERIFY(done(notebook.open(other)).ok());
  QVERIFY(!notebook.undoable());
  QVERIFY(done(notebook.open(path())).ok());
  QVERIFY(!notebook.undoable());  // gone with the switch, as with a restart
  QCOMPARE(kept().size(), 1);     // still kept
}

void NotebookHistoryTest::oldKeptNotesGoAtOpening_data() {
  QTest::addColumn<int>("daysToKeep");  // -1: as the settings leave it
  QTest::addColumn<QStringList>("left");
  QTest::newRow("30 days") << -1 << QStringList{"[1] C", "[1] B"};
  QTest::newRow("7 days") << 7 << QStringList{"[1] C"};
  QTest::newRow("all kept") << 0 << QStringList{"[1] C", "[1] B", "[1] A"};
}

void NotebookHistoryTest::oldKeptNotesGoAtOpening() {
  QFETCH(int, daysToKeep);
  QFETCH(QStringList, left);
  if (daysToKeep >= 0)
    setSetting(QStringLiteral("history/daysToKeep"), daysToKeep);
  writeFour();
  // A, B and C deleted 31, 29 and 1 days ago.
  {
    Notebook earlier;
    QVERIFY(done(earlier.open(path())).ok());
    for (const int daysAgo : {31, 29, 1}) {
      history::setNowForTests(kToday.addDays(-daysAgo));
      QVERIFY(done(earlier.remove(0)).ok());
      QVERIFY(done(earlier.refresh()).ok());
    }
  }
  history::setNowForTests(kToday);
  QCOMPARE(kept().size(), 3);
  Notebook notebook;
  QVERIFY(done(notebook.open(path())).ok());
  DiskQueue::instance().waitForIdle();
  QStringList titles;
  for (const KeptNote& note : kept())
    titles << note.title();
  QCOMPARE(titles, left);
}

void NotebookHistoryTest::theDaysFirstChangeMakesACopy() {
  writeFour();
  const QByteArray before = bytesOf(path());
  Notebook notebook;
  QVERIFY(done(notebook.open(path())).ok());
  QVERIFY(done(notebook.add(QStringLiteral("E"), QStringLiteral("e"))).ok());
  QVERIFY(done(notebook.remove(0)).ok());
  history::DailyCopies::instance().waitForCopies();
  const QList<history::EarlierCopy> copies = history::DailyCopies::list(path());
  QCOMPARE(copies.size(), 1);
  QCOMPARE(copies.first().date, kToday.date());
  QCOMPARE(bytesOf(copies.first().path), before);
  // Closed, the file's changes make no copies any more.
  notebook.close();
  history::setNowForTests(kToday.addDays(1));
  QVERIFY(notesfile::appendpieces(path(), QStringLiteral("F"), QStringLiteral("f")).ok());
  history::DailyCopies::instance().waitForCopies();
  QCOMPARE(history::DailyCopies::list(path()).size(), 1);
}

QTEST_GUILESS_MAIN(NotebookHistoryTest)
#include "tst_notebookhistory.moc"
