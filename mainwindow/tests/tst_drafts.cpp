// Typing is never gone for good: each way of dropping it keeps it as a draft,
// and Restore Unsaved Note brings exactly that text back, in any window,
// and never a typing that was saved. A restored edit is checked against the
// note it began from, and typing that cannot be kept is said and asked
// about before it goes.

#include "windowfixture.h"

#include "draftfixture.h"
#include "sysio.h"
#include "typingsession.h"
#include "userfolders.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

using windowsystem::ChoiceDialog;
using windowsystem::MessageBox;

namespace {

// A note of 3370 characters with line breaks, as the box gives it back.
QString longTyping() {
  QString text;
  for (int line = 0; text.size() < 3370; ++line)
    text += QStringLiteral("Line %1 of what was typed, with some words in it.\r\n").arg(line);
  return text.left(3370);
}

// Types text into the note's box; Return makes each line break.
void typeNote(const WindowFixture& f, const QString& text) {
  const QStringList lines = text.split(QStringLiteral("\r\n"));
  f.typeInto(f.content(), lines.first());
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QTest::keyClick(f.content(), Qt::Key_Return);
    QTest::keyClicks(f.content(), lines[i]);
  }
}

// The folder of the notes file's drafts, and the drafts in it.
QString draftFolder(const WindowFixture& f) {
  return durable::notesFileStateFolder(QStringLiteral("drafts"), f.path()).value_or(QString());
}

QStringList draftFiles(const WindowFixture& f) {
  return QDir(draftFolder(f)).entryList({QStringLiteral("*.draft")}, QDir::Files);
}

TypingSession* sessionOf(const WindowFixture& f) { return f.get<TypingSession>("typingsession"); }

// Another window on the fixture's file, as a second window of the program.
std::unique_ptr<mainfrm> openAnother(const WindowFixture& f) {
  windowsystem::CommonDialog::queueAnswer(f.path());
  auto window = std::make_unique<mainfrm>();
  window->show();
  if (!QTest::qWaitForWindowExposed(window.get()))
    qWarning("the second window was not exposed");
  f.settle();
  return window;
}

// New Note in any window, and typing into its boxes.
void typeNewNote(const WindowFixture& f, mainfrm* window, const QString& title, const QString& text) {
  window->findChild<QAction*>(QStringLiteral("m_newnote"))->trigger();
  f.typeInto(window->findChild<windowsystem::TextBox*>(QStringLiteral("txttitle")), title);
  f.typeInto(window->findChild<windowsystem::MultiLineTextBox*>(QStringLiteral("txtcontent")), text);
}

// Closes a window, as its close button does, and waits for it to go.
bool closeWindow(const WindowFixture& f, mainfrm* window) {
  window->close();
  f.settle();
  return !window->isVisible();
}

QString contentAt(const QString& path, int position) {
  auto read = notesfile::readnote(path, position);
  return read ? notesfile::withoutTrailingSpaces(read.value().content) : QStringLiteral("unreadable");
}

}  // namespace

class DraftsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyWayOfDroppingTypingKeepsIt_data();
  void everyWayOfDroppingTypingKeepsIt();
  void editingIsRestoredOnTheSameNote();
  void anEditedNoteThatChangedIsRestoredAsANewNote();
  void aSaveRemovesTheDraftOfWhatItStored();
  void theDraftIsPrivateAndInTheStateFolder();
  void nothingTypedKeepsNothing();
  void typingSurvivesAKill();
  void twoWindowsTypingIntoOneFileBothKeepTheirTyping();
  void restoreOffersEveryKeptTypingNewestFirst();
  void aRestoredEditIsRefusedWhereAnotherWindowChangedTheNote_data();
  void aRestoredEditIsRefusedWhereAnotherWindowChangedTheNote();
  void aKillBetweenTheSavedNoteAndTheDraftsRemovalOffersNothing();
  void typingThatCannotBeKeptIsToldAndAskedAbout_data();
  void typingThatCannotBeKeptIsToldAndAskedAbout();
  void withNoHomeTheWindowSaysOnceThatNothingIsKept();
  void aDamagedDraftIsToldOnceAndMovedAside();
  void theSameFileByAnotherNameOffersItsDrafts_data();
  void theSameFileByAnotherNameOffersItsDrafts();
};

void DraftsTest::everyWayOfDroppingTypingKeepsIt_data() {
  QTest::addColumn<QString>("way");
  for (const char* way : {"Cancel", "New Note", "select another entry", "Close File", "Open File cancelled",
                          "Save File As", "close the window"})
    QTest::newRow(way) << QString::fromLatin1(way);
}

