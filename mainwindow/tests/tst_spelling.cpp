// Spell checking through the real window, with the English, German and
// French dictionaries of the system (hunspell-en-us, -de-de, -fr).

#include "windowfixture.h"

#include "speller.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>

// Drives a real window with synthetic keys and context menus, then reads the underlines back out
// of the title and text boxes. The speller is shared by the whole process and loads and checks in
// the background, so the helpers compare its count of starts with an earlier value, and results
// are polled with QTRY macros. A test sets the dictionary folder, settings or personal word file
// first, then opens the window, since a later change would miss the load. Restarts are played by
// destroying the window and opening another over the same fixture folder, where the settings and
// added words remain.
class SpellingTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void aMisspeltWordIsUnderlinedOnceTheCursorLeavesIt();
  void theUnderlineIsTheRedWaveUnderTheWord();
  void aShownNoteIsChecked();
  void aWordIsRightInAnyChosenLanguage();
  void aSuggestionReplacesTheWordAsOneUndoStep_data();
  void aSuggestionReplacesTheWordAsOneUndoStep();
  void aSuggestionLongerThanTheBoxAllowsCannotBeChosen();
  void addToDictionarySurvivesARestart();
  void ignoreAllLastsTheSession();
  void checkSpellingOffLeavesNoUnderlinesAndIsKept();
  void withNoDictionariesTheMenuSaysSoAndTypingWorks();
  void aPersonalDictionaryWithBadBytes();
  void aDictionaryThatFailsToLoadIsNamedOnce();
  void aLongNoteTypedAtTheEndAtKeyboardSpeed();
};

namespace {

// One instance serves every window of the process, so its count of starts runs on from test to
// test; only a rise above an earlier reading says anything about the window just opened.
spelling::Speller& speller() { return spelling::Speller::instance(); }

// The words of the text box drawn with the spell-check underline.
QStringList underlined(windowsystem::MultiLineTextBox* box) {
  // The marks are taken from each block's layout, not from the characters' own formats, so they
  // are no part of the document's content. A range counts from the start of its block, which is
  // why the word is cut out of the block's text. A word marked twice in the text is listed twice.
  QStringList words;
  for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next())
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
      if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
        words << block.text().mid(range.start, range.length);
  return words;
}

// The same for the title, whose ranges come from marks() and count in the text that QLineEdit
// itself holds.
QStringList underlined(windowsystem::TextBox* box) {
  QStringList words;
  for (const QTextLayout::FormatRange& range : box->marks())
    if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
      words << box->QLineEdit::text().mid(range.start, range.length);
  return words;
}

QString settingsFile(const WindowFixture& f) { return f.dir.filePath(QStringLiteral("config/jotterly/jotterly.conf")); }
QString wordsFile(const WindowFixture& f) { return f.dir.filePath(QStringLiteral("config/jotterly/words.dic")); }

// Stores a choice as if an earlier run had kept it. Call it before the window opens. The QSettings
// object is destroyed on return, which writes the values out, so the file is complete by the time
// a window reads it.
void chooseLanguages(const WindowFixture& f, bool check, const QStringList& languages) {
  QDir().mkpath(QFileInfo(settingsFile(f)).absolutePath());
  QSettings settings(settingsFile(f), QSettings::IniFormat);
  settings.setValue(QStringLiteral("spelling/check"), check);
  settings.setValue(QStringLiteral("spelling/languages"), languages);
}

// Opens the window on three notes and waits for its dictionaries.
mainfrm* openWithSpelling(WindowFixture& f) {
  // Read before the window opens. The speller may still be settled from the window of an earlier
  // test, so settled() alone could be true before this window's load has begun; a higher count
  // proves that a new load started. Running out of time only warns, and the test's own comparisons
  // then fail.
  const int before = speller().starts();
  mainfrm* window = f.openThreeNotes();
  if (!QTest::qWaitFor([&] { return speller().starts() > before && speller().settled(); }))
    qWarning("the dictionaries were not loaded");
  return window;
}

