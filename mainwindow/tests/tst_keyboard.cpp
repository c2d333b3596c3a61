// Starting and finishing a note from the keyboard, as on any desktop, and the
// question before characters the notes file cannot hold are lost; the menus'
// access keys and the commands' shortcuts.

#include "windowfixture.h"

#include <QAccessible>
#include <QApplication>
#include <QMenuBar>
#include <QSignalSpy>

#include <set>

using windowsystem::MessageBox;

// The tests work through real key events wherever focus or shortcuts matter. Where just the
// outcome counts, they set the text or trigger the action directly.
class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  void typingReplacesThePlaceholders();
  void escapeCancelsAndKeepsTheTyping_data();
  void escapeCancelsAndKeepsTheTyping();
  void enterPressesTheFocusedButton();
  void theDeleteKeyAsksWithNoAsTheDefault();
  void charactersTheFileCannotHoldAreAskedFor_data();
  void charactersTheFileCannotHoldAreAskedFor();
  void everyMenuItemHasItsOwnAccessKey();
  void accessKeysRunTheItems_data();
  void accessKeysRunTheItems();
  void commandsHaveTheirShortcuts_data();
  void commandsHaveTheirShortcuts();
  void shortcutsLeaveTheReservedKeys();

 private:
  // Focus and shortcuts work in an active window, so tests that press keys call this first. A
  // failure returns from this helper alone: it is recorded, but the calling test goes on.
  static void activate(mainfrm* window) {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
  }
};