void DraftsTest::everyWayOfDroppingTypingKeepsIt() {
  QFETCH(QString, way);
  WindowFixture f;
  f.openThreeNotes();
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.title(), QStringLiteral("Kept title"));
  typeNote(f, longTyping());
  QCOMPARE(f.content()->text(), longTyping());

  if (way == QLatin1String("Cancel")) {
    f.click("cmdcancel");
  } else if (way == QLatin1String("New Note")) {
    f.toolbarButton(QStringLiteral("New Note"))->trigger();
  } else if (way == QLatin1String("select another entry")) {
    f.select(0);
  } else if (way == QLatin1String("Close File")) {
    f.action("m_closefile")->trigger();
  } else if (way == QLatin1String("Open File cancelled")) {
    windowsystem::CommonDialog::queueAnswer(std::nullopt);
    f.action("m_openfile")->trigger();
  } else if (way == QLatin1String("Save File As")) {
    windowsystem::CommonDialog::queueAnswer(f.path(QStringLiteral("copy.jtf")));
    f.action("m_savefileas")->trigger();
    QCOMPARE(WindowFixture::shownTexts(), QStringList{QStringLiteral("Copied")});
  } else {
    f.window->close();
  }
  QCOMPARE(fileBytes(f.path()), f.original);  // the notes file changes only by Save

  if (way == QLatin1String("Close File") || way == QLatin1String("close the window")) {
    f.window.reset();
    f.open(f.path());
    // The drafts left are read off the window's thread, a moment after.
    QTRY_VERIFY2(f.status().contains(QStringLiteral("An unsaved note from")), qPrintable(f.status()));
    QVERIFY(f.status().startsWith(QStringLiteral("Using ") + f.path().toLower()));
  }
  QTRY_VERIFY(f.action("m_restorenote")->isEnabled());
  f.action("m_restorenote")->trigger();
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QCOMPARE(f.title()->text(), QStringLiteral("Kept title"));
  QCOMPARE(f.content()->text(), longTyping());
  QVERIFY(MessageBox::takeShown().isEmpty());  // no question, no dialog
}

void DraftsTest::editingIsRestoredOnTheSameNote() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(1);
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  f.typeInto(f.content(), QStringLiteral("second, changed"));
  f.click("cmdcancel");
  QCOMPARE(f.list()->currentRow(), 2);

  f.action("m_restorenote")->trigger();
  QCOMPARE(f.mode(), QStringLiteral("editing"));
  QCOMPARE(f.list()->currentRow(), 1);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Second"));
  QCOMPARE(f.content()->text(), QStringLiteral("second, changed"));
  f.click("cmdchanges");
  QCOMPARE(notesfile::withoutTrailingSpaces(notesfile::readnote(f.path(), 2).value().content),
           QStringLiteral("second, changed"));
  QVERIFY(!f.action("m_restorenote")->isEnabled());
}

void DraftsTest::anEditedNoteThatChangedIsRestoredAsANewNote() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(1);
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  f.typeInto(f.content(), QStringLiteral("my version"));
  f.click("cmdcancel");
  QVERIFY(notesfile::replacenote(f.path(), 2, QStringLiteral("[1] Someone else's"), QStringLiteral("theirs")).ok());
  QTRY_COMPARE(f.list()->itemText(1).mid(10).trimmed(), QStringLiteral("[1] Someone else's"));

  f.action("m_restorenote")->trigger();
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QCOMPARE(f.content()->text(), QStringLiteral("my version"));
}

void DraftsTest::aSaveRemovesTheDraftOfWhatItStored() {
  WindowFixture f;
  f.openThreeNotes();
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("to be saved"));
  QTest::qWait(2300);  // kept while typing rests
  QTRY_COMPARE(draftFiles(f).size(), 1);
  f.click("cmdsave");
  QTRY_COMPARE(draftFiles(f), QStringList());
  QVERIFY(!f.action("m_restorenote")->isEnabled());

  // A restored draft that is saved is gone too.
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("dropped, then saved"));
  f.click("cmdcancel");
  f.action("m_restorenote")->trigger();
  f.click("cmdsave");
  QVERIFY(!f.action("m_restorenote")->isEnabled());
}

