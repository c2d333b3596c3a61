// Starting with a notes file or without one, showing notes, and the file
// commands New File / Open File, Save File As, Close File and Exit.

#include "windowfixture.h"

#include "sysio.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QListView>
#include <QTimer>

#include <atomic>
#include <cerrno>

using windowsystem::CommonDialog;
using windowsystem::MessageBox;

// Drives the main window through its menu actions, toolbar and dialogs, then checks its labels,
// list and messages, the dialogs it asked for and the bytes on disk. Each test builds its own
// WindowFixture and opens the window on a notes file, on a path that cannot be read, or on none. A
// dialog answer has to be queued before the action is triggered, because the handler asks for it
// while trigger() is still running. The fault hook and the Qt dialog switch are set globally, not
// on the fixture, so a test that changes one puts it back before checking results.
class FileCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void startWithAFileListsAndShowsTheLastNote();
  void startCancelledShowsTheWelcomePanel();
  void aNewNameGivesAnEmptyNotesFile();
  void entriesAreDateAndTitleUntrimmed();
  void selectingShowsThatRecord();
  void entriesKeepTheirRecordsInForeignFiles();
  // Qt Test pairs this with openDialogSettings by the _data suffix and runs that test once for
  // each row, so the two names must change together.
  void openDialogSettings_data();
  void openDialogSettings();
  void cancelledOpenKeepsTheFileInUse();
  void aFileThatCannotBeReadIsNotTaken();
  void closeFileEmptiesEverything();
  void saveFileAsCopies();
  void saveFileAsCancelledOrFailed();
  void saveFileAsOntoTheFileInUseKeepsIt();
  void toolbarDispatchesByCaption();
  void picturesComeRightAfterTheFirstPaint();
  void realQtDialogTakesATypedPath();
  void controlsHaveAccessibleNames();
  void exitClosesTheWindow();
};

void FileCommandsTest::startWithAFileListsAndShowsTheLastNote() {
  WindowFixture f;
  writeNotesFile(f.path(QStringLiteral("Notes.JTF")), threeNotes());
  mainfrm* window = f.open(f.path(QStringLiteral("Notes.JTF")));

  QCOMPARE(f.list()->count(), 3);
  // Rows count from 0, so row 2 is the last of three: opening a file selects its newest entry, not
  // its first.
  QCOMPARE(f.list()->currentRow(), 2);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Third"));
  QCOMPARE(f.content()->text(), QStringLiteral("three"));
  // The size is the length of the note text alone: "three" has 5 letters, and neither the date nor
  // the title is counted.
  QCOMPARE(f.label("lab_noteinfo"), QStringLiteral("Created on : 05/06/22.   Size : 5 Bytes"));
  // The status line shows the path in lower case. The mixed-case name Notes.JTF makes that
  // visible; an all-lower-case name would pass either way.
  QCOMPARE(f.status(), QStringLiteral("Using ") + f.path(QStringLiteral("Notes.JTF")).toLower());
  QCOMPARE(f.label("labdate"), notesfile::todaytext());
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  QVERIFY(f.get<QWidget>("mainframe")->isVisible());
  QVERIFY(f.get<QWidget>("Toolbar1")->isVisible());
  // The notes area covers the welcome panel.
  auto* panel = f.get<QWidget>("abtframe");
  // childAt gives the topmost visible child at a point in the central widget's coordinates, while
  // geometry() is in those of the panel's parent. The lookup therefore holds only as long as the
  // panel sits directly in the central widget.
  QWidget* onTop = window->centralWidget()->childAt(panel->geometry().center());
  QVERIFY(onTop && f.get<QWidget>("mainframe")->isAncestorOf(onTop));
  QVERIFY(f.get<QCheckBox>("fileselect_check")->isChecked());
  for (const char* item : {"m_savefileas", "m_closefile", "m_newnote", "m_makehtml"})
    QVERIFY2(f.action(item)->isEnabled(), item);
  QVERIFY(f.menu("m_edit")->isEnabled());
  QVERIFY(f.menu("m_options")->isEnabled());
}