void KeyboardTest::typingReplacesThePlaceholders() {
  WindowFixture f;
  activate(f.openThreeNotes());
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  // New Note puts the focus in the title with its placeholder selected. That is why the typing
  // gives just "Shopping" and is not added to what was there.
  QCOMPARE(QApplication::focusWidget(), f.title());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Shopping"));
  QCOMPARE(f.title()->text(), QStringLiteral("Shopping"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // The focus and then the selection may arrive with later events, so both are waited for.
  QTRY_COMPARE(QApplication::focusWidget(), f.content());
  QTRY_COMPARE(f.content()->textCursor().selectedText(), QStringLiteral("Content Comes Here"));
  QTest::keyClicks(f.content(), QStringLiteral("milk"));
  QCOMPARE(f.content()->text(), QStringLiteral("milk"));
  // Only the first time: back in the text box, nothing is selected.
  f.title()->setFocus();
  f.content()->setFocus();
  // Something that must not happen cannot be polled for, so a late selection is given 20 ms to
  // show itself before the check.
  QTest::qWait(20);
  QVERIFY(!f.content()->textCursor().hasSelection());
}

// Adding and editing are both tried, because Escape has to leave either one the same way.
void KeyboardTest::escapeCancelsAndKeepsTheTyping_data() {
  QTest::addColumn<QString>("command");
  QTest::newRow("adding") << "New Note";
  QTest::newRow("editing") << "Edit";
}

void KeyboardTest::escapeCancelsAndKeepsTheTyping() {
  QFETCH(QString, command);
  WindowFixture f;
  activate(f.openThreeNotes());
  f.toolbarButton(command)->trigger();
  f.typeInto(f.content(), QStringLiteral("typed"));
  // Sent to the text box, where the user would be typing, so the box must not swallow the key.
  QTest::keyClick(f.content(), Qt::Key_Escape);
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  // Cancelling writes nothing, but the typing is put aside, and Restore Unsaved Note brings it
  // back below.
  QCOMPARE(fileBytes(f.path()), f.original);
  f.action("m_restorenote")->trigger();
  QCOMPARE(f.content()->text(), QStringLiteral("typed"));
}

void KeyboardTest::enterPressesTheFocusedButton() {
  WindowFixture f;
  activate(f.openThreeNotes());
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("saved by Enter"));
  f.button("cmdsave")->setFocus();
  // Qt buttons outside a dialog are normally pressed with Space, so Return working here is
  // something the window has to provide.
  QTest::keyClick(f.button("cmdsave"), Qt::Key_Return);
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  // Three notes and the new one make four, which shows that the press saved the note and did not
  // just leave adding.
  QCOMPARE(f.list()->count(), 4);
  QCOMPARE(f.content()->text(), QStringLiteral("saved by Enter"));
}

void KeyboardTest::theDeleteKeyAsksWithNoAsTheDefault() {
  WindowFixture f;
  activate(f.openThreeNotes());
  f.select(0);
  f.list()->setFocus();
  // No answer is queued, so the box gives its No and the file has to stay as it was.
  QTest::keyClick(f.list(), Qt::Key_Delete);  // answered No
  // Taking the shown boxes also empties the record of them.
  QList<MessageBox::Shown> shown = MessageBox::takeShown();
  QCOMPARE(shown.size(), 1);
  QCOMPARE(shown[0].text, QStringLiteral("Delete Note?"));
  QCOMPARE(shown[0].defaultAnswer, MessageBox::Answer::No);
  QCOMPARE(fileBytes(f.path()), f.original);

  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  QTest::keyClick(f.list(), Qt::Key_Delete);
  QCOMPARE(f.list()->count(), 2);
  // The first ten characters of a row come before the title and are skipped. The second note has
  // moved up to row 0.
  QCOMPARE(f.list()->itemText(0).mid(10).trimmed(), QStringLiteral("[1] Second"));
}

// A row with a null storedTitle expects nothing to be stored. The other rows give the title and
// text to be read back from the file, with one question mark for each lost character.
void KeyboardTest::charactersTheFileCannotHoldAreAskedFor_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("lost");  // as the question lists them; empty: no question
  QTest::addColumn<bool>("yes");
  QTest::addColumn<QString>("storedTitle");
  QTest::addColumn<QString>("storedText");
  // The question lists each lost character once, in order of appearance and separated by spaces. A
  // new note's title is stored with "[1] " in front, which the title box did not contain.
  QTest::newRow("Cyrillic title, yes") << "Save" << QStringLiteral("Привет") << "x"
                                       << QStringLiteral("П р и в е т") << true << "[1] ??????" << "x";
  QTest::newRow("snowman, no") << "Save" << "Weather" << QStringLiteral("cold ☃ day") << QStringLiteral("☃") << false
                               << QString() << QString();
  // The snowman appears twice in the text and once in the question, and gives two question marks.
  // The euro sign is in the file's code page and stays.
  QTest::newRow("update, yes") << "Update" << "[1] Second" << QStringLiteral("two ☃☃ €") << QStringLiteral("☃")
                               << true << "[1] Second" << "two ?? €";
  QTest::newRow("update, no") << "Update" << "[1] Second" << QStringLiteral("😀") << QStringLiteral("😀") << false
                              << QString() << QString();
  // A character beyond the basic plane is two code units in the box and one
  // "?" in the file.
  QTest::newRow("emoji, yes") << "Save" << QStringLiteral("Party \U0001F600") << QStringLiteral("cake \U0001F600\U0001F600 \U0001F389")
                              << QStringLiteral("\U0001F600 \U0001F389") << true << "[1] Party ?" << "cake ?? ?";
  // 12000 code units, 6000 characters: one note's worth, updated in place.
  QTest::newRow("6000 emoji, update") << "Update" << "[1] Second" << QStringLiteral("\U0001F600").repeated(6000)
                                      << QStringLiteral("\U0001F600") << true << "[1] Second"
                                      << QString(6000, QLatin1Char('?'));
  // Accented letters, the euro sign and the curly apostrophe can all be stored, so no question
  // comes up and the text returns unchanged.
  QTest::newRow("code page letters only") << "Save" << QStringLiteral("Café") << QStringLiteral("crème brûlée €5 ’")
                                          << QString() << true << QStringLiteral("[1] Café")
                                          << QStringLiteral("crème brûlée €5 ’");
}