void DraftsTest::theDraftIsPrivateAndInTheStateFolder() {
  WindowFixture f;
  f.openThreeNotes();
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("private"));
  f.click("cmdcancel");
  QTRY_COMPARE(draftFiles(f).size(), 1);
  QVERIFY(draftFolder(f).startsWith(f.dir.filePath(QStringLiteral("state/jotterly/drafts/"))));
  const QString draft = draftFolder(f) + QLatin1Char('/') + draftFiles(f).first();
  struct ::stat info {};
  QCOMPARE(::stat(QFile::encodeName(draft).constData(), &info), 0);
  QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

void DraftsTest::nothingTypedKeepsNothing() {
  WindowFixture f;
  f.openThreeNotes();
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("the one to keep"));
  f.click("cmdcancel");
  // New Note and Cancel with nothing typed, and Edit and Cancel: the kept
  // typing stays the one to restore.
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.click("cmdcancel");
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  f.click("cmdcancel");
  f.action("m_restorenote")->trigger();
  QCOMPARE(f.content()->text(), QStringLiteral("the one to keep"));
}

// The child types, rests a little over two seconds and is killed; what it
// typed is there to restore.
void DraftsTest::typingSurvivesAKill() {
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("JOTTERLY_DRAFT_CHILD"), f.path());
  environment.insert(QStringLiteral("JOTTERLY_DRAFT_STATE"), f.dir.filePath(QStringLiteral("state")));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), {});
  QVERIFY(child.waitForStarted());
  QVERIFY(child.waitForFinished(20000));
  QCOMPARE(child.exitStatus(), QProcess::CrashExit);  // killed, not ended

  f.open(f.path());
  QTRY_VERIFY(f.action("m_restorenote")->isEnabled());
  f.action("m_restorenote")->trigger();
  QCOMPARE(f.content()->text(), longTyping());
}

// Each window keeps its own typing; both closed, the next window offers
// both, the newest first, and each is restored and saved.
void DraftsTest::twoWindowsTypingIntoOneFileBothKeepTheirTyping() {
  WindowFixture f;
  f.openThreeNotes();
  std::unique_ptr<mainfrm> second = openAnother(f);
  typeNewNote(f, f.window.get(), QStringLiteral("Typed in one"), QStringLiteral("the first window's typing"));
  typeNewNote(f, second.get(), QStringLiteral("Typed in two"), QStringLiteral("the second window's typing"));
  QVERIFY(closeWindow(f, second.get()));
  QTest::qWait(5);
  QVERIFY(closeWindow(f, f.window.get()));
  QVERIFY(MessageBox::takeShown().isEmpty());  // kept: nothing to ask
  second.reset();
  f.window.reset();
  QCOMPARE(fileBytes(f.path()), f.original);

  f.open(f.path());
  QTRY_VERIFY2(f.status().contains(QStringLiteral("2 unsaved notes were kept")), qPrintable(f.status()));
  ChoiceDialog::queueAnswer(1);
  f.action("m_restorenote")->trigger();
  const QList<ChoiceDialog::Shown> offered = ChoiceDialog::takeShown();
  QCOMPARE(offered.size(), 1);
  QCOMPARE(offered[0].title, QStringLiteral("Restore Unsaved Note"));
  QCOMPARE(offered[0].lines.size(), 2);
  QVERIFY2(offered[0].lines[0].contains(QStringLiteral("Typed in one: the first window's typing")),
           qPrintable(offered[0].lines[0]));
  QVERIFY2(offered[0].lines[1].contains(QStringLiteral("Typed in two: the second window's typing")),
           qPrintable(offered[0].lines[1]));
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QCOMPARE(f.title()->text(), QStringLiteral("Typed in two"));
  f.click("cmdsave");
  // The one left comes back at once.
  f.action("m_restorenote")->trigger();
  QVERIFY(ChoiceDialog::takeShown().isEmpty());
  QCOMPARE(f.content()->text(), QStringLiteral("the first window's typing"));
  f.click("cmdsave");
  QCOMPARE(titlesIn(f.path()), (QStringList{"[1] First", "[1] Second", "[1] Third", "[1] Typed in two",
                                            "[1] Typed in one"}));
  QVERIFY(!f.action("m_restorenote")->isEnabled());
}