void FileCommandsTest::startCancelledShowsTheWelcomePanel() {
  WindowFixture f;
  // An empty optional starts the window with no file chosen.
  f.open(std::nullopt);
  QVERIFY(f.get<QWidget>("abtframe")->isVisible());
  QVERIFY(!f.get<QWidget>("mainframe")->isVisible());
  QVERIFY(!f.get<QWidget>("Toolbar1")->isVisible());
  QCOMPARE(f.label("lab_usefile"), QStringLiteral("NULL"));
  QVERIFY(!f.menu("m_edit")->isEnabled());
  QVERIFY(!f.menu("m_options")->isEnabled());
  QVERIFY(!f.action("m_savefileas")->isEnabled());
  QVERIFY(!f.action("m_closefile")->isEnabled());
  for (const char* item : {"m_newfile", "m_openfile", "m_exit", "m_aboutjt"})
    QVERIFY2(f.action(item)->isEnabled(), item);
  QCOMPARE(f.status(), QStringLiteral("Using null"));
  // "NULL" is only the label text for no file. Were it ever used as a path, a file of that name
  // could turn up in the working directory, which is where this relative name is looked up.
  QVERIFY(!QFile::exists(QStringLiteral("NULL")));
  // The welcome panel names the program and its author.
  const QString panel = f.get<QWidget>("abtframe")->findChild<QLabel*>(QStringLiteral("welcomeAuthor"))->text();
  QCOMPARE(panel, QStringLiteral("Orvane"));

  // New File still works from here.
  writeNotesFile(f.path(), threeNotes());
  CommonDialog::queueAnswer(f.path());
  f.action("m_newfile")->trigger();
  // The name given to New File already exists, and its three notes are listed: the command opens
  // an existing file and does not empty it.
  QCOMPARE(f.list()->count(), 3);
  QVERIFY(f.get<QWidget>("mainframe")->isVisible());
}

void FileCommandsTest::aNewNameGivesAnEmptyNotesFile() {
  WindowFixture f;
  const QString fresh = f.path(QStringLiteral("brand new"));  // no extension is added
  f.open(fresh);
  QVERIFY(QFile::exists(fresh));
  // A new notes file has no header or first record; it is created with zero bytes, and an empty
  // file must open as an empty list.
  QCOMPARE(QFileInfo(fresh).size(), 0);
  QCOMPARE(f.list()->count(), 0);
  QCOMPARE(f.title()->text(), QString());
  QCOMPARE(f.content()->text(), QString());
  QCOMPARE(f.status(), QStringLiteral("Using ") + fresh.toLower());
}