void KeyboardTest::charactersTheFileCannotHoldAreAskedFor() {
  QFETCH(QString, command);
  QFETCH(QString, title);
  QFETCH(QString, text);
  QFETCH(QString, lost);
  QFETCH(bool, yes);
  QFETCH(QString, storedTitle);
  QFETCH(QString, storedText);
  WindowFixture f;
  f.openThreeNotes();
  if (command == QLatin1String("Save")) {
    // Saving starts from a new note and updating from the second one, because the two buttons
    // belong to different modes.
    f.toolbarButton(QStringLiteral("New Note"))->trigger();
  } else {
    f.select(1);
    f.toolbarButton(QStringLiteral("Edit"))->trigger();
  }
  f.title()->setText(title);
  f.content()->setText(text);
  // When nothing is queued the box is answered No, which is what the refusal rows rely on.
  if (yes)
    MessageBox::queueAnswer(MessageBox::Answer::Yes);
  f.click(command == QLatin1String("Save") ? "cmdsave" : "cmdchanges");

  const QList<MessageBox::Shown> shown = MessageBox::takeShown();
  if (lost.isEmpty()) {
    QCOMPARE(shown.size(), 0);
  } else {
    QCOMPARE(shown.size(), 1);
    // The list has to stand between the quoted question mark with its colon and the end of the
    // line, so one character too many or too few fails.
    QVERIFY2(shown[0].text.contains(QStringLiteral("\"?\": ") + lost + QLatin1Char('\n')), qPrintable(shown[0].text));
    QVERIFY(shown[0].text.endsWith(QStringLiteral("Save anyway?")));
    QCOMPARE(shown[0].buttons, MessageBox::Buttons::YesNo);
    QCOMPARE(shown[0].defaultAnswer, MessageBox::Answer::No);
  }
  // After a No the user is back where they were: the file is untouched, the mode is unchanged and
  // the text still holds the characters that could not be stored.
  if (storedTitle.isNull()) {
    QCOMPARE(fileBytes(f.path()), f.original);
    QCOMPARE(f.mode(), command == QLatin1String("Save") ? QStringLiteral("adding") : QStringLiteral("editing"));
    QCOMPARE(f.content()->text(), text);
    return;
  }
  // A new note is added after the three, as note 4; an update stays in its place as note 2.
  const int position = command == QLatin1String("Save") ? 4 : 2;
  const notesfile::noterec stored = notesfile::readnote(f.path(), position).value();
  // Stored fields are padded with spaces, which are removed before comparing.
  QCOMPARE(notesfile::withoutTrailingSpaces(stored.title), storedTitle);
  QCOMPARE(notesfile::withoutTrailingSpaces(stored.content), storedText);
}

namespace {

// A caption as the menu shows it: its access key's "&" is not shown, "&&"
// shows one "&".
QString shownCaption(const QString& caption) {
  QString shown;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    // Skips an ampersand and copies whatever follows it, so "E&xit" gives "Exit" and "A && B"
    // gives "A & B". An ampersand at the very end has nothing after it and is copied as it is.
    if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
      ++i;
    shown += caption[i];
  }
  return shown;
}

// Returns the letter after the first single ampersand, in lower case so that "N" and "n" count as
// the same key, or a null character if there is none. In "Save && E&xit" the pair is stepped over
// as one and the result is "x".
QChar accessKey(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      if (caption[i + 1] != QLatin1Char('&'))
        return caption[i + 1].toLower();
      ++i;
    }
  }
  return {};
}

}  // namespace

// Each menu and each item in it can be reached by a letter of its own, and
// the captions read as they always have, on the screen and to a screen
// reader alike.
void KeyboardTest::everyMenuItemHasItsOwnAccessKey() {
  WindowFixture f;
  f.openThreeNotes();
  // These captions must be present, without their access keys. Other items may be in the menus
  // too, and they are checked for a key of their own like the rest.
  const QList<std::pair<const char*, QStringList>> design = {
      {"m_file", {"New File", "Open File", "Recent Files", "Save File As...", "Close File", "Exit"}},
      {"m_edit", {"New Note", "Edit Note", "Delete Note", "Restore Unsaved Note"}},
      {"m_options", {"Note -> HTML", "Print Note", "Spelling"}},
      {"m_help", {"About Jotterly"}},
  };
  std::set<QChar> menuKeys;
  for (const auto& [name, captions] : design) {
    QMenu* menu = f.menu(name);
    QVERIFY(menu);
    const QChar menuKey = accessKey(menu->title());
    QVERIFY2(!menuKey.isNull(), qPrintable(menu->title()));
    // Inserting into the set reports false for a letter already there, which is how a shared key
    // is found. Menus are compared with each other here.
    QVERIFY2(menuKeys.insert(menuKey).second, qPrintable(menu->title()));

    QStringList shown;
    // A new set for each menu: the same letter may serve in two menus, as just one of them is open
    // at a time.
    std::set<QChar> keys;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(accessible);
    // Counts the items without the separators, so that each accessible child is compared with the
    // item it stands for.
    int child = 0;
    for (QAction* item : menu->actions()) {
      if (item->isSeparator())
        continue;
      const QChar key = accessKey(item->text());
      QVERIFY2(!key.isNull(), qPrintable(QStringLiteral("%1 has no access key").arg(item->text())));
      QVERIFY2(keys.insert(key).second, qPrintable(QStringLiteral("%1 shares its access key").arg(item->text())));
      shown << shownCaption(item->text());
      // What a screen reader says is the caption as shown.
      QAccessibleInterface* entry = accessible->child(child++);
      QVERIFY(entry);
      QCOMPARE(entry->text(QAccessible::Name), shownCaption(item->text()));
    }
    // Checked after the loop, when all the captions of the menu have been collected.
    for (const QString& caption : captions)
      QVERIFY2(shown.contains(caption), qPrintable(QStringLiteral("%1 is not in %2: %3").arg(caption, QLatin1String(name), shown.join(QLatin1String(", ")))));
  }
}

