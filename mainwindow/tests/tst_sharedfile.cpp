// Two windows on one notes file, and other programs changing it: no window
// changes a note other than the one it shows, and each follows the file.

#include "windowfixture.h"

#include "sysio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

using windowsystem::MessageBox;

namespace {

// A second window on the fixture's file, opened through its open dialog.
std::unique_ptr<mainfrm> secondWindow(const QString& path) {
  windowsystem::CommonDialog::queueAnswer(path);
  auto window = std::make_unique<mainfrm>();
  window->show();
  settleWindows();
  return window;
}

}  // namespace

class SharedFileTest : public QObject {
  Q_OBJECT

 private slots:
  void aStaleUpdateIsRefusedAndKeepsTheTyping();
  void aStaleDeleteIsRefused();
  void aNoteChosenWhileAnotherProgramChangesTheFileShowsOnceItIsDone();
  void anOutsideChangeWhileBrowsingKeepsTheNoteOnShow();
  void anOutsideAddWhileEditingWaitsForTheModeToEnd();
  void aChangeThatHappenedIsReportedSo_data();
  void aChangeThatHappenedIsReportedSo();
};

// Window B deletes the first note while window A edits the second.
void SharedFileTest::aStaleUpdateIsRefusedAndKeepsTheTyping() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(1);
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  f.typeInto(f.content(), QStringLiteral("typed in A"));

  auto b = secondWindow(f.path());
  WindowFixture::shownTexts();
  b->findChild<windowsystem::ListBox*>(QStringLiteral("List1"))->setCurrentRow(0);
  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  b->remove();
  settleWindows();
  const QByteArray afterB = fileBytes(f.path());
  QCOMPARE(titlesIn(f.path()), (QStringList{"[1] Second", "[1] Third"}));
  WindowFixture::shownTexts();

  f.click("cmdchanges");
  const QStringList shown = WindowFixture::shownTexts();
  QCOMPARE(shown.size(), 1);
  QVERIFY2(shown[0].contains(QStringLiteral("changed by another program")), qPrintable(shown[0]));
  QCOMPARE(fileBytes(f.path()), afterB);
  QCOMPARE(f.mode(), QStringLiteral("editing"));
  QCOMPARE(f.content()->text(), QStringLiteral("typed in A"));
  QCOMPARE(f.list()->count(), 2);  // read again
}

// The window's thread never waits for another program's lock: the note
// chosen meanwhile is read on the disk queue once the change is done, the
// window's commands off until then.
void SharedFileTest::aNoteChosenWhileAnotherProgramChangesTheFileShowsOnceItIsDone() {
  WindowFixture f;
  f.openThreeNotes();
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Third"));
  const int other = ::open(QFile::encodeName(f.path()).constData(), O_RDONLY | O_CLOEXEC);
  QVERIFY(other >= 0);
  QCOMPARE(::flock(other, LOCK_EX), 0);  // as a change of another program holds it
  f.get<windowsystem::ListBox>("List1")->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  QCoreApplication::processEvents();
  QCOMPARE(f.get<windowsystem::TextBox>("txttitle")->text(), QStringLiteral("[1] Third"));
  QVERIFY(f.window->changeUnderWay());
  QVERIFY(!f.get<QAction>("m_editnote")->isEnabled());
  QVERIFY(!f.get<QAction>("m_deletenote")->isEnabled());
  QCOMPARE(::flock(other, LOCK_UN), 0);
  ::close(other);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] First"));
  QCOMPARE(f.content()->text(), QStringLiteral("one"));
  QVERIFY(f.action("m_editnote")->isEnabled());
  QCOMPARE(f.shownTexts(), QStringList());
}

