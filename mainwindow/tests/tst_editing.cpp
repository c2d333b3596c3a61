// The editing modes: New Note and Save, Edit Note and Update, Cancel,
// Delete Note, and what happens to the notes file in each.

#include "windowfixture.h"

#include "sysio.h"

#include <cerrno>
#include <cstring>

using windowsystem::MessageBox;

namespace {

// Shared by the save and update tests, which expect this message when a text takes more than one
// record.
const QString kBigNote = QStringLiteral("This note is very big. It will be saved in pieces");

// Builds a text that repeats a to z. The period of 26 does not divide 10000, so a second piece
// starts at index 10000 with 10000 % 26 = 16, the letter q. Pieces stored in the wrong order, or
// cut one character off, therefore fail the comparison, which a text of one repeated letter would
// not show.
QString textOf(int length) {
  QString text;
  text.reserve(length);
  for (int i = 0; i < length; ++i)
    text.append(QChar(u'a' + i % 26));
  return text;
}

// Reads straight from disk, past the window, so a test sees what was stored and not what is
// displayed. Positions count from 1 while list rows count from 0. The record must exist, since
// value() is taken without a check.
notesfile::noterec record(const QString& path, int position) { return notesfile::readnote(path, position).value(); }

}  // namespace

// Each test builds its own WindowFixture, drives the window through its actions and buttons, then
// compares the notes file with the bytes kept in f.original. Message boxes are recorded for later
// checking, and answers have to be queued before the command that asks. Functions ending in _data
// supply the rows for the test of the same name, which Qt Test runs once per row.
class EditingTest : public QObject {
  Q_OBJECT

 private slots:
  void savingANewNote();
  void newNoteThenCancelWritesNothing();
  void saveOfAnEmptyTextStoresNothing();
  void bigNotesAreSavedInPieces_data();
  void bigNotesAreSavedInPieces();
  void updateChangesOnlyTheSelectedRecord();
  void updateOfABigTextAddsNotesInstead();
  void commandsWithoutASelection_data();
  void commandsWithoutASelection();
  void deleteAsksFirst_data();
  void deleteAsksFirst();
  void selectingWhileEditingLoadsThatNote();
  void editWhileAddingKeepsTheTyping();
  void changesLandOnTheSelectedRecordInForeignFiles();
  void aFailedSaveKeepsTheTyping();
  void aFailedUpdateOrDeleteChangesNothing();
  void aFullNotesFileTakesNoMore();
  void editThenUpdateKeepsEveryByte_data();
  void editThenUpdateKeepsEveryByte();
};

void EditingTest::savingANewNote() {
  WindowFixture f;
  f.openThreeNotes();
  // The first row is chosen so that the selection staying put on New Note and moving to row 3 on
  // Save are both visible.
  f.select(0);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QCOMPARE(f.title()->text(), QStringLiteral("Title comes Here"));
  QCOMPARE(f.content()->text(), QStringLiteral("Content Comes Here"));
  QCOMPARE(f.label("lab_noteinfo"), QString());
  QCOMPARE(f.list()->currentRow(), 0);  // the selection stays

  f.typeInto(f.title(), QStringLiteral("Groceries"));
  f.typeInto(f.content(), QStringLiteral("milk"));
  // The Return key has to end up as CR LF in the text, as the content check after the save shows.
  QTest::keyClick(f.content(), Qt::Key_Return);
  QTest::keyClicks(f.content(), QStringLiteral("bread"));
  f.click("cmdsave");

  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  QCOMPARE(f.list()->count(), 4);
  QCOMPARE(f.list()->currentRow(), 3);
  // Even a note that fits one record gets the piece prefix, so Groceries is stored as [1]
  // Groceries.
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Groceries"));
  QCOMPARE(f.content()->text(), QStringLiteral("milk\r\nbread"));
  // Three records were there, so the new one is at position 4 and carries number 4.
  const notesfile::noterec saved = record(f.path(), 4);
  QCOMPARE(saved.num, 4);
  QCOMPARE(notesfile::withoutTrailingSpaces(saved.created), notesfile::todaytext());
  QCOMPARE(QFileInfo(f.path()).size(), 4 * 10052);
  QVERIFY(f.shownTexts().isEmpty());
}

// Cancel drops the typed text and puts the last note back on show, with the file unchanged byte
// for byte.
void EditingTest::newNoteThenCancelWritesNothing() {
  WindowFixture f;
  f.openThreeNotes();
  const QByteArray& before = f.original;
  f.action("m_newnote")->trigger();
  f.typeInto(f.content(), QStringLiteral("dropped"));
  f.click("cmdcancel");
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  QCOMPARE(fileBytes(f.path()), before);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Third"));
}

