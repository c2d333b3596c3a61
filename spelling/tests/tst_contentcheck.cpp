// The text box's underlines, kept up to date paragraph by paragraph as the
// text changes, against a fresh look at the whole text.

#include "contentcheck.h"
#include "speller.h"
#include "textboxes.h"
#include "words.h"

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

// Every test here goes through the one Speller that initTestCase() sets up, and each makes its own
// box. The settings live in m_config, which is removed with the test object.
class ContentCheckTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void underlinesFollowEveryKindOfChange_data();
  void underlinesFollowEveryKindOfChange();
  void randomEditsKeepTheUnderlinesRight();

 private:
  QTemporaryDir m_config;
};

namespace {

spelling::Speller& speller() { return spelling::Speller::instance(); }

// Reads the extra formats on each paragraph's layout, in the order of the text. Those are for
// display only and no part of the document's own formatting, so they leave the undo history alone.
QStringList underlined(windowsystem::MultiLineTextBox& box) {
  QStringList words;
  for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
      if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
        words << block.text().mid(range.start, range.length);
  return words;
}

// What a look at the whole text underlines.
QStringList misspelt(windowsystem::MultiLineTextBox& box) {
  QStringList words;
  for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    for (const spelling::WordSpan& span : spelling::wordsIn(text)) {
      const QString word = text.mid(span.start, span.length);
      // The answer comes from the checker's thread, so the event loop has to run for it to arrive.
      // A word that gets no verdict in time is warned of and then counts as not wrong.
      if (!QTest::qWaitFor([&] { return speller().verdict(word) != spelling::Speller::Verdict::Unknown; }))
        qWarning("no verdict for %s", qPrintable(word));
      if (speller().verdict(word) == spelling::Speller::Verdict::Wrong)
        words << word;
    }
  }
  return words;
}

// The box is declared before check, so that it is built by the time ContentCheck is given its
// address. Edits made through a QTextCursor still work while the box is locked.
struct Checked {
  windowsystem::MultiLineTextBox box;
  spelling::ContentCheck* check;
  Checked() : check(new spelling::ContentCheck(&box, speller())) {
    box.resize(300, 200);
    // Changed by the program alone, so that no word is being typed.
    box.setLocked(true);
    box.show();
  }
  bool settle() {
    // False if the check is still waiting when qWaitFor() gives up. Otherwise the event loop runs
    // a millisecond more, and the comma expression turns that into true.
    return QTest::qWaitFor([this] { return !check->waiting(); }) && (QTest::qWait(1), true);
  }
};

const QString kText = QStringLiteral(
    "Teh first paragraph has a mistaek or two.\n"
    "The second one is right.\n"
    "A thrid with recieve and adress in it, and more words after them.");

}  // namespace