// The keys are held as plain numbers and turned back into Qt keys in the test. E stands for the
// Edit menu and also for Edit Note inside it, which works because the second press goes to the
// open menu.
void KeyboardTest::accessKeysRunTheItems_data() {
  QTest::addColumn<int>("menuKey");
  QTest::addColumn<int>("itemKey");
  QTest::addColumn<QString>("item");
  QTest::newRow("Alt+E, N: New Note") << int(Qt::Key_E) << int(Qt::Key_N) << "m_newnote";
  QTest::newRow("Alt+E, E: Edit Note") << int(Qt::Key_E) << int(Qt::Key_E) << "m_editnote";
  QTest::newRow("Alt+E, D: Delete Note") << int(Qt::Key_E) << int(Qt::Key_D) << "m_deletenote";
  QTest::newRow("Alt+F, C: Close File") << int(Qt::Key_F) << int(Qt::Key_C) << "m_closefile";
  QTest::newRow("Alt+O, P: Print Note") << int(Qt::Key_O) << int(Qt::Key_P) << "m_printnote";
  QTest::newRow("Alt+H, A: About Jotterly") << int(Qt::Key_H) << int(Qt::Key_A) << "m_aboutjt";
}

// Alt and the menu's letter open it; the item's letter runs the item.
void KeyboardTest::accessKeysRunTheItems() {
  QFETCH(int, menuKey);
  QFETCH(int, itemKey);
  QFETCH(QString, item);
  WindowFixture f;
  activate(f.openThreeNotes());
  // A note is selected first, so that the commands that work on a note have one.
  f.select(1);
  f.list()->setFocus();
  QAction* expected = f.action(item.toLatin1().constData());
  // The printer is not wanted here: only that its item ran.
  if (item == QLatin1String("m_printnote"))
    disconnect(expected, &QAction::triggered, nullptr, nullptr);
  // Made after the disconnect above, which removes every connection to the signal and would
  // silence the spy as well.
  QSignalSpy triggered(expected, &QAction::triggered);
  QTest::keyClick(f.window.get(), Qt::Key(menuKey), Qt::AltModifier);
  // The second key has to go to the open menu, so the test waits until there is one.
  QTRY_VERIFY(QApplication::activePopupWidget());
  // The letter is sent without Alt, as the menu already has the keyboard.
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key(itemKey));
  QTRY_COMPARE(triggered.count(), 1);
  if (item == QLatin1String("m_newnote"))
    QCOMPARE(f.mode(), QStringLiteral("adding"));
  if (item == QLatin1String("m_editnote"))
    QCOMPARE(f.mode(), QStringLiteral("editing"));
  // If no question was asked, value(0) gives an empty entry and the comparison fails without
  // reading past the end. With no answer queued the delete is refused.
  if (item == QLatin1String("m_deletenote"))
    QCOMPARE(MessageBox::takeShown().value(0).text, QStringLiteral("Delete Note?"));
  // The About window is a top-level window of its own and would stay open into the next row, where
  // it could hold the focus.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String("frmAbout"))
      window->close();
}