// The text alone decides: the title still holds its placeholder, yet nothing is written. The
// window leaves adding mode all the same, without a record being added.
void EditingTest::saveOfAnEmptyTextStoresNothing() {
  WindowFixture f;
  f.openThreeNotes();
  const QByteArray& before = f.original;
  f.action("m_newnote")->trigger();
  f.typeInto(f.content(), QString());
  f.click("cmdsave");
  QCOMPARE(fileBytes(f.path()), before);
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
}

// A record holds 10000 characters of text, so the pieces are the length divided by 10000, rounded
// up: 10001 gives 2. The message is expected as soon as there is more than one piece.
void EditingTest::bigNotesAreSavedInPieces_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<int>("pieces");
  QTest::addColumn<bool>("warned");
  QTest::newRow("10000: one note") << 10000 << 1 << false;
  QTest::newRow("10001: two notes") << 10001 << 2 << true;
  QTest::newRow("50000: five notes") << 50000 << 5 << true;
}

void EditingTest::bigNotesAreSavedInPieces() {
  QFETCH(int, length);
  QFETCH(int, pieces);
  QFETCH(bool, warned);
  WindowFixture f;
  f.open(f.path());
  f.action("m_newnote")->trigger();
  f.title()->setText(QStringLiteral("Long"));
  f.content()->setText(textOf(length));
  f.click("cmdsave");

  const auto shown = MessageBox::takeShown();
  QCOMPARE(shown.size(), warned ? 1 : 0);
  if (warned) {
    QCOMPARE(shown[0].text, kBigNote);
    QCOMPARE(shown[0].title, QStringLiteral("Confirm Save as..."));
    QCOMPARE(shown[0].icon, MessageBox::Icon::Information);
  }
  QCOMPARE(f.list()->count(), pieces);
  QString stored;
  for (int k = 1; k <= pieces; ++k) {
    const notesfile::noterec piece = record(f.path(), k);
    // Pieces are numbered from 1 in file order, each repeating the typed title after its number.
    QCOMPARE(notesfile::withoutTrailingSpaces(piece.title), QStringLiteral("[%1] Long").arg(k));
    stored += piece.content;
  }
  // Content can come back with padding after the text, so the joined pieces are cut to the typed
  // length before comparing.
  QCOMPARE(stored.left(length), textOf(length));
  QCOMPARE(f.title()->text(), QStringLiteral("[%1] Long").arg(pieces));  // the last piece is on show
}

void EditingTest::updateChangesOnlyTheSelectedRecord() {
  WindowFixture f;
  f.openThreeNotes();
  const QByteArray& before = f.original;
  // Row 1 is the record at position 2, so there is a neighbour on each side to check for stray
  // writes.
  f.select(1);
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  QCOMPARE(f.mode(), QStringLiteral("editing"));
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Second"));
  f.typeInto(f.content(), QStringLiteral("changed"));
  f.click("cmdchanges");

  const QByteArray after = fileBytes(f.path());
  QCOMPARE(after.size(), before.size());
  QCOMPARE(recordBytes(after, 1), recordBytes(before, 1));
  QCOMPARE(recordBytes(after, 3), recordBytes(before, 3));
  const notesfile::noterec changed = record(f.path(), 2);
  QCOMPARE(changed.num, 2);
  // An update keeps the creation date of the record and does not put today's date in.
  QCOMPARE(notesfile::withoutTrailingSpaces(changed.created), QStringLiteral("03/04/21"));
  QCOMPARE(notesfile::withoutTrailingSpaces(changed.content), QStringLiteral("changed"));
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  QCOMPARE(f.list()->currentRow(), 2);  // the last note is on show again
  QVERIFY(f.shownTexts().isEmpty());
}

// A text too long for its record cannot be updated in place. It is added as new notes at the end,
// and the edited record stays as it was.
void EditingTest::updateOfABigTextAddsNotesInstead() {
  WindowFixture f;
  f.openThreeNotes();
  const QByteArray& before = f.original;
  f.select(0);
  f.action("m_editnote")->trigger();
  f.content()->setText(textOf(10001));
  f.click("cmdchanges");
  // The message comes up twice on this path, against once for a plain save.
  QCOMPARE(f.shownTexts(), (QStringList{kBigNote, kBigNote}));
  const QByteArray after = fileBytes(f.path());
  QCOMPARE(after.left(before.size()), before);  // the edited note kept its text
  // Three notes plus two pieces for 10001 characters.
  QCOMPARE(f.list()->count(), 5);
  // The title on show already had its prefix from the first save, and saving in pieces puts
  // another in front.
  QCOMPARE(notesfile::withoutTrailingSpaces(record(f.path(), 4).title), QStringLiteral("[1] [1] First"));
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
}