// Plays a restart. The old window goes first, so that nothing of it is left when the count is
// read, while the fixture stays and with it the folder holding the settings and the added words.
void reopen(WindowFixture& f) {
  f.window.reset();
  const int before = speller().starts();
  f.open(f.path());
  if (!QTest::qWaitFor([&] { return speller().starts() > before && speller().settled(); }))
    qWarning("the dictionaries were not loaded");
}

// Looks for no new start, unlike openWithSpelling, so it can return at once when a reload has not
// begun yet. Checks that follow it still have to poll.
void waitForSettled() {
  if (!QTest::qWaitFor([] { return speller().settled(); }))
    qWarning("the dictionaries were not loaded");
}

// Returns the menu still open, or null when no menu came up; the caller closes it. The point lies
// two pixels right of the cursor's place, inside the character that follows position. The event
// goes to the viewport, as a real right click does in a scroll area, and its coordinates are the
// viewport's.
QMenu* openContextMenu(windowsystem::MultiLineTextBox* box, int position) {
  QTextCursor cursor(box->document());
  cursor.setPosition(position);
  const QPoint at = box->cursorRect(cursor).center() + QPoint(2, 0);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, box->viewport()->mapToGlobal(at));
  QApplication::sendEvent(box->viewport(), &event);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QMenu* openContextMenu(windowsystem::TextBox* box, int position) {
  box->setCursorPosition(position);
  // The Menu key asks about the word at the cursor.
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(box, &event);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Chosen by overload when the caller holds only a QWidget pointer, as the tests do that run on
// both boxes. The widget has to be one of the two box types.
QMenu* openContextMenu(QWidget* box, int position) {
  if (auto* content = qobject_cast<windowsystem::MultiLineTextBox*>(box))
    return openContextMenu(content, position);
  return openContextMenu(qobject_cast<windowsystem::TextBox*>(box), position);
}

// Types into a box that has the focus; New Note's selection of the text's
// placeholder, which follows the focus, comes first.
void typeInto(const WindowFixture& f, QWidget* box, const QString& text) {
  box->setFocus();
  // Lets the selection that follows the focus happen now. If it came after the first keys, it
  // could take them in and the next key would replace them.
  QCoreApplication::processEvents();
  f.typeInto(box, text);
}

// By its text without the mnemonic and the shortcut Qt's own items show.
QAction* menuItem(QMenu* menu, const QString& text) {
  // "Select &All" followed by a tab and a shortcut is cut at the tab and loses its ampersand, so
  // it is found as "Select All". Null when no entry matches.
  for (QAction* item : menu->actions())
    if (item->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) == text)
      return item;
  return nullptr;
}

// Chooses an entry of the box's context menu for the word at position.
void chooseInContextMenu(QWidget* box, int position, const QString& entry) {
  // A failed QVERIFY here returns from this helper only: the failure is recorded, but the calling
  // test runs on.
  QMenu* menu = openContextMenu(box, position);
  QVERIFY(menu);
  QAction* item = menuItem(menu, entry);
  QVERIFY2(item, qPrintable(entry));
  item->trigger();
  // Triggering the action from code does not close the popup, and an open one would still be the
  // active popup for the next step.
  menu->close();
}

// Suggestions are told from the other entries by their object name, and keep the menu's order, so
// the first one listed is the first one offered.
QStringList suggestionsIn(QMenu* menu) {
  QStringList texts;
  for (QAction* item : menu->actions())
    if (item->objectName() == QLatin1String("spellingSuggestion"))
      texts << item->text();
  return texts;
}

QString boxText(QWidget* box) {
  if (auto* content = qobject_cast<windowsystem::MultiLineTextBox*>(box))
    return content->text();
  // A box that is not the text box must be the title's type; the cast result is used without a
  // test for null.
  return qobject_cast<windowsystem::TextBox*>(box)->QLineEdit::text();
}