// Typing, Cancel, typing, Cancel: both are offered, the newest first; a
// choice cancelled restores nothing, and a typing restored and dropped
// again is the newest.
void DraftsTest::restoreOffersEveryKeptTypingNewestFirst() {
  WindowFixture f;
  f.openThreeNotes();
  for (const QString& text : {QStringLiteral("typed first"), QStringLiteral("typed second")}) {
    f.toolbarButton(QStringLiteral("New Note"))->trigger();
    f.typeInto(f.content(), text);
    f.click("cmdcancel");
    QTest::qWait(5);
  }
  const auto offeredTexts = [&] {
    f.action("m_restorenote")->trigger();
    QStringList texts;
    for (const ChoiceDialog::Shown& shown : ChoiceDialog::takeShown())
      for (const QString& line : shown.lines)
        texts << line.section(QStringLiteral(": "), -1);
    return texts;
  };
  QCOMPARE(offeredTexts(), (QStringList{"typed second", "typed first"}));
  QCOMPARE(f.mode(), QStringLiteral("browsing"));  // the choice was cancelled
  QCOMPARE(f.list()->currentRow(), 2);

  ChoiceDialog::queueAnswer(1);
  QCOMPARE(offeredTexts(), (QStringList{"typed second", "typed first"}));
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QCOMPARE(f.content()->text(), QStringLiteral("typed first"));
  f.click("cmdcancel");
  QCOMPARE(offeredTexts(), (QStringList{"typed first", "typed second"}));
}

void DraftsTest::aRestoredEditIsRefusedWhereAnotherWindowChangedTheNote_data() {
  QTest::addColumn<bool>("refusedFirst");
  QTest::newRow("another window's update after Cancel") << false;
  QTest::newRow("an update refused as stale, then Cancel") << true;
}

// Another window changes the text of the note being edited (its number,
// date and title stay as listed). Restored, the edit goes back onto that
// note, and Update is refused as a stale update is, the typing kept.
void DraftsTest::aRestoredEditIsRefusedWhereAnotherWindowChangedTheNote() {
  QFETCH(bool, refusedFirst);
  WindowFixture f;
  f.openThreeNotes();
  std::unique_ptr<mainfrm> other = openAnother(f);
  const auto theirs = [&] {
    other->findChild<windowsystem::ListBox*>(QStringLiteral("List1"))->setCurrentRow(1, QItemSelectionModel::ClearAndSelect);
    f.settle();
    other->findChild<QAction*>(QStringLiteral("m_editnote"))->trigger();
    f.typeInto(other->findChild<windowsystem::MultiLineTextBox*>(QStringLiteral("txtcontent")), QStringLiteral("theirs"));
    QTest::mouseClick(other->findChild<QToolButton*>(QStringLiteral("cmdchanges")), Qt::LeftButton);
    f.settle();
    QCOMPARE(contentAt(f.path(), 2), QStringLiteral("theirs"));
  };
  const auto updateIsRefused = [&] {
    f.click("cmdchanges");
    const QStringList shown = f.shownTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains(QStringLiteral("changed by another program")), qPrintable(shown[0]));
    QCOMPARE(contentAt(f.path(), 2), QStringLiteral("theirs"));
    QCOMPARE(f.mode(), QStringLiteral("editing"));
    QCOMPARE(f.content()->text(), QStringLiteral("mine"));
  };

  f.select(1);
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  f.typeInto(f.content(), QStringLiteral("mine"));
  if (refusedFirst) {
    theirs();
    updateIsRefused();
    f.click("cmdcancel");
  } else {
    f.click("cmdcancel");
    theirs();
  }
  f.action("m_restorenote")->trigger();
  QCOMPARE(f.mode(), QStringLiteral("editing"));
  QCOMPARE(f.list()->currentRow(), 1);
  QCOMPARE(f.content()->text(), QStringLiteral("mine"));
  updateIsRefused();
  // Still the typing to restore, and still refused.
  f.click("cmdcancel");
  f.action("m_restorenote")->trigger();
  updateIsRefused();
}

// The child saves a typing that was kept and is killed right after the
// note is in the file, as the draft is being removed: the draft is left,
// but the next window neither offers it nor keeps it.
void DraftsTest::aKillBetweenTheSavedNoteAndTheDraftsRemovalOffersNothing() {
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("JOTTERLY_SAVE_CHILD"), f.path());
  environment.insert(QStringLiteral("JOTTERLY_DRAFT_STATE"), f.dir.filePath(QStringLiteral("state")));
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(), {});
  QVERIFY(child.waitForStarted());
  QVERIFY(child.waitForFinished(20000));
  QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(QString::number(child.exitCode()) + QString::fromLocal8Bit(child.readAllStandardError())));
  QCOMPARE(titlesIn(f.path()), (QStringList{"[1] First", "[1] Second", "[1] Third", "[1] Title comes Here"}));
  QCOMPARE(contentAt(f.path(), 4), QStringLiteral("saved, then killed"));
  QCOMPARE(draftFiles(f).size(), 1);  // killed before it went

  f.open(f.path());
  f.settle();
  QVERIFY2(!f.status().contains(QStringLiteral("unsaved note")), qPrintable(f.status()));
  QVERIFY(!f.action("m_restorenote")->isEnabled());
  QCOMPARE(draftFiles(f), QStringList());
}