void EditingTest::commandsWithoutASelection_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("message");
  QTest::newRow("Edit Note") << "m_editnote" << "Please select an entry to edit.";
  QTest::newRow("Delete Note") << "m_deletenote" << "Please select an entry.";
}

// Starts in adding mode so that a refused command can be seen to leave the mode, the fields and
// the file alone. New Note keeps the selection, hence the explicit clearSelection.
void EditingTest::commandsWithoutASelection() {
  QFETCH(QString, command);
  QFETCH(QString, message);
  WindowFixture f;
  f.openThreeNotes();
  const QByteArray& before = f.original;
  f.action("m_newnote")->trigger();
  f.list()->clearSelection();
  f.action(qPrintable(command))->trigger();
  const auto shown = MessageBox::takeShown();
  QCOMPARE(shown.size(), 1);
  QCOMPARE(shown[0].text, message);
  QCOMPARE(shown[0].title, QStringLiteral("Jotterly"));
  QCOMPARE(shown[0].buttons, MessageBox::Buttons::Ok);
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QCOMPARE(f.title()->text(), QStringLiteral("Title comes Here"));
  QCOMPARE(fileBytes(f.path()), before);
}

void EditingTest::deleteAsksFirst_data() {
  QTest::addColumn<bool>("yes");
  QTest::newRow("Yes") << true;
  QTest::newRow("No") << false;
}

// Deletes while an edit is under way. Yes discards the typed title together with the record; No
// has to leave both the editing mode and the typing in place.
void EditingTest::deleteAsksFirst() {
  QFETCH(bool, yes);
  WindowFixture f;
  f.openThreeNotes();
  const QByteArray& before = f.original;
  f.select(1);
  f.action("m_editnote")->trigger();
  f.typeInto(f.title(), QStringLiteral("typed"));
  // Queued first, because the question is asked while the action runs.
  MessageBox::queueAnswer(yes ? MessageBox::Answer::Yes : MessageBox::Answer::No);
  f.toolbarButton(QStringLiteral("Remove"))->trigger();
  f.settle();
  const auto shown = MessageBox::takeShown();
  QCOMPARE(shown.size(), 1);
  QCOMPARE(shown[0].text, QStringLiteral("Delete Note?"));
  QCOMPARE(shown[0].title, QStringLiteral("Confirm Delete"));
  QCOMPARE(shown[0].buttons, MessageBox::Buttons::YesNo);
  if (yes) {
    const QByteArray after = fileBytes(f.path());
    QCOMPARE(after.size(), 2 * 10052);
    QCOMPARE(recordBytes(after, 1), recordBytes(before, 1));
    // The third record moves up into the gap, and its number follows its new position, 2.
    QCOMPARE(notesfile::withoutTrailingSpaces(record(f.path(), 2).title), QStringLiteral("[1] Third"));
    QCOMPARE(record(f.path(), 2).num, 2);
    QCOMPARE(f.list()->count(), 2);
    QCOMPARE(f.mode(), QStringLiteral("browsing"));
    QCOMPARE(f.title()->text(), QStringLiteral("[1] Third"));
  } else {
    QCOMPARE(fileBytes(f.path()), before);
    QCOMPARE(f.mode(), QStringLiteral("editing"));
    QCOMPARE(f.title()->text(), QStringLiteral("typed"));
  }
}

// Choosing another note during an edit keeps the mode but replaces the unsaved text. Update must
// then write to record 1, the one now selected, and leave record 3 with its old text.
void EditingTest::selectingWhileEditingLoadsThatNote() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(2);
  f.action("m_editnote")->trigger();
  f.typeInto(f.content(), QStringLiteral("lost"));
  f.select(0);
  QCOMPARE(f.mode(), QStringLiteral("editing"));
  QCOMPARE(f.content()->text(), QStringLiteral("one"));
  f.typeInto(f.content(), QStringLiteral("first, edited"));
  f.click("cmdchanges");
  QCOMPARE(notesfile::withoutTrailingSpaces(record(f.path(), 1).content), QStringLiteral("first, edited"));
  QCOMPARE(notesfile::withoutTrailingSpaces(record(f.path(), 3).content), QStringLiteral("three"));
}

