// Finding notes as you type, through the real find field, and every command
// with a filter on.

#include "windowfixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

using windowsystem::MessageBox;

namespace {

QList<Note> fixtureNotes() {
  return {{1, "01/02/20", "[1] Café au lait", "Milk and coffee"},
          {2, "02/02/20", "[1] Shopping", QStringLiteral("bread, crème fraîche, €5")},
          {3, "03/02/20", "[1] Letter", QStringLiteral("It’s ÉTÉ in the south")},
          {4, "04/02/20", "[1] Garçon", "The boy and the dog"},
          {5, "05/02/20", "[1] Plans", "coffee with Ann on Monday"}};
}

QStringList shownTitles(const WindowFixture& f) {
  QStringList titles;
  for (int row = 0; row < f.list()->count(); ++row)
    titles << f.list()->itemText(row).mid(10).trimmed();
  return titles;
}

QLineEdit* findField(const WindowFixture& f) { return f.get<QLineEdit>("findfield"); }

// Types the query key by key; a character beyond ASCII comes as the text
// of a key event, as a keyboard layout or input method gives it.
void find(const WindowFixture& f, const QString& query) {
  QLineEdit* field = findField(f);
  field->setFocus();
  field->clear();
  for (const QChar character : query) {
    if (character.unicode() < 0x80) {
      QTest::keyClick(field, character.toLatin1());
    } else {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
      QApplication::sendEvent(field, &press);
    }
  }
  QCOMPARE(field->text(), query);
}

}  // namespace

class FindTest : public QObject {
  Q_OBJECT

 private slots:
  void queries_data();
  void queries();
  void theFieldIsThereWhileAFileIsInUse();
  void commandsWorkOnWhatIsShown();
  void clearingShowsEveryNoteAndKeepsTheSelection();
  void escapeInTheFieldNeverCancelsTyping();

 private:
  void openFixture(WindowFixture& f) {
    writeNotesFile(f.path(), fixtureNotes());
    f.original = fileBytes(f.path());
    f.open(f.path());
  }
};

void FindTest::queries_data() {
  QTest::addColumn<QString>("query");
  QTest::addColumn<QStringList>("titles");
  QTest::newRow("case") << "COFFEE" << QStringList{"[1] Café au lait", "[1] Plans"};
  QTest::newRow("accent in the note") << "cafe" << QStringList{"[1] Café au lait"};
  QTest::newRow("accent in the query") << QStringLiteral("crÈme") << QStringList{"[1] Shopping"};
  QTest::newRow("capital with accent") << "ete" << QStringList{"[1] Letter"};
  QTest::newRow("cedilla") << "garcon" << QStringList{"[1] Garçon"};
  QTest::newRow("several words, title and text") << "coffee lait" << QStringList{"[1] Café au lait"};
  QTest::newRow("several words, none together") << "coffee dog" << QStringList{};
  QTest::newRow("euro") << QStringLiteral("€5") << QStringList{"[1] Shopping"};
  QTest::newRow("right quote") << QStringLiteral("it’s") << QStringList{"[1] Letter"};
  QTest::newRow("no match") << "zebra" << QStringList{};
  QTest::newRow("part of a word") << "shop" << QStringList{"[1] Shopping"};
  // A spacing accent the notes file has no byte for asks for nothing: alone
  // it matches no note, after a word it does not turn into a space, which
  // would find the word only where a gap follows it.
  QTest::newRow("breve alone") << QStringLiteral("\u02D8") << QStringList{};
  QTest::newRow("ring above alone") << QStringLiteral("\u02DA") << QStringList{};
  QTest::newRow("breve after a word") << QStringLiteral("coffee\u02D8") << QStringList{"[1] Café au lait", "[1] Plans"};
  QTest::newRow("ring above after a word") << QStringLiteral("south\u02DA") << QStringList{"[1] Letter"};
}

void FindTest::queries() {
  QFETCH(QString, query);
  QFETCH(QStringList, titles);
  WindowFixture f;
  openFixture(f);
  find(f, query);
  QTRY_COMPARE(shownTitles(f), titles);
  QVERIFY2(f.status().endsWith(QStringLiteral("%1 of 5 notes match").arg(titles.size())), qPrintable(f.status()));
  QVERIFY(f.status().startsWith(QStringLiteral("Using ") + f.path().toLower()));
}

