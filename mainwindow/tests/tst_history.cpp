// Nothing deleted or overwritten in the window is gone for good: Undo takes
// back its last delete or update (Ctrl+Z outside the text boxes), or is
// refused once another window has changed the note; after a restart the
// Deleted and Earlier Notes window still puts a deleted note back in its
// place; kept notes past their days go at opening; the day's first change
// copies the file as it was, and the eighth day's copy removes the oldest
// daily one; a note comes back from an earlier copy; and a state folder
// that can keep nothing never stops a change, which the status bar says
// once.

#include "windowfixture.h"

#include "clock.h"
#include "dailycopies.h"
#include "earliercopieswindow.h"
#include "earliercopywindow.h"
#include "keptnotes.h"
#include "keptnoteswindow.h"
#include "notesfixture.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>

#include <sys/mount.h>
#include <unistd.h>

using history::KeptNote;
using windowsystem::MessageBox;
using fixture::Unmount;

namespace {

// Wednesday 8 May 2024: the eighth day from it is still in May, and the
// week's newest copy is a later one.
const QDateTime kFirstDay(QDate(2024, 5, 8), QTime(10, 0));

// A list that cannot be read comes back as an empty one, so a failed read looks the same as no
// kept notes. Tests that expect a count or a certain note then fail on their own check.
QList<KeptNote> keptOf(const QString& path) {
  auto listed = history::KeptNotes(path).list();
  return listed ? listed.value() : QList<KeptNote>();
}

// Searches the main window's children by type, so it finds a history window as long as that is a
// QObject child of the main window. When there is none it warns with the class name and returns
// null, which callers have to check before use.
template <typename T>
T* historyWindow(const mainfrm* window) {
  T* found = window->findChild<T*>();
  if (!found)
    qWarning("no %s", T::staticMetaObject.className());
  return found;
}

}  // namespace

// Qt Test runs each private slot as a test, with init() and cleanup() around every data row. The
// two private helpers make the changes that most of the tests then undo, restore or look up.
class HistoryTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void undoTakesBackTheLastChange_data();
  void undoTakesBackTheLastChange();
  void ctrlZInATextBoxIsTheBoxsOwn();
  void undoIsRefusedAfterAnotherWindowChangedTheNote();
  void afterARestartTheDeletedNoteComesBackFromTheKeptNotes();
  void keptNotesPastTheirDaysGoAtOpening();
  void theDaysFirstChangeMakesACopyAndTheEighthDayRemovesTheOldest();
  void aNoteComesBackFromAnEarlierCopy();
  void aStateFolderThatKeepsNothingNeverStopsAChange_data();
  void aStateFolderThatKeepsNothingNeverStopsAChange();
  void theHistorysWindowsGoWithTheFile();

 private:
  void deleteSelected(WindowFixture& f, int row);
  void updateSelected(WindowFixture& f, int row, const QString& text);
};

// The clock is set before a test opens its window, so that ages of kept notes and dates of copies
// come from a known day. DailyCopies is reached through one instance for the whole process, and is
// made to forget so that an earlier row cannot affect whether this one makes a copy.
void HistoryTest::init() {
  history::setNowForTests(kFirstDay);
  history::DailyCopies::instance().forgetForTests();
}

// The order matters: the windows finish first, then the copies they may have started, and the real
// clock comes back last, so nothing still at work sees the date change under it.
void HistoryTest::cleanup() {
  settleWindows();
  history::DailyCopies::instance().waitForCopies();
  history::setNowForTests(std::nullopt);
}

// Selects the row, answers Yes to the question and checks that it was the one box shown. Reading
// the shown texts also empties them, so a test can later ask what was shown since. A failed check
// returns from this helper alone, and the calling test goes on.
void HistoryTest::deleteSelected(WindowFixture& f, int row) {
  f.select(row);
  // Queued before the trigger, because the question is asked and answered while the action runs.
  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  f.action("m_deletenote")->trigger();
  QCOMPARE(WindowFixture::shownTexts(), QStringList{"Delete Note?"});
}

