// The window and `jotterly add` on one notes file at the same time: both
// notes are stored, the window shows the terminal's note, and the window's
// own changes land on the note it shows.

#include "windowfixture.h"

#include <QProcess>
#include <QProcessEnvironment>

using windowsystem::MessageBox;

namespace {

// `jotterly add path --title title`, the text on its standard input.
int addFromTheTerminal(const QString& path, const QString& title, const QByteArray& text) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(JOTTERLY_PROGRAM), {"add", path, "--title", title});
  process.write(text);
  process.closeWriteChannel();
  if (!process.waitForFinished(30000))
    return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace

class TerminalChangesTest : public QObject {
  Q_OBJECT

 private slots:
  void theWindowShowsANoteAddedFromTheTerminal();
  void aNoteSavedInTheWindowGoesAfterTheTerminals();
  void anUpdateInTheWindowChangesItsOwnNote();
  void aDeleteInTheWindowTakesItsOwnNote();
};

void TerminalChangesTest::theWindowShowsANoteAddedFromTheTerminal() {
  WindowFixture f;
  f.openThreeNotes();
  QCOMPARE(addFromTheTerminal(f.path(), QStringLiteral("From the terminal"), "typed elsewhere"), 0);
  QTRY_COMPARE(f.list()->count(), 4);
  QCOMPARE(f.list()->itemText(3).mid(10).trimmed(), QStringLiteral("[1] From the terminal"));
}

// The window types a note while the terminal adds one: both are stored,
// the window's after the terminal's, as each add goes after the last
// record under the file's lock.
void TerminalChangesTest::aNoteSavedInTheWindowGoesAfterTheTerminals() {
  WindowFixture f;
  f.openThreeNotes();
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.title(), QStringLiteral("Window"));
  f.typeInto(f.content(), QStringLiteral("typed in the window"));
  QCOMPARE(addFromTheTerminal(f.path(), QStringLiteral("Terminal"), "typed in the terminal"), 0);
  f.click("cmdsave");
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  QCOMPARE(titlesIn(f.path()), (QStringList{"[1] First", "[1] Second", "[1] Third", "[1] Terminal", "[1] Window"}));
  QCOMPARE(fileBytes(f.path()).left(3 * notesfile::layout::kRecordSize), f.original);
  QTRY_COMPARE(f.list()->count(), 5);
  QCOMPARE(notesfile::withoutTrailingSpaces(notesfile::readnote(f.path(), 4).value().content), QStringLiteral("typed in the terminal"));
}

// The note the window edits is untouched by the terminal's add: the
// window's check of it holds, and the update lands on it.
void TerminalChangesTest::anUpdateInTheWindowChangesItsOwnNote() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(1);
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  f.typeInto(f.content(), QStringLiteral("changed in the window"));
  QCOMPARE(addFromTheTerminal(f.path(), QStringLiteral("Terminal"), "added"), 0);
  f.click("cmdchanges");
  QVERIFY2(WindowFixture::shownTexts().isEmpty(), "the update was refused");
  QCOMPARE(titlesIn(f.path()), (QStringList{"[1] First", "[1] Second", "[1] Third", "[1] Terminal"}));
  QCOMPARE(notesfile::withoutTrailingSpaces(notesfile::readnote(f.path(), 2).value().content),
           QStringLiteral("changed in the window"));
  QCOMPARE(notesfile::withoutTrailingSpaces(notesfile::readnote(f.path(), 4).value().content), QStringLiteral("added"));
}

// The window shows its last note when the terminal adds another after it:
// Delete Note takes the note shown, not the new last one.
void TerminalChangesTest::aDeleteInTheWindowTakesItsOwnNote() {
  WindowFixture f;
  f.openThreeNotes();
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Third"));
  QCOMPARE(addFromTheTerminal(f.path(), QStringLiteral("Terminal"), "added"), 0);
  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  f.action("m_deletenote")->trigger();
  WindowFixture::shownTexts();
  QCOMPARE(titlesIn(f.path()), (QStringList{"[1] First", "[1] Second", "[1] Terminal"}));
}

QTEST_MAIN(TerminalChangesTest)
#include "tst_terminalchanges.moc"