void FindTest::theFieldIsThereWhileAFileIsInUse() {
  WindowFixture f;
  openFixture(f);
  QLineEdit* field = findField(f);
  QVERIFY(field->isVisible());
  QCOMPARE(field->placeholderText(), QStringLiteral("Find"));
  QCOMPARE(field->accessibleName(), QStringLiteral("Find notes"));
  // Whole, at the right end, at the width the window opens with.
  const QRect onWindow(field->mapTo(f.window.get(), QPoint(0, 0)), field->size());
  QVERIFY2(f.window->rect().contains(onWindow), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(onWindow.x()).arg(onWindow.y()).arg(onWindow.width()).arg(onWindow.height()).arg(f.window->width()).arg(f.window->height())));
  QVERIFY(onWindow.right() > f.window->width() - 12);
  f.window->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
  f.list()->setFocus();
  QTest::keyClick(f.window.get(), Qt::Key_F, Qt::ControlModifier);
  QCOMPARE(QApplication::focusWidget(), field);
  f.action("m_closefile")->trigger();
  QVERIFY(!field->isVisible());
}

void FindTest::commandsWorkOnWhatIsShown() {
  WindowFixture f;
  openFixture(f);
  find(f, "coffee");
  QTRY_COMPARE(shownTitles(f), (QStringList{"[1] Café au lait", "[1] Plans"}));

  // Select and show: the second entry shown is record 5.
  f.list()->setCurrentRow(1);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Plans"));

  // Update writes that record, and the filter stays on the refreshed list.
  f.toolbarButton(QStringLiteral("Edit"))->trigger();
  f.typeInto(f.content(), QStringLiteral("coffee with Bob"));
  f.click("cmdchanges");
  QCOMPARE(notesfile::withoutTrailingSpaces(notesfile::readnote(f.path(), 5).value().content),
           QStringLiteral("coffee with Bob"));
  QCOMPARE(shownTitles(f), (QStringList{"[1] Café au lait", "[1] Plans"}));
  QCOMPARE(f.list()->currentRow(), 1);  // the last entry shown

  // Cancel shows the last entry shown.
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.click("cmdcancel");
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Plans"));

  // Save: the new note is found by the same query, and shown.
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.title(), QStringLiteral("More"));
  f.typeInto(f.content(), QStringLiteral("iced coffee"));
  f.click("cmdsave");
  QCOMPARE(shownTitles(f), (QStringList{"[1] Café au lait", "[1] Plans", "[1] More"}));
  QCOMPARE(f.list()->count(), 3);

  // Delete removes the chosen record, not its neighbour in the file.
  f.list()->setCurrentRow(0);
  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  f.toolbarButton(QStringLiteral("Remove"))->trigger();
  QCOMPARE(shownTitles(f), (QStringList{"[1] Plans", "[1] More"}));
  auto listed = notesfile::listnotes(f.path());
  QCOMPARE(listed.value().notes.size(), std::size_t(5));
  QCOMPARE(notesfile::withoutTrailingSpaces(listed.value().notes.front().title()), QStringLiteral("[1] Shopping"));
  QVERIFY2(f.status().endsWith(QStringLiteral("2 of 5 notes match")), qPrintable(f.status()));
}

void FindTest::clearingShowsEveryNoteAndKeepsTheSelection() {
  WindowFixture f;
  openFixture(f);
  find(f, "coffee");
  QTRY_COMPARE(f.list()->count(), 2);
  f.list()->setCurrentRow(0);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Café au lait"));
  QTest::keyClick(findField(f), Qt::Key_Escape);
  QCOMPARE(findField(f)->text(), QString());
  QTRY_COMPARE(f.list()->count(), 5);
  QCOMPARE(f.list()->currentRow(), 0);
  QCOMPARE(f.title()->text(), QStringLiteral("[1] Café au lait"));
  QCOMPARE(f.status(), QStringLiteral("Using ") + f.path().toLower());
}

void FindTest::escapeInTheFieldNeverCancelsTyping() {
  WindowFixture f;
  openFixture(f);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("half a thought"));
  find(f, "dog");
  QTest::keyClick(findField(f), Qt::Key_Escape);
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QCOMPARE(f.content()->text(), QStringLiteral("half a thought"));
  QTRY_COMPARE(f.list()->count(), 5);
}

QTEST_MAIN(FindTest)
#include "tst_find.moc"