void ContentCheckTest::initTestCase() {
  // The environment and the settings file have to be in place before start(), which reads the
  // choice from disk. The keys below are those spellingchoice reads.
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
  qputenv("JOTTERLY_DICTIONARY_FOLDER", "/usr/share/hunspell");
  QDir().mkpath(m_config.filePath(QStringLiteral("jotterly")));
  {
    // The inner block ends the life of the QSettings object, whose destructor writes the file out;
    // without it, start() could find no choice there.
    QSettings settings(m_config.filePath(QStringLiteral("jotterly/jotterly.conf")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("spelling/check"), true);
    settings.setValue(QStringLiteral("spelling/languages"), QStringList{QStringLiteral("en_US")});
  }
  speller().start();
  // Loading happens on other threads, so up to 20 seconds are allowed for it. A missing dictionary
  // shows up as active() being false.
  QVERIFY(QTest::qWaitFor([] { return speller().settled(); }, 20000));
  QVERIFY2(speller().active(), "hunspell-en-us is not installed");
}

void ContentCheckTest::underlinesFollowEveryKindOfChange_data() {
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("removed");
  QTest::addColumn<QString>("inserted");
  QTest::addColumn<QStringList>("expected");
  const QStringList all{"Teh", "mistaek", "thrid", "recieve", "adress"};
  // Positions count from the start of kText, each line break being one character: the second
  // paragraph begins at 42 and the third at 67. "thrid" starts at 69, so an "r" put in at 71 gives
  // "thrrid".
  QTest::addRow("a letter into a wrong word") << 71 << 0 << QStringLiteral("r")
                                             << QStringList{"Teh", "mistaek", "thrrid", "recieve", "adress"};
  QTest::addRow("fixing a word") << 26 << 7 << QStringLiteral("mistake")
                                 << QStringList{"Teh", "thrid", "recieve", "adress"};
  QTest::addRow("breaking a word") << 5 << 0 << QStringLiteral("x")
                                   << QStringList{"Teh", "fxirst", "mistaek", "thrid", "recieve", "adress"};
  QTest::addRow("a word before the others") << 0 << 0 << QStringLiteral("Bda ")
                                            << QStringList{"Bda", "Teh", "mistaek", "thrid", "recieve", "adress"};
  QTest::addRow("joining words") << 3 << 1 << QString() << QStringList{"Tehfirst", "mistaek", "thrid", "recieve", "adress"};
  QTest::addRow("splitting a paragraph") << 19 << 0 << QStringLiteral("\n") << all;
  // The break at 28 falls inside "mistaek" (26 to 32) and leaves "mi" and "staek", of which only
  // the second is expected to be wrong.
  QTest::addRow("splitting a word into paragraphs") << 28 << 0 << QStringLiteral("\n")
                                                    << QStringList{"Teh", "staek", "thrid", "recieve", "adress"};
  // Only the line break at 41 goes, so the full stop still parts "two" from "The". The next row
  // starts at 40 and takes the full stop too, which makes the one word "twoThe".
  QTest::addRow("joining paragraphs") << 41 << 1 << QString() << all;
  QTest::addRow("joining words of two paragraphs") << 40 << 2 << QString()
                                                   << QStringList{"Teh", "mistaek", "twoThe", "thrid", "recieve", "adress"};
  QTest::addRow("a pasted paragraph") << 42 << 0 << QStringLiteral("Pasetd wrods here.\n")
                                      << QStringList{"Teh", "mistaek", "Pasetd", "wrods", "thrid", "recieve", "adress"};
  QTest::addRow("everything removed") << 0 << int(kText.size()) << QString() << QStringList{};
  // The repeated piece is 20 characters long, so this adds a paragraph of just over 3000
  // characters with 150 wrong words in it.
  QTest::addRow("a long paste") << int(kText.size()) << 0
                                << QStringLiteral("\nlong ") + QStringLiteral("right words and teh ").repeated(150)
                                << all + QStringList(150, QStringLiteral("teh"));
}

void ContentCheckTest::underlinesFollowEveryKindOfChange() {
  QFETCH(int, position);
  QFETCH(int, removed);
  QFETCH(QString, inserted);
  QFETCH(QStringList, expected);
  Checked checked;
  checked.box.setText(kText);
  QVERIFY(checked.settle());
  QCOMPARE(underlined(checked.box), (QStringList{"Teh", "mistaek", "thrid", "recieve", "adress"}));
  QTextCursor edit(checked.box.document());
  edit.setPosition(position);
  edit.setPosition(position + removed, QTextCursor::KeepAnchor);
  // Replaces whatever is selected; an empty string just deletes it. Removal and insertion make one
  // undo step, which is why a single undo() below brings back the first text.
  edit.insertText(inserted);
  QVERIFY(checked.settle());
  QCOMPARE(underlined(checked.box), expected);
  // Also tests misspelt() itself against the written list, as the random edits have nothing else
  // to go by.
  QCOMPARE(underlined(checked.box), misspelt(checked.box));

  // And back.
  checked.box.document()->undo();
  QVERIFY(checked.settle());
  QCOMPARE(underlined(checked.box), (QStringList{"Teh", "mistaek", "thrid", "recieve", "adress"}));
}

// Whatever is typed, deleted or pasted where, the underlines are those a
// look at the whole text gives: in paragraphs of lines, and in one long one.
void ContentCheckTest::randomEditsKeepTheUnderlinesRight() {
  // Chosen to join and split words: "co" and "mpany" side by side make a right word, while an
  // apostrophe, a hyphen or a digit can change where a word ends.
  const QStringList pieces{"teh", "the", " ", "  ", "\n", "recieve", "word", "x", "'", "-", "don't", "co", "mpany", "ab1"};
  for (const bool oneParagraph : {false, true}) {
    Checked checked;
    QString start;
    for (int i = 0; i < 60; ++i)
      start += (i % 7 == 0 && !oneParagraph) ? QStringLiteral("teh words here\n") : QStringLiteral("teh words here ");
    checked.box.setText(start);
    QVERIFY(checked.settle());
    // Fixed seeds, so a failing round comes back the same on the next run.
    QRandomGenerator random(oneParagraph ? 2 : 1);
    for (int round = 0; round < 300; ++round) {
      QTextDocument* document = checked.box.document();
      // The count includes the document's closing paragraph mark, which cannot be edited.
      // Positions from 0 to length, the end included, are all used.
      const int length = document->characterCount() - 1;
      QTextCursor edit(document);
      const int at = random.bounded(length + 1);
      edit.setPosition(at);
      if (random.bounded(3) == 0)
        edit.setPosition(std::min(length, at + random.bounded(8)), QTextCursor::KeepAnchor);
      QString inserted;
      for (int n = random.bounded(3); n > 0; --n)
        inserted += pieces.at(random.bounded(int(pieces.size())));
      if (oneParagraph)
        inserted.replace(QLatin1Char('\n'), QLatin1Char(' '));
      edit.insertText(inserted);
      QVERIFY(checked.settle());
      QCOMPARE(underlined(checked.box), misspelt(checked.box));
    }
  }
}

QTEST_MAIN(ContentCheckTest)
#include "tst_contentcheck.moc"