// Switching from adding to editing does not load the selected note. What stands in the fields
// stays, and Update writes it over the record still selected, here the one at position 2.
void EditingTest::editWhileAddingKeepsTheTyping() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(1);
  f.action("m_newnote")->trigger();
  f.action("m_editnote")->trigger();
  QCOMPARE(f.mode(), QStringLiteral("editing"));
  QCOMPARE(f.title()->text(), QStringLiteral("Title comes Here"));
  f.click("cmdchanges");
  QCOMPARE(notesfile::withoutTrailingSpaces(record(f.path(), 2).title), QStringLiteral("Title comes Here"));
  QCOMPARE(notesfile::withoutTrailingSpaces(record(f.path(), 2).content), QStringLiteral("Content Comes Here"));
}

// In a file with an empty record and a repeated number, the note shown,
// changed and deleted is always the selected entry's own record, and new
// notes go after the last record.
void EditingTest::changesLandOnTheSelectedRecordInForeignFiles() {
  WindowFixture f;
  // The record with number 0 gets no list entry, so rows 0, 1 and 2 stand for positions 1, 3 and
  // 4. Neither the row nor the stored number can be used as the position.
  writeNotesFile(f.path(), {{1, QStringLiteral("d1"), QStringLiteral("one"), QStringLiteral("first")},
                            {0, {}, {}, {}},
                            {3, QStringLiteral("d3"), QStringLiteral("three"), QStringLiteral("third")},
                            {3, QStringLiteral("d4"), QStringLiteral("four"), QStringLiteral("fourth")}});
  f.open(f.path());

  f.select(1);  // "three", at position 3
  f.action("m_editnote")->trigger();
  f.typeInto(f.content(), QStringLiteral("third, edited"));
  f.click("cmdchanges");
  QCOMPARE(notesfile::withoutTrailingSpaces(record(f.path(), 3).content), QStringLiteral("third, edited"));
  QCOMPARE(notesfile::withoutTrailingSpaces(record(f.path(), 4).content), QStringLiteral("fourth"));
  QCOMPARE(record(f.path(), 2).num, 0);

  f.action("m_newnote")->trigger();
  f.click("cmdsave");
  QCOMPARE(QFileInfo(f.path()).size(), 5 * 10052);
  // The number comes from the position, 5, and not from the highest number in the file plus one,
  // which would be 4.
  QCOMPARE(record(f.path(), 5).num, 5);
  QCOMPARE(notesfile::withoutTrailingSpaces(record(f.path(), 4).content), QStringLiteral("fourth"));

  // Selected anew, as saving moves the selection to the new note.
  f.select(2);  // "four", at position 4
  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  f.action("m_deletenote")->trigger();
  QStringList titles;
  // Cuts off the first ten characters of each entry so that only the title is compared.
  for (int row = 0; row < f.list()->count(); ++row)
    titles << f.list()->itemText(row).mid(10).trimmed();
  QCOMPARE(titles, (QStringList{"one", "three", "[1] Title comes Here"}));
}

void EditingTest::aFailedSaveKeepsTheTyping() {
  WindowFixture f;
  f.openThreeNotes();
  const QByteArray& before = f.original;
  f.action("m_newnote")->trigger();
  f.typeInto(f.content(), QStringLiteral("precious"));
  // The hook returns an errno value to make a call fail, or 0 to let it through. Only writes fail
  // here.
  notesfile::sysio::setFaultHook([](notesfile::sysio::Call call) {
    return call == notesfile::sysio::Call::Write ? ENOSPC : 0;
  });
  f.click("cmdsave");
  // The hook stays in force until replaced, so it is cleared before the second save, which has to
  // succeed.
  notesfile::sysio::setFaultHook({});
  const QStringList shown = f.shownTexts();
  QCOMPARE(shown.size(), 1);
  QVERIFY2(shown[0].contains(f.path()) && shown[0].contains(QStringLiteral("No space left on device")),
           qPrintable(shown[0]));
  QCOMPARE(fileBytes(f.path()), before);
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QCOMPARE(f.content()->text(), QStringLiteral("precious"));
  f.click("cmdsave");  // and it can be tried again
  QCOMPARE(f.list()->count(), 4);
}