// The plain keys Ctrl+N and F1 belong to New File and About, which is why New Note has
// Ctrl+Shift+N and Edit Note has F2.
void KeyboardTest::commandsHaveTheirShortcuts_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QKeySequence>("keys");
  QTest::newRow("New Note") << "m_newnote" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
  QTest::newRow("Edit Note") << "m_editnote" << QKeySequence(Qt::Key_F2);
  QTest::newRow("Delete Note") << "m_deletenote" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete);
  QTest::newRow("Print Note") << "m_printnote" << QKeySequence(Qt::CTRL | Qt::Key_P);
  QTest::newRow("Note -> HTML") << "m_makehtml" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H);
  QTest::newRow("New File") << "m_newfile" << QKeySequence(Qt::CTRL | Qt::Key_N);
  QTest::newRow("Open File") << "m_openfile" << QKeySequence(Qt::CTRL | Qt::Key_O);
  QTest::newRow("Save File As") << "m_savefileas" << QKeySequence(Qt::CTRL | Qt::Key_S);
  QTest::newRow("Exit") << "m_exit" << QKeySequence(Qt::CTRL | Qt::Key_Q);
  QTest::newRow("About Jotterly") << "m_aboutjt" << QKeySequence(Qt::Key_F1);
}

// Pressed in the list or in the note's text box, the shortcut runs its
// command.
void KeyboardTest::commandsHaveTheirShortcuts() {
  QFETCH(QString, item);
  QFETCH(QKeySequence, keys);
  WindowFixture f;
  activate(f.openThreeNotes());
  f.select(1);
  QAction* action = f.action(item.toLatin1().constData());
  QCOMPARE(action->shortcut(), keys);
  // Only whether the command ran: nothing it would open or change.
  disconnect(action, &QAction::triggered, nullptr, nullptr);
  // Connected after the handlers were removed, so the spy is the one thing that hears the action.
  QSignalSpy triggered(action, &QAction::triggered);
  // A text box can claim a key before it becomes a shortcut, so working in the list does not prove
  // that it works in the text.
  for (QWidget* place : {static_cast<QWidget*>(f.list()), static_cast<QWidget*>(f.content())}) {
    place->setFocus();
    QTest::keySequence(place, keys);
    QCOMPARE(triggered.count(), 1);
    // Emptied so that the second place has to produce a trigger of its own.
    triggered.clear();
  }
}

// The keys the desktop's own conventions give (Ctrl+N, Ctrl+O, Ctrl+S,
// Ctrl+Q, F1, Ctrl+Z) belong only to their items, and Ctrl+F to no item.
void KeyboardTest::shortcutsLeaveTheReservedKeys() {
  WindowFixture f;
  f.openThreeNotes();
  const QList<std::pair<QKeySequence, QString>> owned = {
      {QKeySequence(Qt::CTRL | Qt::Key_N), "m_newfile"}, {QKeySequence(Qt::CTRL | Qt::Key_O), "m_openfile"},
      {QKeySequence(Qt::CTRL | Qt::Key_S), "m_savefileas"}, {QKeySequence(Qt::CTRL | Qt::Key_Q), "m_exit"},
      {QKeySequence(Qt::Key_F1), "m_aboutjt"},          {QKeySequence(Qt::CTRL | Qt::Key_Z), "m_undo"},
      {QKeySequence(Qt::CTRL | Qt::Key_F), QString()},
  };
  const QList<QAction*> actions = f.window->findChildren<QAction*>();
  // A search that found no actions would let the loop below pass without checking anything.
  QVERIFY(actions.size() > 10);
  for (QAction* action : actions) {
    // An action can have several shortcuts, and a reserved key would be taken just as much by its
    // second one.
    for (const QKeySequence& keys : action->shortcuts()) {
      // The check fails when a shortcut equals a reserved key and the action has another name.
      // Ctrl+N on m_newnote would fail, while its Ctrl+Shift+N is a different sequence and passes.
      for (const auto& [reserved, owner] : owned)
        QVERIFY2(keys != reserved || action->objectName() == owner,
                 qPrintable(QStringLiteral("%1 takes %2").arg(action->objectName(), reserved.toString())));
    }
  }
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