void DraftsTest::typingThatCannotBeKeptIsToldAndAskedAbout_data() { fixture::addRefusalRows(); }

// The state folder refuses the draft: the status bar says so while typing.
// Closing the window, Close File and opening another file each ask, and
// Cancel keeps the window, the file and the typing; Discard lets it go.
void DraftsTest::typingThatCannotBeKeptIsToldAndAskedAbout() {
  QFETCH(fixture::Refusal::Kind, kind);
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  writeNotesFile(f.path(QStringLiteral("other.jtf")), threeNotes());
  std::optional<fixture::Refusal> refusal = fixture::Refusal::make(kind, f.dir.filePath(QStringLiteral("state")));
  if (!refusal)
    QSKIP("the state folder cannot be made to refuse writes here (it takes root)");
  const QString reason = durable::systemReason(refusal->expected());
  f.open(f.path());
  sessionOf(f)->setKeepAfter(std::chrono::milliseconds(10));
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("cannot be kept"));
  QTRY_VERIFY2(f.status().contains(QStringLiteral("Could not keep the unsaved note")), qPrintable(f.status()));
  QVERIFY2(f.status().contains(reason), qPrintable(f.status()));

  const auto askedOnce = [&] {
    f.settle();
    const QList<MessageBox::Shown> shown = MessageBox::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].buttons, MessageBox::Buttons::DiscardCancel);
    QCOMPARE(shown[0].defaultAnswer, MessageBox::Answer::Cancel);
    QVERIFY2(shown[0].text.contains(reason), qPrintable(shown[0].text));
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.label("lab_usefile"), f.path());
  };
  f.window->close();
  askedOnce();
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QCOMPARE(f.content()->text(), QStringLiteral("cannot be kept"));
  f.action("m_closefile")->trigger();
  askedOnce();
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QCOMPARE(f.content()->text(), QStringLiteral("cannot be kept"));
  // This file stays, as when the dialog is cancelled: the typing is
  // dropped, and restorable.
  windowsystem::CommonDialog::queueAnswer(f.path(QStringLiteral("other.jtf")));
  f.action("m_openfile")->trigger();
  askedOnce();
  f.action("m_restorenote")->trigger();
  QCOMPARE(f.content()->text(), QStringLiteral("cannot be kept"));

  MessageBox::queueAnswer(MessageBox::Answer::Discard);
  QVERIFY(closeWindow(f, f.window.get()));
  QCOMPARE(MessageBox::takeShown().size(), 1);
}

// No home: said once, as the file opens; typing that then cannot be kept
// is asked about before the window closes.
void DraftsTest::withNoHomeTheWindowSaysOnceThatNothingIsKept() {
  WindowFixture f;
  const QByteArray home = qgetenv("HOME");
  const auto homeBack = qScopeGuard([&] { qputenv("HOME", home); });
  qunsetenv("HOME");
  qunsetenv("XDG_STATE_HOME");
  const QString told = QStringLiteral("No unsaved notes or recent files are kept: there is no home folder.");
  f.openThreeNotes();
  QVERIFY2(f.status().contains(told), qPrintable(f.status()));
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("saved all the same"));
  f.click("cmdsave");
  QCOMPARE(contentAt(f.path(), 4), QStringLiteral("saved all the same"));
  QVERIFY2(!f.status().contains(told), qPrintable(f.status()));
  QVERIFY2(!f.status().contains(QStringLiteral("Could not keep")), qPrintable(f.status()));

  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("nowhere to keep it"));
  QVERIFY(!closeWindow(f, f.window.get()));
  const QList<MessageBox::Shown> asked = MessageBox::takeShown();
  QCOMPARE(asked.size(), 1);
  QVERIFY2(asked[0].text.contains(QStringLiteral("there is no home folder")), qPrintable(asked[0].text));
  MessageBox::queueAnswer(MessageBox::Answer::Discard);
  QVERIFY(closeWindow(f, f.window.get()));
}

