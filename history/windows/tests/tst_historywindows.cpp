// The windows of the history, on their own: the kept notes listed newest
// first, restored into their place or removed for good after a question;
// the earlier copies listed, one opened read-only, a note taken back.

#include "notesfixture.h"

#include "clock.h"
#include "dailycopies.h"
#include "diskqueue.h"
#include "earliercopieswindow.h"
#include "earliercopywindow.h"
#include "keptnotes.h"
#include "keptnoteswindow.h"
#include "messagebox.h"
#include "notesfile.h"
#include "sysio.h"

#include <QAccessible>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cerrno>

using history::KeptNote;
using history::KeptNotes;
using windowsystem::MessageBox;
using fixture::kRecord;
using fixture::note;
using fixture::recordAt;

namespace {

// init sets the history's clock to this moment, so the dates that the tests expect don't depend on
// the day they run.
const QDateTime kMorning(QDate(2024, 5, 17), QTime(9, 30));

QByteArray threeNotes() { return note(1, 'a') + note(2, 'b') + note(3, 'c'); }

// Looks a widget up by object name, so the names the windows give their controls are part of what
// these tests fix. A missing one is named in the test output.
template <typename T>
T* child(QWidget* window, const char* name) {
  T* found = window->findChild<T*>(QLatin1String(name));
  if (!found)
    qWarning("no %s", name);
  return found;
}

// Takes the texts as displayed, one for each column, so a whole row can be compared at once.
QStringList row(QTreeWidget* list, int index) {
  QStringList texts;
  for (int column = 0; column < list->columnCount(); ++column)
    texts << list->topLevelItem(index)->text(column);
  return texts;
}

// Asks through QAccessible, as a screen reader would. A widget without an accessible interface
// gives an empty string and so fails the same check as one without a name.
QString accessibleName(QWidget* widget) {
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
  return node ? node->text(QAccessible::Name) : QString();
}

}  // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each one and each
// data row. A slot ending in _data supplies the rows for the test of the same name.
class HistoryWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void keptNotesAreListedNewestFirst();
  void aDeletedNoteIsRestoredToItsPlace();
  void aNoteWhosePlaceChangedIsRestoredAtTheEnd();
  void removingForGoodAsksFirst_data();
  void removingForGoodAsksFirst();
  void aRestoreThatFailsIsShownAndKeepsTheNote();
  void earlierCopiesAreListedAndOneOpensReadOnly();

 private:
  // Lies in the current test's folder, so it can be called only between init and cleanup.
  QString notes() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  void keepAndDelete(int position, const QDateTime& when);

  std::unique_ptr<QTemporaryDir> m_dir;
};

// Gives each test a fresh folder holding notes a, b and c. The state and config variables point
// into it, keeping what follows them away from the user's own folders. Scripted message boxes take
// queued answers and record what was shown, so no test waits for a person.
void HistoryWindowsTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("state"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
  history::setNowForTests(kMorning);
  MessageBox::setScripted(true);
  QVERIFY(fixture::writeAll(notes(), threeNotes()));
}

// Runs after a failed test too. Background work is awaited first, while its folder still exists;
// the hook, the message boxes and the clock are shared by the whole process and must not carry
// over into the next test.
void HistoryWindowsTest::cleanup() {
  DiskQueue::instance().waitForIdle();
  history::DailyCopies::instance().waitForCopies();
  durable::sysio::setFaultHook({});
  MessageBox::setScripted(false);
  history::setNowForTests(std::nullopt);
  m_dir.reset();
}

// Keeps the note first and deletes it second, since the record has to be read while the file still
// holds it. The record that followed is kept along with it: for position 2 of three that is c, for
// the last position it is empty. A failed QVERIFY leaves only this helper, though the test still
// counts as failed.
void HistoryWindowsTest::keepAndDelete(int position, const QDateTime& when) {
  const QByteArray file = fixture::readAll(notes());
  const QByteArray next = position < fixture::wholeRecords(file.size()) ? recordAt(file, position + 1) : QByteArray();
  QVERIFY(KeptNotes(notes()).keep(KeptNote::deleted(position, recordAt(file, position), next, when), 5).ok());
  QVERIFY(notesfile::deletenote(notes(), position).ok());
}