// Goes through editing as a user would, replacing the whole text and pressing the button that
// stores it. No message is checked here, so one that appears stays for the caller to find.
void HistoryTest::updateSelected(WindowFixture& f, int row, const QString& text) {
  f.select(row);
  f.action("m_editnote")->trigger();
  f.typeInto(f.content(), text);
  f.click("cmdchanges");
}

// Both kinds of change are crossed with both ways to undo, because the key reaches the command
// through the focused widget and the menu item does not.
void HistoryTest::undoTakesBackTheLastChange_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("byKey");  // Ctrl+Z in the list, else the menu item
  QTest::newRow("a delete, by the menu") << "delete" << false;
  QTest::newRow("a delete, by Ctrl+Z") << "delete" << true;
  QTest::newRow("an update, by the menu") << "update" << false;
  QTest::newRow("an update, by Ctrl+Z") << "update" << true;
}

void HistoryTest::undoTakesBackTheLastChange() {
  QFETCH(QString, change);
  QFETCH(bool, byKey);
  WindowFixture f;
  f.openThreeNotes();
  QAction* undo = f.action("m_undo");
  QCOMPARE(undo->text(), QStringLiteral("&Undo"));
  // With nothing changed yet there is nothing to take back, so the item starts out disabled and
  // without the name of a change in its caption.
  QVERIFY(!undo->isEnabled());
  QVERIFY(undo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Z)));

  if (change == QLatin1String("delete"))
    deleteSelected(f, 1);
  else
    updateSelected(f, 1, QStringLiteral("overwritten"));
  // Proves that the change reached the file. Without this, the comparison with the original bytes
  // after the undo would also pass if neither step had done anything.
  QVERIFY(fileBytes(f.path()) != f.original);
  QCOMPARE(f.action("m_undo")->text(), change == QLatin1String("delete") ? QStringLiteral("&Undo Delete")
                                                                          : QStringLiteral("&Undo Update"));
  QVERIFY(undo->isEnabled());
  // The tool tip names the note that Undo would bring back, here the one in row 1.
  QVERIFY2(undo->toolTip().contains(QStringLiteral("[1] Second")), qPrintable(undo->toolTip()));

  if (byKey) {
    // The key has to be pressed in the list, since in a text box it belongs to the box.
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_Z, Qt::ControlModifier);
  } else {
    undo->trigger();
  }
  f.settle();
  // An undo that succeeds asks and reports nothing; the delete's own question was already taken by
  // deleteSelected().
  QCOMPARE(WindowFixture::shownTexts(), QStringList());
  // Compared byte for byte, so the note's position and its stored form must both be as before, not
  // just its title and text.
  QCOMPARE(fileBytes(f.path()), f.original);
  // The note that came back is on show.
  QCOMPARE(f.list()->count(), 3);
  // Rows count from 0, so row 1 is the second note.
  QCOMPARE(f.list()->currentRow(), 1);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Second"));
  QCOMPARE(f.content()->text(), QStringLiteral("two\r\nlines"));
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  QCOMPARE(f.action("m_undo")->text(), QStringLiteral("&Undo"));
  QVERIFY(!undo->isEnabled());
}