void FileCommandsTest::entriesAreDateAndTitleUntrimmed() {
  WindowFixture f;
  writeNotesFile(f.path(), {{1, QStringLiteral("1/2/20"), QStringLiteral("[1] Short"), QStringLiteral("x")},
                            {2, QStringLiteral("2026-12-22"), QStringLiteral("[1] Runs on"), QStringLiteral("y")}});
  f.open(f.path());
  // An entry is a date column of 10 characters followed by a title column of 40. "1/2/20" has 6
  // characters and gets 4 blanks; "[1] Short" has 9 and gets 31.
  QCOMPARE(f.list()->itemText(0), QStringLiteral("1/2/20    [1] Short") + QString(31, QLatin1Char(' ')));
  // A 10-character date fills its column, so the title follows with no gap. "[1] Runs on" has 11
  // characters, which leaves 29 blanks to reach 40.
  QCOMPARE(f.list()->itemText(1), QStringLiteral("2026-12-22[1] Runs on") + QString(29, QLatin1Char(' ')));
  // Every title starts in the same column: the font is fixed-width.
  const QFontMetrics metrics(f.list()->font());
  // A narrow and a wide letter advance equally only in a fixed-width font; in a proportional one
  // the blank padding would not line the titles up.
  QCOMPARE(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
}

void FileCommandsTest::selectingShowsThatRecord() {
  WindowFixture f;
  const QString longTitle = QStringLiteral("[1] A stored title longer than thirty chars");
  writeNotesFile(f.path(), {{1, QStringLiteral("01/01/20"), longTitle, QStringLiteral("  indented, ends in blanks   ")},
                            {2, QStringLiteral("02/02/20"), QStringLiteral("[1] Two"), QStringLiteral("two")}});
  f.open(f.path());
  f.select(0);
  // The stored title has 43 characters and the title field of a record holds 40, so the last three
  // letters are lost and the text ends in "thirty ch".
  QCOMPARE(f.title()->text(), longTitle.left(40));  // shown whole, beyond the 30 one can type
  QCOMPARE(f.content()->text(), QStringLiteral("  indented, ends in blanks"));
  // Leading blanks count and trailing ones do not: the text was written with 29 characters, and
  // dropping the 3 blanks at its end leaves 26.
  QCOMPARE(f.label("lab_noteinfo"), QStringLiteral("Created on : 01/01/20.   Size : 26 Bytes"));
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
}

// Records without a note, and repeated numbers, must not shift which record
// an entry shows.
void FileCommandsTest::entriesKeepTheirRecordsInForeignFiles() {
  WindowFixture f;
  writeNotesFile(f.path(), {{1, QStringLiteral("d1"), QStringLiteral("one"), QStringLiteral("first")},
                            {0, {}, {}, {}},
                            {3, QStringLiteral("d3"), QStringLiteral("three"), QStringLiteral("third")},
                            {3, QStringLiteral("d4"), QStringLiteral("again three"), QStringLiteral("fourth")}});
  f.open(f.path());
  // The second record is blank and gets no entry, so rows 0, 1 and 2 stand for the first, third
  // and fourth records in the file.
  QCOMPARE(f.list()->count(), 3);
  QCOMPARE(f.title()->text(), QStringLiteral("again three"));
  // Row 1 must lead to the third record. Taking the row as a file position would hit the blank
  // record, and looking up the number 3 could not tell the last two records apart.
  f.select(1);
  QCOMPARE(f.title()->text(), QStringLiteral("three"));
  QCOMPARE(f.content()->text(), QStringLiteral("third"));
}

void FileCommandsTest::openDialogSettings_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("New File") << "m_newfile";
  QTest::newRow("Open File") << "m_openfile";
  QTest::newRow("toolbar Open File") << "toolbar";
}

void FileCommandsTest::openDialogSettings() {
  QFETCH(QString, command);
  WindowFixture f;
  f.openThreeNotes();
  // An empty answer cancels the dialog, so the test sees what was asked for without changing the
  // file in use.
  CommonDialog::queueAnswer(std::nullopt);
  if (command == QLatin1String("toolbar"))
    f.toolbarButton(QStringLiteral("Open File"))->trigger();
  else
    f.action(qPrintable(command))->trigger();
  const auto uses = CommonDialog::takeUses();
  // A failed QCOMPARE returns from the test, so the uses[0] lines below are not reached when no
  // dialog was recorded.
  QCOMPARE(uses.size(), 1);
  QCOMPARE(uses[0].form, CommonDialog::Form::Open);
  QCOMPARE(uses[0].filter, QStringLiteral("Jotterly Files(*.jtf)|*.jtf"));
  QCOMPARE(uses[0].flags, 4);
  QCOMPARE(uses[0].fileName, f.path());  // the name from the last use is offered again
}

void FileCommandsTest::cancelledOpenKeepsTheFileInUse() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(0);
  CommonDialog::queueAnswer(std::nullopt);
  f.action("m_openfile")->trigger();
  QCOMPARE(f.label("lab_usefile"), f.path());
  QCOMPARE(f.list()->count(), 3);
  // The first entry was selected before the dialog, yet the last one is selected now: even a
  // cancelled Open File lists the file in use again and goes to its end.
  QCOMPARE(f.list()->currentRow(), 2);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Third"));
  QVERIFY(f.shownTexts().isEmpty());
}

void FileCommandsTest::aFileThatCannotBeReadIsNotTaken() {
  WindowFixture f;
  // A folder exists as a path but cannot be read as a notes file, so opening fails without needing
  // a faked error.
  f.open(f.dir.path());  // a folder
  const QStringList shown = f.shownTexts();
  QCOMPARE(shown.size(), 1);
  QVERIFY2(shown[0].contains(f.dir.path()), qPrintable(shown[0]));
  QCOMPARE(f.label("lab_usefile"), QStringLiteral("NULL"));
  QVERIFY(f.get<QWidget>("abtframe")->isVisible());
}