void EditingTest::aFailedUpdateOrDeleteChangesNothing() {
  WindowFixture f;
  f.openThreeNotes();
  const QByteArray& before = f.original;
  f.select(0);
  f.action("m_editnote")->trigger();
  f.typeInto(f.content(), QStringLiteral("edited"));
  // Every write fails: an update's journal, a delete's replacement file.
  notesfile::sysio::setFaultHook([](notesfile::sysio::Call call) {
    return call == notesfile::sysio::Call::Write ? EACCES : 0;
  });
  f.click("cmdchanges");
  // A failed update stays in editing mode with the typing intact.
  QCOMPARE(f.mode(), QStringLiteral("editing"));
  QCOMPARE(f.content()->text(), QStringLiteral("edited"));
  MessageBox::queueAnswer(MessageBox::Answer::Yes);  // for the error
  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  f.action("m_deletenote")->trigger();
  f.settle();
  notesfile::sysio::setFaultHook({});
  const QStringList shown = f.shownTexts();
  // In order: the error from the update, the delete question, and the error from the delete.
  QCOMPARE(shown.size(), 3);
  QVERIFY(shown[0].contains(QStringLiteral("Permission denied")));
  QCOMPARE(shown[1], QStringLiteral("Delete Note?"));
  QVERIFY(shown[2].startsWith(QStringLiteral("Could not delete the note from ") + f.path()));
  QCOMPARE(fileBytes(f.path()), before);
  // Hidden files are counted too, so a leftover journal or replacement file would raise this above
  // one.
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  QCOMPARE(f.list()->count(), 3);
}

// The limit counts records, not notes: the file has no notes to list, yet a 32768th record is
// refused and the size stays the same. The placeholder text is enough for Save to try.
void EditingTest::aFullNotesFileTakesNoMore() {
  WindowFixture f;
  {
    // 32767 records without notes: sparse, so it costs no disk.
    QFile full(f.path());
    QVERIFY(full.open(QIODevice::WriteOnly));
    QVERIFY(full.resize(32767LL * 10052));
  }
  const qint64 before = QFileInfo(f.path()).size();
  f.open(f.path());
  f.action("m_newnote")->trigger();
  f.click("cmdsave");
  const QStringList shown = f.shownTexts();
  QCOMPARE(shown.size(), 1);
  QVERIFY2(shown[0].contains(QStringLiteral("32767")), qPrintable(shown[0]));
  QCOMPARE(QFileInfo(f.path()).size(), before);
}

void EditingTest::editThenUpdateKeepsEveryByte_data() {
  QTest::addColumn<QByteArray>("bytes");  // put into the title and the text
  // Every byte value, in runs that fit the title; a line break is CR LF.
  QByteArray run;
  for (int value = 0; value < 256; ++value) {
    // CR and LF are left out of the runs and tested as a pair in their own row.
    if (value != '\r' && value != '\n')
      run += char(value);
    // A run has 38 bytes, 39 with the bar. The first covers 0 to 39 without 10 and 13, so its row
    // is named 0x27. The test for 255 flushes the last, shorter run. The bar keeps a run's final
    // byte apart from the padding.
    if (run.size() == 38 || value == 255) {
      QTest::addRow("bytes up to 0x%02X", value) << (run + "|");
      run.clear();
    }
  }
  QTest::newRow("line break") << QByteArray("one\r\ntwo");
  // Byte 0xA0 is a no-break space in Latin-1. The one at the end must not be trimmed as if it were
  // padding.
  QTest::newRow("no-break spaces") << QByteArray("\xA0\xA0x\xA0");
}

// Edit, then Update with no typing: the record keeps its bytes exactly.
void EditingTest::editThenUpdateKeepsEveryByte() {
  QFETCH(QByteArray, bytes);
  WindowFixture f;
  // Built by hand so that the raw bytes reach the file without passing through the program's own
  // text conversion. Spaces go in first as padding, then the fields are laid over them. This local
  // hides the helper of the same name.
  QByteArray record(notesfile::layout::kRecordSize, ' ');
  notesfile::setRecordNum(record.data(), 1);
  std::memcpy(record.data() + notesfile::layout::kCreatedOffset, "22/12/26", 8);
  std::memcpy(record.data() + notesfile::layout::kContentOffset, bytes.constData(), bytes.size());
  std::memcpy(record.data() + notesfile::layout::kTitleOffset, bytes.constData(), bytes.size());
  QFile file(f.path());
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(record), record.size());
  // Closing flushes the record to disk before the window reads it.
  file.close();
  f.open(f.path());

  // No row is selected here: the test relies on opening the file to select its only note.
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  f.click("cmdchanges");
  QCOMPARE(f.shownTexts(), QStringList());
  QCOMPARE(fileBytes(f.path()), record);
}

// Supplies main and runs the private slots. The class is declared in a source file, so the moc
// output has to be included after it.
QTEST_MAIN(EditingTest)
#include "tst_editing.moc"
