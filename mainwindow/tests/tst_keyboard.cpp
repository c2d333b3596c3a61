// Starting and finishing a note from the keyboard, as on any desktop, and the
// question before characters the notes file cannot hold are lost.

#include "windowfixture.h"

#include <QApplication>

using windowsystem::MessageBox;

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

 private:
  static void activate(mainfrm* window) {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
  }
};

void KeyboardTest::typingReplacesThePlaceholders() {
  WindowFixture f;
  activate(f.openThreeNotes());
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  QCOMPARE(QApplication::focusWidget(), f.title());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Shopping"));
  QCOMPARE(f.title()->text(), QStringLiteral("Shopping"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTRY_COMPARE(QApplication::focusWidget(), f.content());
  QTRY_COMPARE(f.content()->textCursor().selectedText(), QStringLiteral("Content Comes Here"));
  QTest::keyClicks(f.content(), QStringLiteral("milk"));
  QCOMPARE(f.content()->text(), QStringLiteral("milk"));
  // Only the first time: back in the text box, nothing is selected.
  f.title()->setFocus();
  f.content()->setFocus();
  QTest::qWait(20);
  QVERIFY(!f.content()->textCursor().hasSelection());
}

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
  QTest::keyClick(f.content(), Qt::Key_Escape);
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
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
  QTest::keyClick(f.button("cmdsave"), Qt::Key_Return);
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  QCOMPARE(f.list()->count(), 4);
  QCOMPARE(f.content()->text(), QStringLiteral("saved by Enter"));
}

void KeyboardTest::theDeleteKeyAsksWithNoAsTheDefault() {
  WindowFixture f;
  activate(f.openThreeNotes());
  f.select(0);
  f.list()->setFocus();
  QTest::keyClick(f.list(), Qt::Key_Delete);  // answered No
  QList<MessageBox::Shown> shown = MessageBox::takeShown();
  QCOMPARE(shown.size(), 1);
  QCOMPARE(shown[0].text, QStringLiteral("Delete Note?"));
  QCOMPARE(shown[0].defaultAnswer, MessageBox::Answer::No);
  QCOMPARE(fileBytes(f.path()), f.original);

  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  QTest::keyClick(f.list(), Qt::Key_Delete);
  QCOMPARE(f.list()->count(), 2);
  QCOMPARE(f.list()->itemText(0).mid(10).trimmed(), QStringLiteral("[1] Second"));
}

void KeyboardTest::charactersTheFileCannotHoldAreAskedFor_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("lost");  // as the question lists them; empty: no question
  QTest::addColumn<bool>("yes");
  QTest::addColumn<QString>("storedTitle");
  QTest::addColumn<QString>("storedText");
  QTest::newRow("Cyrillic title, yes") << "Save" << QStringLiteral("Привет") << "x"
                                       << QStringLiteral("П р и в е т") << true << "[1] ??????" << "x";
  QTest::newRow("snowman, no") << "Save" << "Weather" << QStringLiteral("cold ☃ day") << QStringLiteral("☃") << false
                               << QString() << QString();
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
    f.toolbarButton(QStringLiteral("New Note"))->trigger();
  } else {
    f.select(1);
    f.toolbarButton(QStringLiteral("Edit"))->trigger();
  }
  f.title()->setText(title);
  f.content()->setText(text);
  if (yes)
    MessageBox::queueAnswer(MessageBox::Answer::Yes);
  f.click(command == QLatin1String("Save") ? "cmdsave" : "cmdchanges");

  const QList<MessageBox::Shown> shown = MessageBox::takeShown();
  if (lost.isEmpty()) {
    QCOMPARE(shown.size(), 0);
  } else {
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.contains(QStringLiteral("\"?\": ") + lost + QLatin1Char('\n')), qPrintable(shown[0].text));
    QVERIFY(shown[0].text.endsWith(QStringLiteral("Save anyway?")));
    QCOMPARE(shown[0].buttons, MessageBox::Buttons::YesNo);
    QCOMPARE(shown[0].defaultAnswer, MessageBox::Answer::No);
  }
  if (storedTitle.isNull()) {
    QCOMPARE(fileBytes(f.path()), f.original);
    QCOMPARE(f.mode(), command == QLatin1String("Save") ? QStringLiteral("adding") : QStringLiteral("editing"));
    QCOMPARE(f.content()->text(), text);
    return;
  }
  const int position = command == QLatin1String("Save") ? 4 : 2;
  const notesfile::noterec stored = notesfile::readnote(f.path(), position).value();
  QCOMPARE(notesfile::withoutTrailingSpaces(stored.title), storedTitle);
  QCOMPARE(notesfile::withoutTrailingSpaces(stored.content), storedText);
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