void FileCommandsTest::closeFileEmptiesEverything() {
  WindowFixture f;
  f.openThreeNotes();
  // From Close File on no file is in use, so none is opened ("NULL" least
  // of all). The count is kept on the thread that opens files.
  std::atomic<int> readsOfNull{0};
  // Installed only after the fixture has opened its file, so those opens are not counted. The hook
  // counts each Open call whatever its path, and returning 0 lets the call go ahead.
  notesfile::sysio::setFaultHook([&](notesfile::sysio::Call call) {
    if (call == notesfile::sysio::Call::Open)
      ++readsOfNull;
    return 0;
  });
  f.action("m_closefile")->trigger();
  // Work still under way has to finish while the hook is in place, or a late open would go
  // uncounted.
  f.settle();
  // The hook holds a reference to the local counter, so it must be gone before this function
  // returns. A failing check returns at once, which is why no check stands between setting and
  // clearing it.
  notesfile::sysio::setFaultHook({});
  QCOMPARE(readsOfNull.load(), 0);
  QCOMPARE(f.list()->count(), 0);
  QCOMPARE(f.title()->text(), QString());
  QCOMPARE(f.content()->text(), QString());
  QCOMPARE(f.label("lab_usefile"), QStringLiteral("NULL"));
  QVERIFY(f.get<QCheckBox>("fileselect_check")->isChecked());
  QVERIFY(!f.menu("m_edit")->isEnabled());
  QVERIFY(!f.action("m_closefile")->isEnabled());
  QVERIFY(f.get<QWidget>("abtframe")->isVisible());
  QVERIFY(CommonDialog::takeUses().isEmpty());  // no dialog
  QVERIFY(f.shownTexts().isEmpty());
}

void FileCommandsTest::saveFileAsCopies() {
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  const QString copy = f.path(QStringLiteral("copy.jtf"));
  // The target starts with other contents, so the byte comparison below shows that an existing
  // file is replaced, not kept or added to.
  writeNotesFile(copy, {{1, QStringLiteral("x"), QStringLiteral("old"), QStringLiteral("replaced")}});
  f.open(f.path());
  f.select(0);
  CommonDialog::queueAnswer(copy);
  f.action("m_savefileas")->trigger();
  f.settle();
  const auto uses = CommonDialog::takeUses();
  QCOMPARE(uses.size(), 1);
  QCOMPARE(uses[0].form, CommonDialog::Form::Save);
  // Save File As offers no name, unlike Open File, which offers the last one used.
  QCOMPARE(uses[0].fileName, QString());
  QCOMPARE(uses[0].flags, 4);
  QCOMPARE(fileBytes(copy), fileBytes(f.path()));
  QCOMPARE(f.shownTexts(), QStringList{QStringLiteral("Copied")});
  // Saving a copy does not switch to it: the original stays the file in use, and its list is
  // refreshed with the last entry selected.
  QCOMPARE(f.label("lab_usefile"), f.path());
  QCOMPARE(f.list()->currentRow(), 2);
}

void FileCommandsTest::saveFileAsCancelledOrFailed() {
  WindowFixture f;
  f.openThreeNotes();
  CommonDialog::queueAnswer(std::nullopt);
  f.action("m_savefileas")->trigger();
  QVERIFY(f.shownTexts().isEmpty());

  // The folder "missing" is never created, so the copy fails at its target, and the message must
  // give both the path and the system's reason.
  const QString nowhere = f.path(QStringLiteral("missing/copy.jtf"));
  CommonDialog::queueAnswer(nowhere);
  f.action("m_savefileas")->trigger();
  const QStringList shown = f.shownTexts();
  QCOMPARE(shown.size(), 1);
  QVERIFY2(shown[0].contains(nowhere) && shown[0].contains(QStringLiteral("No such file")), qPrintable(shown[0]));

  // A copy that fails part way leaves the file already at the target as it was.
  const QString existing = f.path(QStringLiteral("existing.jtf"));
  writeNotesFile(existing, {{1, QStringLiteral("x"), QStringLiteral("keep"), QStringLiteral("me")}});
  const QByteArray before = fileBytes(existing);
  // Only Write calls fail, with the disk-full error; opening still succeeds, so the copy breaks
  // off after it has begun.
  notesfile::sysio::setFaultHook([](notesfile::sysio::Call call) {
    return call == notesfile::sysio::Call::Write ? ENOSPC : 0;
  });
  CommonDialog::queueAnswer(existing);
  f.action("m_savefileas")->trigger();
  f.settle();
  notesfile::sysio::setFaultHook({});
  QCOMPARE(fileBytes(existing), before);
  // The two files are the one in use and existing.jtf. Hidden files are counted as well, so a
  // temporary file left behind by the failed copy would make three.
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
  QVERIFY(f.shownTexts().first().contains(QStringLiteral("No space left on device")));
}