// In a text box, locked or not, Ctrl+Z is the box's: the typing's undo, or
// nothing.
void HistoryTest::ctrlZInATextBoxIsTheBoxsOwn() {
  WindowFixture f;
  f.openThreeNotes();
  // Leaves a delete waiting to be undone. If a text box let Ctrl+Z through, the file would change,
  // and that is what the checks below watch for.
  deleteSelected(f, 0);
  const QByteArray afterDelete = fileBytes(f.path());
  QVERIFY(f.action("m_undo")->isEnabled());

  f.select(0);
  // The note is being browsed here, so its title and text are locked; the find field is not part
  // of a note at all. The casts give the three the one type that the list needs.
  for (QWidget* box : {static_cast<QWidget*>(f.title()), static_cast<QWidget*>(f.content()),
                       static_cast<QWidget*>(f.get<QLineEdit>("findfield"))}) {
    QVERIFY(box);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    f.settle();
    QCOMPARE(fileBytes(f.path()), afterDelete);
  }
  f.action("m_editnote")->trigger();
  f.title()->setFocus();
  // Puts the cursor at the end with nothing selected, so the typing is added to the title and does
  // not replace it.
  f.title()->end(false);
  QTest::keyClicks(f.title(), QStringLiteral(" typed"));
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Second typed"));
  // One Ctrl+Z takes back the whole run of typing, and the note stays in editing with the file
  // untouched.
  QTest::keyClick(f.title(), Qt::Key_Z, Qt::ControlModifier);
  f.settle();
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Second"));
  QCOMPARE(fileBytes(f.path()), afterDelete);
  QCOMPARE(f.mode(), QStringLiteral("editing"));

  // From the list the same key is the window's Undo, even in the middle of an edit, and the first
  // note returns.
  f.list()->setFocus();
  QTest::keyClick(f.list(), Qt::Key_Z, Qt::ControlModifier);
  f.settle();
  QCOMPARE(fileBytes(f.path()), f.original);
}

// Window A updates the second note; window B, following the file, updates
// it again. A's Undo Update would put back over B's text: refused, with
// nothing written.
void HistoryTest::undoIsRefusedAfterAnotherWindowChangedTheNote() {
  WindowFixture f;
  f.openThreeNotes();
  updateSelected(f, 1, QStringLiteral("from A"));
  QCOMPARE(f.action("m_undo")->text(), QStringLiteral("&Undo Update"));

  // A second main window in the same process stands in for another user of the file; both have the
  // same path open.
  auto b = secondWindow(f.path());
  auto* bList = b->findChild<windowsystem::ListBox*>(QStringLiteral("List1"));
  bList->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
  settleWindows();
  // B edits through its own widgets, found by object name, because the fixture's helpers act on
  // window A.
  b->editnote();
  auto* bContent = b->findChild<windowsystem::MultiLineTextBox*>(QStringLiteral("txtcontent"));
  bContent->setPlainText(QStringLiteral("from B"));
  QTest::mouseClick(b->findChild<QToolButton*>(QStringLiteral("cmdchanges")), Qt::LeftButton);
  settleWindows();
  const QByteArray afterB = fileBytes(f.path());
  // Records count from 1 here, unlike list rows. The six bytes at offset 12 are where this
  // record's text begins, so B's text is known to have replaced A's before the undo is tried.
  QCOMPARE(recordBytes(afterB, 2).mid(12, 6), QByteArray("from B"));
  // Called to empty the list of shown messages, so that the count below is of the undo's message
  // alone.
  WindowFixture::shownTexts();

  f.action("m_undo")->trigger();
  const QStringList shown = WindowFixture::shownTexts();
  QCOMPARE(shown.size(), 1);
  // The message has to name the file, give the reason and say where the old note can still be
  // found.
  QVERIFY2(shown[0].startsWith(QStringLiteral("Could not undo the update in ") + f.path()) &&
               shown[0].contains(QStringLiteral("changed since")) &&
               shown[0].contains(QStringLiteral("Deleted and Earlier Notes")),
           qPrintable(shown[0]));
  QCOMPARE(fileBytes(f.path()), afterB);
  // Once refused, the undo is given up and not offered again.
  QVERIFY(!f.action("m_undo")->isEnabled());
  // What A's update took out is still kept.
  bool kept = false;
  // B's update may have kept a note too, so the whole list is searched for the second record as it
  // was before A's change.
  for (const KeptNote& note : keptOf(f.path()))
    kept = kept || note.record == recordBytes(f.original, 2);
  QVERIFY(kept);
}