void HistoryWindowsTest::keptNotesAreListedNewestFirst() {
  // The file now holds a and c, with c renumbered from 3 to 2.
  keepAndDelete(2, kMorning);
  const QByteArray replacement = fixture::record(1, "01/01/21", "a new text", "New title");
  // Only the kept entry is made; the file never receives the replacement. Note 1 is therefore
  // still a and not "New title", which is why the window reports a changed place below. The 90
  // seconds make this entry the newer one and move its time from 9:30 to 9:31.
  QVERIFY(KeptNotes(notes()).keep(KeptNote::replaced(1, note(1, 'a'), replacement, kMorning.addSecs(90)), 5).ok());

  KeptNotesWindow window(notes());
  window.show();
  QTRY_VERIFY(!window.isBusy());
  QCOMPARE(window.windowTitle(), QStringLiteral("Deleted and Earlier Notes"));
  auto* list = child<QTreeWidget>(&window, "keptList");
  QVERIFY(list);
  QCOMPARE(list->topLevelItemCount(), 2);
  const QLocale locale;
  QCOMPARE(row(list, 0), (QStringList{locale.toString(kMorning.addSecs(90), QLocale::ShortFormat),
                                      QStringLiteral("Replaced by \u201CNew title\u201D, note 1"),
                                      QStringLiteral("01/01/21  title a"), QStringLiteral("text a")}));
  // mid(1) leaves out the When column, which the first row has already covered.
  QCOMPARE(row(list, 1).mid(1), (QStringList{QStringLiteral("Deleted, note 2"), QStringLiteral("02/02/22  title b"),
                                             QStringLiteral("text b")}));
  // The newest is on show, with where a restore would put it.
  QCOMPARE(child<QLineEdit>(&window, "keptNoteTitle")->text(), QStringLiteral("title a"));
  QCOMPARE(child<QPlainTextEdit>(&window, "keptNoteText")->toPlainText(), QStringLiteral("text a"));
  QCOMPARE(child<QLabel>(&window, "keptWhere")->text(),
           QStringLiteral("Its old place has changed since: Restore adds it as a new note at the end."));
  // Selecting a row starts its place check before this call returns, so the wait below can't pass
  // too early. The check finds c at position 2, the same record that was kept as b's successor.
  list->setCurrentItem(list->topLevelItem(1));
  QTRY_VERIFY(!window.isBusy());
  QCOMPARE(child<QLineEdit>(&window, "keptNoteTitle")->text(), QStringLiteral("title b"));
  QCOMPARE(child<QLabel>(&window, "keptWhere")->text(), QStringLiteral("Restore puts it back in its old place, as note 2."));
  for (const char* name : {"keptList", "restoreButton", "removeButton", "closeButton", "keptNoteText"})
    QVERIFY2(!accessibleName(child<QWidget>(&window, name)).isEmpty(), name);
}

// Comparing the bytes with threeNotes also proves the renumbering: c, which had become note 2,
// must be note 3 again.
void HistoryWindowsTest::aDeletedNoteIsRestoredToItsPlace() {
  keepAndDelete(2, kMorning);
  KeptNotesWindow window(notes());
  QSignalSpy changed(&window, &KeptNotesWindow::notesFileChanged);
  window.show();
  QTRY_VERIFY(!window.isBusy());
  // The work is counted before the click returns, and the callback that ends it starts the reload
  // at once. Waiting for isBusy therefore covers the restore, the new listing and any place check.
  QTest::mouseClick(child<QPushButton>(&window, "restoreButton"), Qt::LeftButton);
  QTRY_VERIFY(!window.isBusy());
  QCOMPARE(fixture::readAll(notes()), threeNotes());
  QCOMPARE(changed.count(), 1);
  QCOMPARE(child<QLabel>(&window, "keptStatus")->text(), QStringLiteral("Restored in its old place, as note 2."));
  // A restored note is no longer kept, so the list is empty and Restore has nothing to act on.
  QCOMPARE(child<QTreeWidget>(&window, "keptList")->topLevelItemCount(), 0);
  QVERIFY(!child<QPushButton>(&window, "restoreButton")->isEnabled());
}