void FileCommandsTest::saveFileAsOntoTheFileInUseKeepsIt() {
  WindowFixture f;
  f.openThreeNotes();
  const QByteArray& before = f.original;
  // Source and target are the same file here. A copy that emptied its target before reading would
  // destroy the notes, so the bytes must come out unchanged.
  CommonDialog::queueAnswer(f.path());
  f.action("m_savefileas")->trigger();
  f.settle();
  QCOMPARE(fileBytes(f.path()), before);
  QCOMPARE(f.list()->count(), 3);
}

void FileCommandsTest::toolbarDispatchesByCaption() {
  WindowFixture f;
  f.openThreeNotes();
  auto* toolbar = f.get<QToolBar>("Toolbar1");
  QStringList captions;
  for (QAction* action : toolbar->actions())
    captions << (action->isSeparator() ? QStringLiteral("|") : action->text());
  QCOMPARE(captions, (QStringList{"Make HTML", "Print", "|", "Open File", "|", "New Note", "Edit", "Remove", "|",
                                  "About JT", "Exit", "|"}));
  QCOMPARE(f.toolbarButton(QStringLiteral("Remove"))->toolTip(), QStringLiteral("Delete an Existing entry"));

  // One button is pressed with a real mouse click to cover the way from widget to action; the
  // others are triggered directly.
  QTest::mouseClick(toolbar->widgetForAction(f.toolbarButton(QStringLiteral("New Note"))), Qt::LeftButton);
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  // Edit pressed while a note is being added switches straight to editing, and the check at the
  // end confirms that no message came up.
  QCOMPARE(f.mode(), QStringLiteral("editing"));

  // A button whose caption is none of the eight does nothing.
  QAction* stranger = toolbar->addAction(QStringLiteral("new note"));
  // This caption differs from "New Note" only in its capitals, so captions are matched exactly; a
  // loose match would turn the mode to "adding".
  stranger->trigger();
  QCOMPARE(f.mode(), QStringLiteral("editing"));
  QVERIFY(f.shownTexts().isEmpty());
}

// The window shows without waiting for its pictures, and has them all right
// after its first painting.
void FileCommandsTest::picturesComeRightAfterTheFirstPaint() {
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  // The window is built here and not through f.open(), because its icons have to be looked at
  // before it is shown.
  mainfrm window(f.path());
  auto* toolbar = window.findChild<QToolBar*>(QStringLiteral("Toolbar1"));
  const auto missing = [&] {
    QStringList names;
    if (window.windowIcon().isNull())
      names << QStringLiteral("window icon");
    for (QAction* action : toolbar->actions())
      if (!action->isSeparator() && action->icon().isNull())
        names << action->text();
    for (const char* name : {"cmdsave", "cmdcancel", "cmdchanges"})
      if (window.findChild<QToolButton*>(QLatin1String(name))->icon().isNull())
        names << QLatin1String(name);
    return names;
  };
  // Twelve is the window icon, the eight toolbar buttons and the three note buttons. No events are
  // processed between construction and this check, so pictures loaded later cannot have arrived
  // yet.
  QCOMPARE(missing().size(), 12);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // Keeps processing events until no picture is missing, or fails when the macro's time limit runs
  // out.
  QTRY_COMPARE(missing(), QStringList());
}