void HistoryTest::afterARestartTheDeletedNoteComesBackFromTheKeptNotes() {
  WindowFixture f;
  f.openThreeNotes();
  deleteSelected(f, 1);
  QCOMPARE(titlesIn(f.path()), (QStringList{"[1] First", "[1] Third"}));

  // Destroying the window and opening a new one on the same path is the restart: what the window
  // held in memory is gone, and what was written to disk stays.
  f.window.reset();
  f.open(f.path());
  QCOMPARE(f.action("m_undo")->text(), QStringLiteral("&Undo"));
  QVERIFY(!f.action("m_undo")->isEnabled());  // Undo is of the window's own changes

  QAction* kept = f.action("m_keptnotes");
  QCOMPARE(kept->text(), QStringLiteral("Deleted and E&arlier Notes\u2026"));
  // A missing item has index -1 and would fail here too, so this checks both that the item is in
  // the menu and that it comes after Delete Note.
  QVERIFY(f.menu("m_edit")->actions().indexOf(kept) > f.menu("m_edit")->actions().indexOf(f.action("m_deletenote")));
  kept->trigger();
  f.settle();
  auto* window = historyWindow<KeptNotesWindow>(f.window.get());
  QVERIFY(window);
  // The window fills its list after it opens, so the test waits until it is no longer busy before
  // it reads the list.
  QTRY_VERIFY(window->isVisible() && !window->isBusy());
  QCOMPARE(window->findChild<QTreeWidget*>(QStringLiteral("keptList"))->topLevelItemCount(), 1);
  // The deleted note was in row 1, which is note 2 as the user counts. The test selects nothing,
  // so the text must already be about the one note listed.
  QCOMPARE(window->findChild<QLabel*>(QStringLiteral("keptWhere"))->text(),
           QStringLiteral("Restore puts it back in its old place, as note 2."));
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("restoreButton")), Qt::LeftButton);
  QTRY_VERIFY(!window->isBusy());
  f.settle();
  QCOMPARE(fileBytes(f.path()), f.original);
  // The main window follows the change.
  QTRY_COMPARE(f.list()->count(), 3);
  QCOMPARE(WindowFixture::shownTexts(), QStringList());
}

void HistoryTest::keptNotesPastTheirDaysGoAtOpening() {
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  const QByteArray file = fileBytes(f.path());
  const history::KeptNotes kept(f.path());
  // The two ages lie on either side of the limit. Counted back from 8 May, 31 days is 7 April and
  // 29 days is 9 April; the first note gets the older date and the second the newer.
  for (const int daysAgo : {31, 29}) {
    const KeptNote note =
        KeptNote::deleted(daysAgo == 31 ? 1 : 2, recordBytes(file, daysAgo == 31 ? 1 : 2), QByteArray(),
                          kFirstDay.addDays(-daysAgo));
    QVERIFY(kept.keep(note, 5).ok());
  }
  // Both notes are there before the window opens, so the one missing afterwards was removed by the
  // opening.
  QCOMPARE(keptOf(f.path()).size(), 2);
  f.open(f.path());
  const QList<KeptNote> left = keptOf(f.path());
  QCOMPARE(left.size(), 1);
  QCOMPARE(left.first().title(), QStringLiteral("[1] Second"));
  f.action("m_keptnotes")->trigger();
  f.settle();
  auto* window = historyWindow<KeptNotesWindow>(f.window.get());
  QTRY_VERIFY(window && !window->isBusy());
  QCOMPARE(window->findChild<QTreeWidget*>(QStringLiteral("keptList"))->topLevelItemCount(), 1);
}

// The eight days run from 8 to 15 May. Each adds two notes, so the copy of day d must hold 3 + 2d
// notes: that of 11 May (d = 3) holds 9. After the last day the copies of 9 to 15 May remain, and
// that of 8 May is gone.
void HistoryTest::theDaysFirstChangeMakesACopyAndTheEighthDayRemovesTheOldest() {
  WindowFixture f;
  f.openThreeNotes();
  QByteArray beforeTheDay = f.original;
  for (int day = 0; day < 8; ++day) {
    history::setNowForTests(kFirstDay.addDays(day));
    for (int change = 0; change < 2; ++change) {  // the second of the day is not copied
      f.action("m_newnote")->trigger();
      f.typeInto(f.content(), QStringLiteral("day %1, change %2").arg(day).arg(change));
      f.click("cmdsave");
    }
    // The copy is made apart from the change, so it has to be finished before the list is read and
    // the clock moves on.
    history::DailyCopies::instance().waitForCopies();
    const QList<history::EarlierCopy> copies = history::DailyCopies::list(f.path());
    QCOMPARE(copies.first().date, kFirstDay.date().addDays(day));
    // The list begins with the newest copy. It must match the file as the previous day left it,
    // which fails if the copy was made after the first change or replaced at the second.
    QCOMPARE(fileBytes(copies.first().path), beforeTheDay);
    beforeTheDay = fileBytes(f.path());
  }
  const QList<history::EarlierCopy> copies = history::DailyCopies::list(f.path());
  QCOMPARE(copies.size(), 7);
  QCOMPARE(copies.last().date, kFirstDay.date().addDays(1));
  QCOMPARE(WindowFixture::shownTexts(), QStringList());
}

