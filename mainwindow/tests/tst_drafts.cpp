// Typing is never gone for good: each way of dropping it keeps it as a draft,
// and Restore Unsaved Note brings exactly that text back.

#include "windowfixture.h"

#include "userfolders.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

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
  QApplication app(argc, argv);
  if (const QString child = qEnvironmentVariable("JOTTERLY_DRAFT_CHILD"); !child.isEmpty())
    return typeAndDie(child);
  DraftsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_drafts.moc"
