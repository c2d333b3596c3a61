// Conflict copies through the main window: a notebook never synced shows
// nothing new; a copy beside the file is told on the status bar, File >
// Merge Conflicting Copy… opens the merge window, and Merge writes what it
// settled while Cancel changes nothing; a file changed meanwhile refuses
// the merge.

#include "windowfixture.h"

#include "keptnotes.h"
#include "mergewindow.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using windowsystem::MessageBox;

namespace {

const QString kCopyName = QStringLiteral("notes.sync-conflict-20240309-140507-ABC2DE7.jtf");

QStringList textsIn(const QString& path) {
  QStringList texts;
  const auto listed = notesfile::listnotes(path);
  for (const notesfile::ListedNote& note : listed.value().notes)
    texts << notesfile::withoutTrailingSpaces(notesfile::readnote(path, note.position).value().content);
  return texts;
}

QList<Note> withChanges(QList<Note> notes, int changed, const QString& text, const QList<Note>& added = {}) {
  if (changed >= 0)
    notes[changed].content = text;
  for (const Note& note : added) {
    notes << note;
    notes.last().num = static_cast<qint16>(notes.size());
  }
  return notes;
}

const Note kFourth{4, QStringLiteral("07/08/23"), QStringLiteral("[1] Fourth"), QStringLiteral("four, typed there")};

}  // namespace

class MergeCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void aNotebookNeverSyncedShowsNothingNew();
  void aCopyFoundAtOpeningIsToldAndMerged();
  void aCopyThatArrivesIsMergedAgainstWhatThisMachineKept();
  void cancelLeavesEverythingAsItWas();
  void noMergeWhileANoteIsTyped();
  void aFileChangedWhileTheMergeWindowWasOpenRefusesTheMerge();

 private:
  // The notes file in a folder Syncthing keeps, of threeNotes() unless
  // notes are given, with the copy beside it where copy holds any.
  static QString syncedFile(WindowFixture& f) {
    QDir().mkpath(f.dir.filePath(QStringLiteral("sync/.stfolder")));
    return f.dir.filePath(QStringLiteral("sync/notes.jtf"));
  }
  static QString copyOf(const QString& notesFile) { return QFileInfo(notesFile).dir().filePath(kCopyName); }
  static MergeWindow* mergeWindow(WindowFixture& f) {
    MergeWindow* window = nullptr;
    // A window that never opens is the caller's failure: it checks for null.
    if (!QTest::qWaitFor(
            [&] { return (window = f.window->findChild<MergeWindow*>(QStringLiteral("mergewindow"))) != nullptr; }))
      return nullptr;
    settleWindows();
    return window;
  }
  template <typename T>
  static T* in(MergeWindow* window, const char* name) {
    return window->findChild<T*>(QLatin1String(name));
  }
};

void MergeCommandTest::aNotebookNeverSyncedShowsNothingNew() {
  WindowFixture f;
  f.openThreeNotes();
  QAction* merge = f.action("m_mergecopy");
  QVERIFY(merge);
  QVERIFY(!merge->isVisible());
  QStringList shown;
  for (QAction* item : f.menu("m_file")->actions())
    if (item->isVisible() && !item->isSeparator())
      shown << item->text();
  QCOMPARE(shown, (QStringList{"&New File", "&Open File", "&Recent Files", "Save File &As...", "&Close File", "E&xit",
                               "Open &Earlier Copy\u2026"}));
  QVERIFY2(!f.status().contains(QStringLiteral("conflict")), qPrintable(f.status()));
  QVERIFY(!QFileInfo::exists(f.dir.filePath(QStringLiteral("state/jotterly/merge"))));
}

// Never seen on this machine before, the file has no record of where the
// two parted: every note of either is kept once.
void MergeCommandTest::aCopyFoundAtOpeningIsToldAndMerged() {
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  writeNotesFile(copyOf(f.path()), withChanges(threeNotes(), 2, QStringLiteral("three, changed there"), {kFourth}));
  f.open(f.path());
  QVERIFY2(f.status().contains(QStringLiteral("A sync engine left a conflicting copy of this file beside it: File > "
                                              "Merge Conflicting Copy… merges it.")),
           qPrintable(f.status()));
  QAction* merge = f.action("m_mergecopy");
  QVERIFY(merge->isVisible() && merge->isEnabled());
  QCOMPARE(merge->text(), QStringLiteral("&Merge Conflicting Copy…"));
  QCOMPARE(f.menu("m_file")->actions().last(), merge);  // after the file commands

  merge->trigger();
  MergeWindow* window = mergeWindow(f);
  QVERIFY(window);
  QVERIFY(window->isModal() || window->windowModality() == Qt::WindowModal);
  QVERIFY(!window->plan().threeWay);
  QTest::mouseClick(in<QPushButton>(window, "cmd_merge"), Qt::LeftButton);
  settleWindows();
  QCOMPARE(f.shownTexts(), QStringList());
  QCOMPARE(textsIn(f.path()), (QStringList{"one", "two\r\nlines", "three", "three, changed there", "four, typed there"}));
  QVERIFY(!QFileInfo::exists(copyOf(f.path())));
  QCOMPARE(f.list()->count(), 5);
  QVERIFY(!f.action("m_mergecopy")->isVisible());
  QVERIFY2(!f.status().contains(QStringLiteral("conflict")), qPrintable(f.status()));
}