void HistoryWindowsTest::aNoteWhosePlaceChangedIsRestoredAtTheEnd() {
  // Leaves b and c, with b kept as the record that followed a. The next deletion takes b away, so
  // c alone remains as note 1 and a has to go to the end as note 2.
  keepAndDelete(1, kMorning);
  QVERIFY(notesfile::deletenote(notes(), 1).ok());  // another window deletes the note that moved up
  KeptNotesWindow window(notes());
  window.show();
  QTRY_VERIFY(!window.isBusy());
  QTest::mouseClick(child<QPushButton>(&window, "restoreButton"), Qt::LeftButton);
  QTRY_VERIFY(!window.isBusy());
  QCOMPARE(fixture::readAll(notes()), note(1, 'c') + note(2, 'a'));
  QCOMPARE(child<QLabel>(&window, "keptStatus")->text(), QStringLiteral("Restored as a new note at the end, note 2."));
}

// The second column is the number of kept notes expected after the answer: 1 after No, 0 after
// Yes.
void HistoryWindowsTest::removingForGoodAsksFirst_data() {
  QTest::addColumn<MessageBox::Answer>("answer");
  QTest::addColumn<int>("left");
  QTest::newRow("no") << MessageBox::Answer::No << 1;
  QTest::newRow("yes") << MessageBox::Answer::Yes << 0;
}

void HistoryWindowsTest::removingForGoodAsksFirst() {
  QFETCH(MessageBox::Answer, answer);
  QFETCH(int, left);
  keepAndDelete(2, kMorning);
  KeptNotesWindow window(notes());
  window.show();
  QTRY_VERIFY(!window.isBusy());
  // Queued before the click, because the question is asked and answered while the click is being
  // handled.
  MessageBox::queueAnswer(answer);
  QTest::mouseClick(child<QPushButton>(&window, "removeButton"), Qt::LeftButton);
  QTRY_VERIFY(!window.isBusy());
  const QList<MessageBox::Shown> shown = MessageBox::takeShown();
  QCOMPARE(shown.size(), 1);
  QCOMPARE(shown.first().text, QStringLiteral("Remove this note for good? It cannot be brought back."));
  QCOMPARE(shown.first().title, QStringLiteral("Confirm Remove"));
  QCOMPARE(shown.first().defaultAnswer, MessageBox::Answer::No);
  QCOMPARE(child<QTreeWidget>(&window, "keptList")->topLevelItemCount(), left);
  // Read from disk as well, so the window can't pass by merely dropping the row. The notes file
  // must be the same after either answer, since removing concerns only the kept note.
  QCOMPARE(KeptNotes(notes()).list().value().size(), left);
  QCOMPARE(fixture::readAll(notes()), note(1, 'a') + note(2, 'c'));
}

void HistoryWindowsTest::aRestoreThatFailsIsShownAndKeepsTheNote() {
  keepAndDelete(2, kMorning);
  KeptNotesWindow window(notes());
  window.show();
  QTRY_VERIFY(!window.isBusy());
  // The restore writes into the notes file in place, under its journal.
  durable::sysio::setFaultHook([](durable::sysio::Call call) { return call == durable::sysio::Call::Write ? EIO : 0; });
  QTest::mouseClick(child<QPushButton>(&window, "restoreButton"), Qt::LeftButton);
  QTRY_VERIFY(!window.isBusy());
  // The hook went in only once the window was idle, so the setup and the first listing ran without
  // faults. A nonzero result fails the call with that error; 0 lets it through.
  durable::sysio::setFaultHook({});
  const QList<MessageBox::Shown> shown = MessageBox::takeShown();
  QCOMPARE(shown.size(), 1);
  // The message has to name the notes file and give the system's own text for the error.
  QVERIFY2(shown.first().text.contains(notes()) && shown.first().text.contains(QString::fromLocal8Bit(std::strerror(EIO))),
           qPrintable(shown.first().text));
  // After the failure the file still holds a and c as before, and b is still kept, so the user can
  // try again.
  QCOMPARE(fixture::readAll(notes()), note(1, 'a') + note(2, 'c'));
  QCOMPARE(child<QTreeWidget>(&window, "keptList")->topLevelItemCount(), 1);
}