QStringList underlinedIn(QWidget* box) {
  if (auto* content = qobject_cast<windowsystem::MultiLineTextBox*>(box))
    return underlined(content);
  return underlined(qobject_cast<windowsystem::TextBox*>(box));
}

// The underline's colour, blended into the white page by the wave's
// smoothing.
bool isMarkRed(QRgb pixel) { return qRed(pixel) - qGreen(pixel) > 50 && qRed(pixel) - qBlue(pixel) > 50; }

}  // namespace

// Qt Test runs this before each test function and each data row. Setting the folder every time
// undoes the change made by the tests that point it at a folder of their own. Only the English
// dictionary is looked for, though some tests choose German or French as well.
void SpellingTest::init() {
  qputenv("JOTTERLY_DICTIONARY_FOLDER", "/usr/share/hunspell");
  QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/share/hunspell/en_US.dic")), "hunspell-en-us is not installed");
}

void SpellingTest::aMisspeltWordIsUnderlinedOnceTheCursorLeavesIt() {
  WindowFixture f;
  openWithSpelling(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();

  // The cursor stands right behind "teh", so the word could still grow and must not be marked yet.
  typeInto(f, f.content(), QStringLiteral("I saw teh"));
  // A check would come later than the key, so comparing at once would prove nothing; the wait
  // gives a wrong mark time to appear.
  QTest::qWait(100);
  QCOMPARE(underlined(f.content()), QStringList());  // still being typed
  QTest::keyClicks(f.content(), QStringLiteral(" cat"));
  QTRY_COMPARE(underlined(f.content()), QStringList{QStringLiteral("teh")});

  // Leaving the word by moving the cursor checks it too.
  QTest::keyClicks(f.content(), QStringLiteral(" recieve"));
  QTest::qWait(100);
  QCOMPARE(underlined(f.content()), QStringList{QStringLiteral("teh")});
  // Home takes the cursor out of "recieve" without typing anything, so the move alone has to set
  // off the check.
  QTest::keyClick(f.content(), Qt::Key_Home);
  QTRY_COMPARE(underlined(f.content()), (QStringList{QStringLiteral("teh"), QStringLiteral("recieve")}));

  // The cursor ends on "title", which is spelt right, so "Teh" is marked at once while the word at
  // the cursor stays out of it.
  typeInto(f, f.title(), QStringLiteral("Teh title"));
  QTRY_COMPARE(underlined(f.title()), QStringList{QStringLiteral("Teh")});
  QTest::keyClicks(f.title(), QStringLiteral(" wrds"));
  QTest::qWait(100);
  QCOMPARE(underlined(f.title()), QStringList{QStringLiteral("Teh")});
  QTest::keyClick(f.title(), Qt::Key_Home);
  QTRY_COMPARE(underlined(f.title()), (QStringList{QStringLiteral("Teh"), QStringLiteral("wrds")}));
}

// Both boxes draw a red line under the misspelt word and nowhere else.
void SpellingTest::theUnderlineIsTheRedWaveUnderTheWord() {
  WindowFixture f;
  openWithSpelling(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeInto(f, f.title(), QStringLiteral("Good teh good"));
  typeInto(f, f.content(), QStringLiteral("Good teh good"));
  QTest::keyClick(f.content(), Qt::Key_Home);
  QTRY_COMPARE(underlined(f.title()), QStringList{QStringLiteral("teh")});
  QTRY_COMPARE(underlined(f.content()), QStringList{QStringLiteral("teh")});

  // The title's line is drawn over the highlight colour: it is what marks
  // add to the box's picture.
  {
    windowsystem::TextBox* title = f.title();
    const QImage marked = title->grab().toImage();
    // Kept so that the marks can be put back once the plain picture is taken. Two pictures of the
    // same title, one with marks and one without, differ only where the line is drawn.
    const QList<QTextLayout::FormatRange> marks = title->marks();
    title->setMarks({});
    const QImage plain = title->grab().toImage();
    title->setMarks(marks);
    int changed = 0;
    for (int y = 0; y < marked.height(); ++y)
      for (int x = 0; x < marked.width(); ++x)
        if (marked.pixel(x, y) != plain.pixel(x, y)) {
          ++changed;
          QVERIFY(qRed(marked.pixel(x, y)) > qRed(plain.pixel(x, y)));
          // "Good " fills positions 0 to 4, so "teh" runs from 5 to 8, both ends included because
          // a point maps to the nearest gap between characters. Pixels are used as widget
          // coordinates, which holds at a device pixel ratio of 1.
          const int at = title->cursorPositionAt(QPoint(x, y));
          QVERIFY2(at >= 5 && at <= 8, qPrintable(QStringLiteral("marked at x %1, position %2").arg(x).arg(at)));
        }
    // Without this the loop would also pass when no line was drawn at all.
    QVERIFY(changed > 5);
  }
  {
    windowsystem::MultiLineTextBox* content = f.content();
    // One picture is enough here. White, grey and black have equal channels and fail isMarkRed,
    // while a wave pixel blended to 255, 128, 128 has red ahead by 127, well over the 50 asked
    // for.
    const QImage image = content->viewport()->grab().toImage();
    int reds = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (isMarkRed(image.pixel(x, y))) {
          ++reds;
          const int at = content->cursorForPosition(QPoint(x, y)).position();
          QVERIFY2(at >= 5 && at <= 8, qPrintable(QStringLiteral("red at x %1, position %2").arg(x).arg(at)));
        }
    QVERIFY(reds > 5);
  }
}

void SpellingTest::aShownNoteIsChecked() {
  WindowFixture f;
  // Two lines make two blocks in the text box, so a mark in the second shows that checking goes
  // past the first.
  writeNotesFile(f.path(), {{1, QStringLiteral("01/02/20"), QStringLiteral("[1] Teh title"),
                             QStringLiteral("A note with a mistaek.\r\nAnd anothr line.")}});
  // openWithSpelling always opens the three usual notes, so this test does the same wait itself on
  // its own file.
  const int before = speller().starts();
  f.open(f.path());
  QTRY_VERIFY(speller().starts() > before && speller().settled());
  // Locked, as every note on show is.
  QVERIFY(f.content()->isLocked());
  QTRY_COMPARE(underlined(f.content()), (QStringList{QStringLiteral("mistaek"), QStringLiteral("anothr")}));
  QTRY_COMPARE(underlined(f.title()), QStringList{QStringLiteral("Teh")});
}

void SpellingTest::aWordIsRightInAnyChosenLanguage() {
  WindowFixture f;
  openWithSpelling(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  // The closing space ends "house", so no word is left out of the check for being typed.
  typeInto(f, f.content(), QStringLiteral("Das Haus, la maison, teh house "));
  QTRY_COMPARE(underlined(f.content()),
               (QStringList{QStringLiteral("Das"), QStringLiteral("Haus"), QStringLiteral("maison"), QStringLiteral("teh")}));

  QMenu* menu = f.menu("m_spelling");
  QVERIFY(f.action("m_spelling_en_US")->isChecked());
  f.action("m_spelling_de_DE")->trigger();
  // The action is looked up anew on each try and may be missing for a moment, so the pointer is
  // tested before it is used.
  QTRY_VERIFY(f.action("m_spelling_de_DE") && f.action("m_spelling_de_DE")->isChecked());
  waitForSettled();
  // German is added to English and does not take its place: "Das" and "Haus" become right, "house"
  // stays right, and "teh" is wrong in both.
  QTRY_COMPARE(underlined(f.content()), (QStringList{QStringLiteral("maison"), QStringLiteral("teh")}));

  f.action("m_spelling_fr")->trigger();
  QTRY_VERIFY(f.action("m_spelling_fr") && f.action("m_spelling_fr")->isChecked());
  waitForSettled();
  QTRY_COMPARE(underlined(f.content()), QStringList{QStringLiteral("teh")});
  QVERIFY(f.action("m_spelling_en_US")->isChecked());
  QVERIFY(f.action("m_spelling_de_DE")->isChecked());
  QCOMPARE(menu->title(), QStringLiteral("&Spelling"));

  // The choice is kept.
  reopen(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeInto(f, f.content(), QStringLiteral("Das Haus, la maison, teh house "));
  QTRY_COMPARE(underlined(f.content()), QStringList{QStringLiteral("teh")});
}

void SpellingTest::aSuggestionReplacesTheWordAsOneUndoStep_data() {
  // Each row holds the object name of a box, by which the test fetches it.
  QTest::addColumn<QString>("box");
  QTest::addRow("text") << QStringLiteral("txtcontent");
  QTest::addRow("title") << QStringLiteral("txttitle");
}

void SpellingTest::aSuggestionReplacesTheWordAsOneUndoStep() {
  QFETCH(QString, box);
  WindowFixture f;
  openWithSpelling(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  QWidget* typedInto = f.get<QWidget>(qPrintable(box));
  typeInto(f, typedInto, QStringLiteral("I saw teh cat"));
  QTRY_COMPARE(underlinedIn(typedInto), QStringList{QStringLiteral("teh")});

  QMenu* menu = openContextMenu(typedInto, 7);
  QVERIFY(menu);
  // The suggestions may reach the menu after it has opened, so they are waited for while it stays
  // open.
  QTRY_VERIFY(!suggestionsIn(menu).isEmpty());
  QVERIFY(suggestionsIn(menu).size() <= 7);
  QCOMPARE(suggestionsIn(menu).first(), QStringLiteral("the"));
  // The spelling entries come first, then the box's own.
  QVERIFY(menuItem(menu, QStringLiteral("Add to Dictionary")));
  QVERIFY(menuItem(menu, QStringLiteral("Ignore All")));
  const QList<QAction*> items = menu->actions();
  QVERIFY(items.indexOf(menuItem(menu, QStringLiteral("Ignore All"))) <
          items.indexOf(menuItem(menu, QStringLiteral("Select All"))));
  menuItem(menu, QStringLiteral("the"))->trigger();
  menu->close();

  QCOMPARE(boxText(typedInto), QStringLiteral("I saw the cat"));
  QTRY_COMPARE(underlinedIn(typedInto), QStringList());
  QTest::keyClick(typedInto, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(boxText(typedInto), QStringLiteral("I saw teh cat"));
  // The second undo must already reach the typing, which shows that the replacement left no
  // further step behind it.
  QTest::keyClick(typedInto, Qt::Key_Z, Qt::ControlModifier);
  QVERIFY(boxText(typedInto) != QStringLiteral("I saw teh cat"));
}

// The title takes 30 characters: "tech" for "teh" would make 31.
void SpellingTest::aSuggestionLongerThanTheBoxAllowsCannotBeChosen() {
  WindowFixture f;
  openWithSpelling(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  const QString title = QStringLiteral("teh quick brown fox jumps over");
  QCOMPARE(title.size(), 30);
  typeInto(f, f.title(), title);
  QTRY_COMPARE(underlined(f.title()), QStringList{QStringLiteral("teh")});
  QMenu* menu = openContextMenu(f.title(), 1);
  QVERIFY(menu);
  QTRY_VERIFY(suggestionsIn(menu).contains(QStringLiteral("tech")));
  // "the" is as long as "teh" and keeps the title at 30, so it can be chosen.
  QVERIFY(menuItem(menu, QStringLiteral("the"))->isEnabled());
  QVERIFY(!menuItem(menu, QStringLiteral("tech"))->isEnabled());
  // Triggering the disabled entry from code must leave the title as it was.
  menuItem(menu, QStringLiteral("tech"))->trigger();
  menu->close();
  QCOMPARE(f.title()->QLineEdit::text(), title);
}

void SpellingTest::addToDictionarySurvivesARestart() {
  WindowFixture f;
  openWithSpelling(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeInto(f, f.content(), QStringLiteral("Blorptastic teh "));
  QTRY_COMPARE(underlined(f.content()), (QStringList{QStringLiteral("Blorptastic"), QStringLiteral("teh")}));
  chooseInContextMenu(f.content(), 2, QStringLiteral("Add to Dictionary"));
  QTRY_COMPARE(underlined(f.content()), QStringList{QStringLiteral("teh")});
  // The file is written some time after the choice, hence the polling. It holds one word to a
  // line, each ended by a newline.
  QTRY_COMPARE(fileBytes(wordsFile(f)), QByteArray("Blorptastic\n"));

  reopen(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  // The added word is also right when written in capitals, though the file holds only the first
  // form.
  typeInto(f, f.content(), QStringLiteral("Blorptastic teh BLORPTASTIC "));
  QTRY_COMPARE(underlined(f.content()), QStringList{QStringLiteral("teh")});
}

void SpellingTest::ignoreAllLastsTheSession() {
  WindowFixture f;
  openWithSpelling(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeInto(f, f.title(), QStringLiteral("Zorblax title"));
  typeInto(f, f.content(), QStringLiteral("Zorblax and Zorblax "));
  QTRY_COMPARE(underlined(f.content()), (QStringList{QStringLiteral("Zorblax"), QStringLiteral("Zorblax")}));
  QTRY_COMPARE(underlined(f.title()), QStringList{QStringLiteral("Zorblax")});
  // Chosen once in the text box, it clears both occurrences there and the one in the title.
  chooseInContextMenu(f.content(), 1, QStringLiteral("Ignore All"));
  QTRY_COMPARE(underlined(f.content()), QStringList());
  QTRY_COMPARE(underlined(f.title()), QStringList());
  // An ignored word is not written to the personal dictionary, which is why the reopened window
  // marks it again.
  QVERIFY(!QFile::exists(wordsFile(f)));

  reopen(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeInto(f, f.content(), QStringLiteral("Zorblax "));
  QTRY_COMPARE(underlined(f.content()), QStringList{QStringLiteral("Zorblax")});
}

void SpellingTest::checkSpellingOffLeavesNoUnderlinesAndIsKept() {
  WindowFixture f;
  openWithSpelling(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeInto(f, f.content(), QStringLiteral("teh Hund "));
  QTRY_COMPARE(underlined(f.content()), (QStringList{QStringLiteral("teh"), QStringLiteral("Hund")}));
  QVERIFY(f.action("m_checkspelling")->isChecked());
  f.action("m_checkspelling")->trigger();
  QTRY_COMPARE(underlined(f.content()), QStringList());
  QTRY_VERIFY(!f.action("m_checkspelling")->isChecked());
  // With checking off no language shows as chosen, although English was in use a moment ago.
  QVERIFY(!f.action("m_spelling_en_US")->isChecked());
  // Nothing is offered for the word either.
  QMenu* menu = openContextMenu(f.content(), 1);
  QVERIFY(menu);
  QVERIFY(!menuItem(menu, QStringLiteral("Add to Dictionary")));
  menu->close();

  reopen(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeInto(f, f.content(), QStringLiteral("teh Hund "));
  // Gives a check time to run, since the absence of marks means nothing straight after typing.
  QTest::qWait(200);
  QCOMPARE(underlined(f.content()), QStringList());
  QVERIFY(!f.action("m_checkspelling")->isChecked());

  // Choosing a language turns checking on again, with that language alone.
  f.action("m_spelling_de_DE")->trigger();
  QTRY_VERIFY(f.action("m_checkspelling")->isChecked());
  // "Hund" was marked under English and is right in German, so "teh" alone remains.
  QTRY_COMPARE(underlined(f.content()), QStringList{QStringLiteral("teh")});
  QVERIFY(!f.action("m_spelling_en_US")->isChecked());
}

void SpellingTest::withNoDictionariesTheMenuSaysSoAndTypingWorks() {
  WindowFixture f;
  QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("nodictionaries")));
  // Has to be set before the window opens; init() puts the system's folder back for the next test.
  qputenv("JOTTERLY_DICTIONARY_FOLDER", QFile::encodeName(f.dir.filePath(QStringLiteral("nodictionaries"))));
  openWithSpelling(f);

  QAction* none = f.action("m_nodictionaries");
  QVERIFY(none);
  QCOMPARE(none->text(), QStringLiteral("No dictionaries installed"));
  QVERIFY(!none->isEnabled());
  QVERIFY(!f.action("m_checkspelling")->isEnabled());
  QVERIFY(!f.action("m_checkspelling")->isChecked());

  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeInto(f, f.title(), QStringLiteral("Teh title"));
  typeInto(f, f.content(), QStringLiteral("teh text"));
  QTest::qWait(100);
  QCOMPARE(underlined(f.content()), QStringList());
  QMenu* menu = openContextMenu(f.content(), 1);
  QVERIFY(menu);
  QVERIFY(!menuItem(menu, QStringLiteral("Ignore All")));
  menu->close();
  f.click("cmdsave");
  QCOMPARE(f.list()->count(), 4);
  // Saving puts "[1] " before the typed title.
  QCOMPARE(f.title()->QLineEdit::text(), QStringLiteral("[1] Teh title"));
  QCOMPARE(f.content()->text(), QStringLiteral("teh text"));
}

void SpellingTest::aPersonalDictionaryWithBadBytes() {
  WindowFixture f;
  QDir().mkpath(QFileInfo(wordsFile(f)).absolutePath());
  // The second and fourth lines are not UTF-8: FF and FE never occur in it, and E4 would need
  // continuation bytes where "ren" follows. These are the "2 lines" of the status message.
  // "Zorblax" ends in CR LF and still has to count as a word.
  const QByteArray bytes("Blorptastic\n\xFF\xFEgarbage\nZorblax\r\nKl\xE4ren\n");
  {
    QFile file(wordsFile(f));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  openWithSpelling(f);
  QTRY_VERIFY(f.status().contains(wordsFile(f)));
  QVERIFY(f.status().contains(QStringLiteral("2 lines")));
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeInto(f, f.content(), QStringLiteral("Blorptastic Zorblax teh "));
  QTRY_COMPARE(underlined(f.content()), QStringList{QStringLiteral("teh")});

  // "Blorptastic " takes 12 characters and "Zorblax " 8, so "teh" starts at 20 and position 21 is
  // inside it.
  chooseInContextMenu(f.content(), 21, QStringLiteral("Add to Dictionary"));
  QTRY_COMPARE(underlined(f.content()), QStringList());
  // Every line the file had stays as it was.
  QTRY_COMPARE(fileBytes(wordsFile(f)), bytes + "teh\n");
}

void SpellingTest::aDictionaryThatFailsToLoadIsNamedOnce() {
  WindowFixture f;
  const QString folder = f.dir.filePath(QStringLiteral("dictionaries"));
  QVERIFY(QDir().mkpath(folder));
  // English is linked in from the system so that one good dictionary stands beside the broken one.
  QVERIFY(QFile::link(QStringLiteral("/usr/share/hunspell/en_US.aff"), folder + QStringLiteral("/en_US.aff")));
  QVERIFY(QFile::link(QStringLiteral("/usr/share/hunspell/en_US.dic"), folder + QStringLiteral("/en_US.dic")));
  for (const char* name : {"/nl_NL.aff", "/nl_NL.dic"}) {
    QFile broken(folder + QLatin1String(name));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // A .dic file begins with its number of words, which "SET UTF-8" is not.
    broken.write("SET UTF-8\nhuis\n");
  }
  qputenv("JOTTERLY_DICTIONARY_FOLDER", QFile::encodeName(folder));
  chooseLanguages(f, true, {QStringLiteral("en_US"), QStringLiteral("nl_NL")});
  openWithSpelling(f);
  const QString named = folder + QStringLiteral("/nl_NL.dic");
  QTRY_VERIFY(f.status().contains(named));
  QVERIFY(f.status().contains(QStringLiteral("Could not load the spelling dictionary")));
  QCOMPARE(f.status().count(named), 1);

  // English still checks; choosing again does not name it again.
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  typeInto(f, f.content(), QStringLiteral("teh cat "));
  QTRY_COMPARE(underlined(f.content()), QStringList{QStringLiteral("teh")});
  // English is already chosen, so this switches it off and makes the speller load again, with the
  // broken dictionary still among the chosen ones.
  f.action("m_spelling_en_US")->trigger();
  waitForSettled();
  QTRY_VERIFY(!f.action("m_checkspelling")->isChecked() || !f.action("m_spelling_en_US")->isChecked());
  QCOMPARE(f.status().count(named), 1);
}

// 50000 characters is the most the text box takes; the typing at its end
// lands whole up to that, and misspellings there and at the start are found.
void SpellingTest::aLongNoteTypedAtTheEndAtKeyboardSpeed() {
  WindowFixture f;
  QString text = QStringLiteral("A frist paragraph with a mistake.");
  const QString paragraph =
      QStringLiteral("\r\nThe quick brown fox jumps over the lazy dog, and then it runs far away into the woods.");
  // The first sentence has 33 characters and each paragraph 88 with its line break, so 567
  // paragraphs bring the text to 49929.
  while (text.size() + paragraph.size() <= 49950)
    text += paragraph;
  // Fills the remaining 21 characters with a line break and 19 times x, leaving room for exactly
  // 50 more.
  text += QString(49950 - text.size(), QLatin1Char('x')).replace(0, 2, QStringLiteral("\r\n"));
  QCOMPARE(text.size(), 49950);
  // Stored as pieces; shown whole while edited.
  writeNotesFile(f.path(), {{1, QStringLiteral("01/02/20"), QStringLiteral("[1] Long"), text.left(10000)}});
  const int before = speller().starts();
  f.open(f.path());
  QTRY_VERIFY(speller().starts() > before && speller().settled());
  f.action("m_editnote")->trigger();
  // Replaces the 10000 stored characters with the full text, once Edit has unlocked the box.
  f.content()->setText(text);
  f.content()->setFocus();
  f.content()->moveCursor(QTextCursor::End);
  // value(0) gives an empty string while nothing is marked yet, where first() may not be called on
  // an empty list.
  QTRY_COMPARE(underlined(f.content()).value(0), QStringLiteral("frist"));

  const QString typed = QStringLiteral(" and teh end of it all, typed at the keyboard by hand");
  // The 15 milliseconds before each key let events run, so checking goes on between the keys as it
  // does with a person typing.
  for (const QChar c : typed)
    QTest::keyClick(f.content(), c.toLatin1(), Qt::NoModifier, 15);
  // 53 characters are typed and 50 fit, so the last three, "and" of "hand", are refused. A line
  // break counts as two characters in this length, as it does in text().
  QCOMPARE(f.content()->textLength(), 50000);
  QCOMPARE(f.content()->text(), text + typed.left(50));
  QTRY_VERIFY(underlined(f.content()).contains(QStringLiteral("teh")));
  QCOMPARE(underlined(f.content()).first(), QStringLiteral("frist"));
}

QTEST_MAIN(SpellingTest)
#include "tst_spelling.moc"