// In a synced folder the window keeps what the file was as it listed and
// changed it; a copy that arrives later is merged against that.
void MergeCommandTest::aCopyThatArrivesIsMergedAgainstWhatThisMachineKept() {
  WindowFixture f;
  const QString path = syncedFile(f);
  writeNotesFile(path, threeNotes());
  f.open(path);
  QVERIFY(!f.action("m_mergecopy")->isVisible());
  f.select(1);
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  f.typeInto(f.content(), QStringLiteral("two, changed here"));
  f.click("cmdchanges");
  QCOMPARE(f.shownTexts(), QStringList());

  // The other machine changed the same note and added one; the engine kept
  // its version beside this one.
  QTest::qWait(20);
  writeNotesFile(copyOf(path), withChanges(threeNotes(), 1, QStringLiteral("two, changed there"), {kFourth}));
  QTRY_VERIFY(f.get<QAction>("m_mergecopy")->isVisible());
  QVERIFY2(f.status().contains(QStringLiteral("conflicting copy")), qPrintable(f.status()));
  f.action("m_mergecopy")->trigger();
  MergeWindow* window = mergeWindow(f);
  QVERIFY(window);
  QVERIFY(window->plan().threeWay);
  QCOMPARE(window->plan().count(merge::Change::Kind::Conflict), 1);
  QCOMPARE(window->plan().count(merge::Change::Kind::AddedInCopy), 1);
  QCOMPARE(window->plan().changes.size(), std::size_t(2));
  // The conflict is on show first, both notes side by side.
  QTRY_COMPARE(in<QPlainTextEdit>(window, "txt_thiscontent")->toPlainText(), QStringLiteral("two, changed here"));
  QCOMPARE(in<QPlainTextEdit>(window, "txt_copycontent")->toPlainText(), QStringLiteral("two, changed there"));
  QTest::mouseClick(in<QRadioButton>(window, "opt_keepcopy"), Qt::LeftButton);
  QTest::mouseClick(in<QPushButton>(window, "cmd_merge"), Qt::LeftButton);
  settleWindows();

  QCOMPARE(f.shownTexts(), QStringList());
  QCOMPARE(textsIn(path), (QStringList{"one", "two, changed there", "three", "four, typed there"}));
  QVERIFY(!QFileInfo::exists(copyOf(path)));
  QCOMPARE(f.list()->count(), 4);
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  QVERIFY(!f.action("m_mergecopy")->isVisible());
  // This machine's version left the file, and is kept, newest first, beside
  // the note its own Update replaced.
  auto kept = history::KeptNotes(path).list();
  QVERIFY(kept.ok());
  QCOMPARE(kept.value().size(), 2);
  QCOMPARE(notesfile::withoutTrailingSpaces(kept.value().at(0).note().content), QStringLiteral("two, changed here"));
  QCOMPARE(notesfile::withoutTrailingSpaces(kept.value().at(1).note().content), QStringLiteral("two\r\nlines"));
}

void MergeCommandTest::cancelLeavesEverythingAsItWas() {
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  writeNotesFile(copyOf(f.path()), withChanges(threeNotes(), -1, {}, {kFourth}));
  const QByteArray notes = fileBytes(f.path());
  const QByteArray copy = fileBytes(copyOf(f.path()));
  f.open(f.path());
  f.action("m_mergecopy")->trigger();
  MergeWindow* window = mergeWindow(f);
  QVERIFY(window);
  QTest::mouseClick(in<QPushButton>(window, "cmd_cancel"), Qt::LeftButton);
  settleWindows();
  QVERIFY(!f.window->findChild<MergeWindow*>(QStringLiteral("mergewindow")) ||
          !f.window->findChild<MergeWindow*>(QStringLiteral("mergewindow"))->isVisible());
  QCOMPARE(fileBytes(f.path()), notes);
  QCOMPARE(fileBytes(copyOf(f.path())), copy);
  QVERIFY(f.action("m_mergecopy")->isVisible());
  QVERIFY(f.action("m_mergecopy")->isEnabled());
}

// The merge rewrites the whole file: a note being typed is saved or
// cancelled first.
void MergeCommandTest::noMergeWhileANoteIsTyped() {
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  writeNotesFile(copyOf(f.path()), withChanges(threeNotes(), -1, {}, {kFourth}));
  f.open(f.path());
  QVERIFY(f.action("m_mergecopy")->isEnabled());
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QVERIFY(f.action("m_mergecopy")->isVisible());
  QVERIFY(!f.action("m_mergecopy")->isEnabled());
  f.action("m_mergecopy")->trigger();
  QTest::qWait(100);
  QVERIFY(!f.window->findChild<MergeWindow*>(QStringLiteral("mergewindow")));
  f.click("cmdcancel");
  QVERIFY(f.action("m_mergecopy")->isEnabled());
}

void MergeCommandTest::aFileChangedWhileTheMergeWindowWasOpenRefusesTheMerge() {
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  writeNotesFile(copyOf(f.path()), withChanges(threeNotes(), -1, {}, {kFourth}));
  const QByteArray copy = fileBytes(copyOf(f.path()));
  f.open(f.path());
  f.action("m_mergecopy")->trigger();
  MergeWindow* window = mergeWindow(f);
  QVERIFY(window);
  QVERIFY(notesfile::appendpieces(f.path(), QStringLiteral("Elsewhere"), QStringLiteral("added elsewhere")).ok());
  const QByteArray changed = fileBytes(f.path());
  QTest::mouseClick(in<QPushButton>(window, "cmd_merge"), Qt::LeftButton);
  const QStringList shown = f.shownTexts();
  QCOMPARE(shown.size(), 1);
  QVERIFY2(shown[0].contains(QStringLiteral("changed since the merge was planned")), qPrintable(shown[0]));
  QCOMPARE(fileBytes(f.path()), changed);
  QCOMPARE(fileBytes(copyOf(f.path())), copy);
  QCOMPARE(f.list()->count(), 4);  // listed anew
  QVERIFY(f.action("m_mergecopy")->isEnabled());
}

QTEST_MAIN(MergeCommandTest)
#include "tst_mergecommand.moc"