void HistoryWindowsTest::earlierCopiesAreListedAndOneOpensReadOnly() {
  auto& copies = history::DailyCopies::instance();
  // DailyCopies is one object for the whole process, so what it remembers from earlier tests is
  // dropped first.
  copies.forgetForTests();
  QVERIFY(copies.beforeChange(notes(), 0, kRecord, 5).ok());
  copies.afterChange(notes());
  QVERIFY(notesfile::deletenote(notes(), 2).ok());
  // Moving the clock on a day brings a second copy. The first holds three notes, the second only a
  // and c, because b was deleted in between.
  history::setNowForTests(kMorning.addDays(1));
  QVERIFY(copies.beforeChange(notes(), 0, kRecord, 5).ok());
  copies.afterChange(notes());
  copies.waitForCopies();
  QVERIFY(notesfile::deletenote(notes(), 1).ok());  // the file holds c alone now

  EarlierCopiesWindow list(notes());
  list.show();
  QTRY_VERIFY(!list.isBusy());
  auto* copiesList = child<QTreeWidget>(&list, "copiesList");
  QCOMPARE(copiesList->topLevelItemCount(), 2);
  const QLocale locale;
  // The newest copy comes first: two records in size and two notes. The older one below it has
  // three.
  QCOMPARE(row(copiesList, 0), (QStringList{locale.toString(kMorning.date().addDays(1), QLocale::LongFormat),
                                            locale.formattedDataSize(2 * kRecord), QStringLiteral("2")}));
  QCOMPARE(row(copiesList, 1).at(2), QStringLiteral("3"));

  // Row 1 is the older copy, the one that still holds b.
  copiesList->setCurrentItem(copiesList->topLevelItem(1));
  EarlierCopyWindow* copy = list.openSelected();
  QVERIFY(copy);
  // Watches the list window, not the copy's, so it also shows that the change is passed on.
  QSignalSpy changed(&list, &EarlierCopiesWindow::notesFileChanged);
  // Taken before anything is taken back, to prove at the end that the copy's bytes stayed the
  // same.
  const QByteArray copyBytes = fixture::readAll(copy->copy());
  QTRY_VERIFY(!copy->isBusy());
  auto* notesList = child<QListWidget>(copy, "copyNotesList");
  QCOMPARE(notesList->count(), 3);
  QCOMPARE(child<QLineEdit>(copy, "copyNoteTitle")->text(), QStringLiteral("title c"));  // the last, as the main window shows
  // Rows count from 0, so this is the second note, b, which the notes file no longer has.
  notesList->setCurrentRow(1);
  QTRY_VERIFY(!copy->isBusy());
  QCOMPARE(child<QPlainTextEdit>(copy, "copyNoteText")->toPlainText(), QStringLiteral("text b"));
  auto* takeBack = child<QPushButton>(copy, "takeBackButton");
  QVERIFY(takeBack->isEnabled());
  QTest::mouseClick(takeBack, Qt::LeftButton);
  QTRY_VERIFY(!copy->isBusy());
  // b is added after c and numbered 2, although it is also note 2 in the copy.
  QCOMPARE(fixture::readAll(notes()), note(1, 'c') + note(2, 'b'));
  QCOMPARE(child<QLabel>(copy, "copyStatus")->text(), QStringLiteral("Taken back into notes.jtf as note 2."));
  QCOMPARE(changed.count(), 1);
  // Once only; and the copy itself is never written.
  QTest::mouseClick(takeBack, Qt::LeftButton);
  QTRY_VERIFY(!copy->isBusy());
  QCOMPARE(fixture::readAll(notes()), note(1, 'c') + note(2, 'b'));
  QCOMPARE(child<QLabel>(copy, "copyStatus")->text(), QStringLiteral("notes.jtf holds this note already, as note 2."));
  QCOMPARE(fixture::readAll(copy->copy()), copyBytes);
}

// The widgets need the QApplication that this macro creates. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(HistoryWindowsTest)
#include "tst_historywindows.moc"