void HistoryTest::aNoteComesBackFromAnEarlierCopy() {
  WindowFixture f;
  f.openThreeNotes();
  deleteSelected(f, 0);  // the day's copy holds all three
  history::DailyCopies::instance().waitForCopies();
  QAction* open = f.action("m_earliercopy");
  QCOMPARE(open->text(), QStringLiteral("Open &Earlier Copy\u2026"));
  QVERIFY(f.menu("m_file")->actions().indexOf(open) > f.menu("m_file")->actions().indexOf(f.action("m_exit")));
  open->trigger();
  f.settle();
  auto* copies = historyWindow<EarlierCopiesWindow>(f.window.get());
  QTRY_VERIFY(copies && copies->isVisible() && !copies->isBusy());
  auto* list = copies->findChild<QTreeWidget*>(QStringLiteral("copiesList"));
  QCOMPARE(list->topLevelItemCount(), 1);
  // The third column is the number of notes in the copy: 3, since it was made before the delete.
  QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("3"));
  EarlierCopyWindow* copy = copies->openSelected();
  QVERIFY(copy);
  QTRY_VERIFY(!copy->isBusy());
  // Choosing a note may start more work in the copy's window, hence the wait before the button is
  // pressed.
  copy->findChild<QListWidget*>(QStringLiteral("copyNotesList"))->setCurrentRow(0);
  QTRY_VERIFY(!copy->isBusy());
  QTest::mouseClick(copy->findChild<QPushButton*>(QStringLiteral("takeBackButton")), Qt::LeftButton);
  QTRY_VERIFY(!copy->isBusy());
  f.settle();
  // A note taken from a copy goes to the end of the file, unlike one restored from the kept notes,
  // which returns to its old place.
  QCOMPARE(titlesIn(f.path()), (QStringList{"[1] Second", "[1] Third", "[1] First"}));
  // The comparison starts at the third byte, so the first two may differ now that the note is
  // record 3 and no longer record 1; everything after them must be the same.
  QCOMPARE(recordBytes(fileBytes(f.path()), 3).mid(2), recordBytes(f.original, 1).mid(2));
  QTRY_COMPARE(f.list()->count(), 3);
}

void HistoryTest::aStateFolderThatKeepsNothingNeverStopsAChange_data() {
  QTest::addColumn<bool>("fullDisk");
  QTest::addColumn<QString>("why");
  QTest::newRow("the settings leave no room") << false << "less than 100 % of the disk would be left free";
  QTest::newRow("a full file system") << true << "less than 5 % of the disk would be left free";
}