// Qt's own dialog, as a person uses it: type a name, press Enter.
void FileCommandsTest::realQtDialogTakesATypedPath() {
  WindowFixture f;
  f.openThreeNotes();
  CommonDialog::setUseQtDialog(true);
  const QString typed = f.path(QStringLiteral("typed.jtf"));
  QString shownFilter;
  auto* dialog = f.get<CommonDialog>("CommonDialog1");
  connect(dialog, &CommonDialog::aboutToShow, this, [&](QFileDialog* shown) {
    // trigger() below does not return until the dialog closes, so the typing has to be scheduled
    // from inside. A zero timer fires once the dialog's own event loop runs. The pointer is
    // captured by value because the outer lambda's parameter is gone by then.
    QTimer::singleShot(0, shown, [&, shown] {
      shownFilter = shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
      auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // The dialog opens in the folder of its last use, offering that name;
      // type a new one over it.
      // It selects that file once it has read the folder, which happens in
      // the background; wait for it, or the selection overwrites the typing.
      auto* files = shown->findChild<QAbstractItemView*>(QStringLiteral("listView"));
      QVERIFY(QTest::qWaitFor([files] { return files->selectionModel()->hasSelection(); }));
      // Typing replaces the selection only in the focused name box.
      QApplication::setActiveWindow(shown);
      name->setFocus();
      QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(name, QStringLiteral("typed.jtf"));
      // Return accepts the dialog, which ends its event loop and lets the trigger() call below
      // return.
      QTest::keyClick(name, Qt::Key_Return);
    });
  });
  f.action("m_openfile")->trigger();
  // Switched back before the checks, since a failing one would return and leave the tests after it
  // with the real dialog, waiting for input.
  CommonDialog::setUseQtDialog(false);
  // The dialog shows only the part of the filter before the "|"; the pattern after it is not part
  // of the label.
  QCOMPARE(shownFilter, QStringLiteral("Jotterly Files(*.jtf)"));
  QCOMPARE(f.label("lab_usefile"), typed);
  // No file named typed.jtf existed before, so Open File with a new name creates it, and its list
  // is empty.
  QVERIFY(QFile::exists(typed));
  QCOMPARE(f.list()->count(), 0);
}

void FileCommandsTest::controlsHaveAccessibleNames() {
  WindowFixture f;
  f.openThreeNotes();
  // The info label is expected to be announced by its own current text, so its entry is read from
  // the window; the others have fixed names.
  const QList<std::pair<const char*, QString>> expected = {
      {"txttitle", QStringLiteral("Title")},  {"txtcontent", QStringLiteral("Note text")},
      {"List1", QStringLiteral("Notes")},     {"cmdsave", QStringLiteral("Save")},
      {"cmdcancel", QStringLiteral("Cancel")}, {"cmdchanges", QStringLiteral("Update")},
      {"lab_noteinfo", f.label("lab_noteinfo")}};
  for (const auto& [name, accessible] : expected) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(f.get<QWidget>(name));
    // The interface can be null, so it is checked before use, and the message names the control
    // that failed.
    QVERIFY2(face, name);
    QCOMPARE(face->text(QAccessible::Name), accessible);
  }
  auto* toolbar = f.get<QToolBar>("Toolbar1");
  QWidget* print = toolbar->widgetForAction(f.toolbarButton(QStringLiteral("Print")));
  QCOMPARE(QAccessible::queryAccessibleInterface(print)->text(QAccessible::Name), QStringLiteral("Print"));
}

void FileCommandsTest::exitClosesTheWindow() {
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  const QByteArray& before = f.original;
  f.action("m_newnote")->trigger();  // typing is dropped without a question
  f.action("m_exit")->trigger();
  // Exit closes the window without destroying it, so the pointer can still be asked whether it is
  // visible.
  QVERIFY(!window->isVisible());
  QVERIFY(f.shownTexts().isEmpty());
  // The note begun above was never saved, so the file must hold the same bytes as before.
  QCOMPARE(fileBytes(f.path()), before);
}

// Supplies main() with a QApplication, which widgets need, and runs the private slots in the order
// they are declared. The .moc include after it is needed because the Q_OBJECT class is defined in
// a source file and not in a header.
QTEST_MAIN(FileCommandsTest)
#include "tst_filecommands.moc"