void SharedFileTest::aStaleDeleteIsRefused() {
  WindowFixture f;
  f.openThreeNotes();
  auto b = secondWindow(f.path());
  b->findChild<windowsystem::ListBox*>(QStringLiteral("List1"))->setCurrentRow(0);
  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  b->remove();
  settleWindows();
  WindowFixture::shownTexts();
  const QByteArray afterB = fileBytes(f.path());

  // A still lists the three notes and asks to delete "Second", which now
  // lies where "Third" was listed.
  f.select(1);
  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  f.toolbarButton(QStringLiteral("Remove"))->trigger();
  const QStringList shown = WindowFixture::shownTexts();
  QCOMPARE(shown.size(), 2);
  QVERIFY2(shown[1].contains(QStringLiteral("changed by another program")), qPrintable(shown[1]));
  QCOMPARE(fileBytes(f.path()), afterB);
  QCOMPARE(f.list()->count(), 2);
}

void SharedFileTest::anOutsideChangeWhileBrowsingKeepsTheNoteOnShow() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(1);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Second"));
  // Another program deletes the first note: the file is replaced.
  QVERIFY(notesfile::deletenote(f.path(), 1).ok());
  QTRY_COMPARE(f.list()->count(), 2);
  QCOMPARE(f.list()->currentRow(), 0);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Second"));
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
}

void SharedFileTest::anOutsideAddWhileEditingWaitsForTheModeToEnd() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(0);
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  f.typeInto(f.content(), QStringLiteral("still typing"));
  QVERIFY(notesfile::appendpieces(f.path(), QStringLiteral("From elsewhere"), QStringLiteral("x")).ok());
  QTest::qWait(500);
  QCOMPARE(f.list()->count(), 3);  // nothing moves under the typing
  QCOMPARE(f.content()->text(), QStringLiteral("still typing"));
  QCOMPARE(f.list()->currentRow(), 0);

  // Cancel shows the last note listed then; the list follows the file, and
  // that note stays on show.
  f.click("cmdcancel");
  QTRY_COMPARE(f.list()->count(), 4);
  QCOMPARE(f.list()->currentRow(), 2);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Third"));
}

void SharedFileTest::aChangeThatHappenedIsReportedSo_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QStringList>("titles");
  QTest::newRow("update") << "Update" << QStringList{"[1] First", "[1] Changed", "[1] Third"};
  QTest::newRow("delete") << "Delete" << QStringList{"[1] First", "[1] Third"};
}

// The folder's flush fails once the change is made (the new file in place,
// or the journal of a change in place removed): the change has happened, so
// it is not reported as failed, and the list shows it.
void SharedFileTest::aChangeThatHappenedIsReportedSo() {
  QFETCH(QString, command);
  QFETCH(QStringList, titles);
  WindowFixture f;
  f.openThreeNotes();
  f.select(1);
  if (command == QLatin1String("Update")) {
    f.toolbarButton(QStringLiteral("Edit"))->trigger();
    f.typeInto(f.title(), QStringLiteral("[1] Changed"));
  }
  // After the rename of a rewrite, or the removal of the journal of a change
  // made in place.
  bool made = false;
  notesfile::sysio::setFaultHook([&made](notesfile::sysio::Call call) {
    made |= call == notesfile::sysio::Call::Rename || call == notesfile::sysio::Call::Unlink;
    return made && call == notesfile::sysio::Call::SyncDir ? EIO : 0;
  });
  if (command == QLatin1String("Update")) {
    f.click("cmdchanges");
  } else {
    MessageBox::queueAnswer(MessageBox::Answer::Yes);
    f.toolbarButton(QStringLiteral("Remove"))->trigger();
  }
  f.settle();
  notesfile::sysio::setFaultHook({});
  const QStringList shown = WindowFixture::shownTexts();
  QVERIFY(!shown.isEmpty());
  QVERIFY2(shown.last().startsWith(QStringLiteral("The note was ")) &&
               shown.last().contains(QStringLiteral("Input/output error")),
           qPrintable(shown.last()));
  QCOMPARE(titlesIn(f.path()), titles);
  QCOMPARE(f.list()->count(), titles.size());
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
}

QTEST_MAIN(SharedFileTest)
#include "tst_sharedfile.moc"