void HistoryTest::aStateFolderThatKeepsNothingNeverStopsAChange() {
  QFETCH(bool, fullDisk);
  QFETCH(QString, why);
  WindowFixture f;
  // Declared after the fixture and so destroyed before it: the file system is unmounted before the
  // folder it sits in is cleaned up.
  Unmount unmount;
  if (fullDisk) {
    if (::geteuid() != 0)
      QSKIP("mounting a file system needs root");
    const QString state = f.dir.filePath(QStringLiteral("fullstate"));
    QVERIFY(QDir().mkpath(state));
    QProcess mount;
    mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=256k", "tmpfs", state});
    if (!mount.waitForFinished(30000) || mount.exitCode() != 0)
      QSKIP(qPrintable(QStringLiteral("a file system cannot be mounted here: ") +
                       QString::fromLocal8Bit(mount.readAllStandardError())));
    // Set once the mount has succeeded, so a skipped test leaves nothing to unmount.
    unmount.path = state;
    // Made while there is still room, because the filler below takes all the space.
    QVERIFY(QDir().mkpath(state + QStringLiteral("/jotterly")));
    QFile filler(state + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    // Writes blocks until one fails. The flush is needed because QFile buffers: a write can
    // succeed in memory when the disk has already refused the data.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
  } else {
    QSettings settings(f.dir.filePath(QStringLiteral("config/jotterly/jotterly.conf")), QSettings::IniFormat);
    // No file system in use is wholly free, so asking for 100 % leaves no room for any kept note
    // or copy. It is written before the window opens.
    settings.setValue(QStringLiteral("history/minimumFreePercent"), 100);
  }
  f.openThreeNotes();
  // From First, Second, Third: the first delete leaves Second and Third, the update changes
  // Second, and the last delete removes Third. All three must reach the file although nothing can
  // be kept.
  deleteSelected(f, 0);
  updateSelected(f, 0, QStringLiteral("changed all the same"));
  deleteSelected(f, 1);
  QCOMPARE(titlesIn(f.path()), QStringList{"[1] Second"});
  QCOMPARE(recordBytes(fileBytes(f.path()), 1).mid(12, 20), QByteArray("changed all the same"));
  QCOMPARE(WindowFixture::shownTexts(), QStringList());
  QVERIFY(history::DailyCopies::list(f.path()).isEmpty());
  // Said once each: what could not be kept, and the copy.
  const QString status = f.status();
  // Three changes failed to keep their note, yet the message appears once.
  QCOMPARE(status.count(QStringLiteral("Could not keep the deleted or replaced note")), 1);
  QCOMPARE(status.count(QStringLiteral("Could not make today's copy")), 1);
  // The reason appears twice, once in each of the two messages.
  QVERIFY2(status.count(why) == 2, qPrintable(status));
  // Undo has the note all the same.
  f.action("m_undo")->trigger();
  f.settle();
  // The last delete is taken back and Third returns. First stays gone, since Undo reaches back one
  // change.
  QCOMPARE(titlesIn(f.path()), (QStringList{"[1] Second", "[1] Third"}));
}

// The history's windows are of the file in use: another file, or the
// window's end, closes them.
void HistoryTest::theHistorysWindowsGoWithTheFile() {
  WindowFixture f;
  f.openThreeNotes();
  f.action("m_keptnotes")->trigger();
  f.action("m_earliercopy")->trigger();
  f.settle();
  // These pointers become null if a window is destroyed, so the checks below hold whether closing
  // a window hides it or deletes it.
  QPointer<KeptNotesWindow> kept = historyWindow<KeptNotesWindow>(f.window.get());
  QPointer<EarlierCopiesWindow> copies = historyWindow<EarlierCopiesWindow>(f.window.get());
  QVERIFY(kept && kept->isVisible() && copies && copies->isVisible());
  writeNotesFile(f.path(QStringLiteral("other.jtf")), threeNotes());
  // The file has to exist and the answer has to be queued before Open File runs, because the
  // dialog takes its answer at once.
  windowsystem::CommonDialog::queueAnswer(f.path(QStringLiteral("other.jtf")));
  f.action("m_openfile")->trigger();
  f.settle();
  QTRY_VERIFY(!kept || !kept->isVisible());
  QTRY_VERIFY(!copies || !copies->isVisible());

  f.action("m_keptnotes")->trigger();
  f.settle();
  kept = historyWindow<KeptNotesWindow>(f.window.get());
  QTRY_VERIFY(kept && kept->isVisible());
  // Opened again, the window must be about the new file and not the one it showed before.
  QCOMPARE(kept->notesFile(), f.path(QStringLiteral("other.jtf")));
  f.window->close();
  QTRY_VERIFY(!kept || !kept->isVisible());
}

QTEST_MAIN(HistoryTest)
#include "tst_history.moc"