void DraftsTest::aDamagedDraftIsToldOnceAndMovedAside() {
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  QVERIFY(QDir().mkpath(draftFolder(f)));
  const QString damaged = draftFolder(f) + QStringLiteral("/0123456789abcdef-fedcba9876543210.draft");
  const QByteArray bytes("not what a draft holds");
  {
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
  }
  f.open(f.path());
  const QString told = QStringLiteral("An unsaved note could not be read (it is not a draft) and was moved aside to %1.")
                           .arg(damaged + QStringLiteral(".damaged"));
  QTRY_VERIFY2(f.status().contains(told), qPrintable(f.status()));
  QVERIFY(!QFileInfo::exists(damaged));
  QCOMPARE(fileBytes(damaged + QStringLiteral(".damaged")), bytes);
  QVERIFY(!f.action("m_restorenote")->isEnabled());

  f.window.reset();
  f.open(f.path());
  QVERIFY2(!f.status().contains(QStringLiteral("could not be read")), qPrintable(f.status()));
  QCOMPARE(fileBytes(damaged + QStringLiteral(".damaged")), bytes);
}

void DraftsTest::theSameFileByAnotherNameOffersItsDrafts_data() {
  QTest::addColumn<bool>("typedThroughTheLink");
  QTest::newRow("typed through a link, opened by its name") << true;
  QTest::newRow("typed by its name, opened through a link") << false;
}

void DraftsTest::theSameFileByAnotherNameOffersItsDrafts() {
  QFETCH(bool, typedThroughTheLink);
  WindowFixture f;
  writeNotesFile(f.path(), threeNotes());
  const QString link = f.path(QStringLiteral("link.jtf"));
  QVERIFY(QFile::link(f.path(), link));
  f.open(typedThroughTheLink ? link : f.path());
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("typed under another name"));
  QVERIFY(closeWindow(f, f.window.get()));
  f.window.reset();

  f.open(typedThroughTheLink ? f.path() : link);
  QTRY_VERIFY(f.action("m_restorenote")->isEnabled());
  f.action("m_restorenote")->trigger();
  QCOMPARE(f.content()->text(), QStringLiteral("typed under another name"));
}

// The child of aKillBetweenTheSavedNoteAndTheDraftsRemovalOffersNothing:
// killed at the first removal of a file once the note is in the notes file
// and the change's journal is gone, which is the draft's.
static int saveAndDieAsTheDraftGoes(const QString& notesFile) {
  WindowFixture f;
  qputenv("XDG_STATE_HOME", qgetenv("JOTTERLY_DRAFT_STATE"));
  f.open(notesFile);
  sessionOf(f)->setKeepAfter(std::chrono::milliseconds(10));
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("saved, then killed"));
  const QString drafts = durable::notesFileStateFolder(QStringLiteral("drafts"), notesFile).value_or(QString());
  const auto kept = [&] {
    return sessionOf(f)->unkept() == 0 && QDir(drafts).entryList({QStringLiteral("*.draft")}, QDir::Files).size() == 1;
  };
  if (!QTest::qWaitFor(kept, 10000))
    return 2;
  const QFileInfo notes(notesFile);
  const QString journal = notes.absolutePath() + QStringLiteral("/.") + notes.fileName() + QStringLiteral(".journal");
  const qint64 stored = 4 * qint64(notesfile::layout::kRecordSize);
  durable::sysio::setFaultHook([notesFile, journal, stored](durable::sysio::Call call) {
    if (call == durable::sysio::Call::Unlink && QFileInfo(notesFile).size() == stored && !QFileInfo::exists(journal))
      ::kill(::getpid(), SIGKILL);
    return 0;
  });
  f.click("cmdsave");
  return 1;
}

// The child of typingSurvivesAKill.
static int typeAndDie(const QString& notesFile) {
  WindowFixture f;
  qputenv("XDG_STATE_HOME", qgetenv("JOTTERLY_DRAFT_STATE"));
  f.open(notesFile);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeNote(f, longTyping());
  QTest::qWait(2300);
  ::kill(::getpid(), SIGKILL);
  return 1;
}

int main(int argc, char* argv[]) {
  fixture::usePrivateMounts();
  QApplication app(argc, argv);
  if (const QString child = qEnvironmentVariable("JOTTERLY_DRAFT_CHILD"); !child.isEmpty())
    return typeAndDie(child);
  if (const QString child = qEnvironmentVariable("JOTTERLY_SAVE_CHILD"); !child.isEmpty())
    return saveAndDieAsTheDraftGoes(child);
  DraftsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_drafts.moc"
