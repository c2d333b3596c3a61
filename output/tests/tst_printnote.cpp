/*
 * Prints notes with printnotepage() into PDF files and measures the result: the place, size and
 * order of the lines, the underline, wrapping, page breaks and fonts. Most tests go through
 * print(), which picks the PDF, makes the printer, prints and notes the printable area. They then
 * read the file back with printedpdf and compare its boxes with that area, both in points from the
 * page's top left corner. The expected widths rely on the font being monospaced.
 */
#include "printedpdf.h"
#include "printednote.h"
#include "printer.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Liberation Mono, which stands in for Courier New, is 0.6 em wide.
constexpr qreal kAdvancePerPoint = 0.6;
// The rule and the credit are the last two printed lines of a note, in this order.
const QString kRule(40, QLatin1Char('_'));
const QString kCredit = QStringLiteral("Jotterly by Orvane");

// What one print gave. Without a failure the PDF is there to be read; if no printer could be made,
// the printable area stays empty.
struct Printout {
  QString pdf;
  QRectF printable;  // the printer's printable area, in points
  std::optional<QString> failure;
};

// The font size in points that a monospaced line's width tells.
qreal pointsOf(const printedpdf::Line& line) {
  // For example, "[1] Shopping" has 12 characters, so at 14 points it is 12 * 0.6 * 14 = 100.8
  // points wide, and 100.8 / (12 * 0.6) gives 14 again. Blanks count as well, since they are as
  // wide as letters.
  return line.box.width() / (line.text.size() * kAdvancePerPoint);
}

QStringList textsOf(const QList<printedpdf::Line>& lines) {
  QStringList texts;
  for (const printedpdf::Line& line : lines)
    texts << line.text;
  return texts;
}

// The longest run of dark pixels in the image's rows top..bottom (excluded).
int longestDarkRun(const QImage& image, int top, int bottom) {
  // Letters give short runs and an underline one long run, which is how the two are told apart.
  // The count starts again at each light pixel and on each row, and rows outside the image are
  // skipped.
  int longest = 0;
  for (int y = qMax(0, top); y < qMin(bottom, image.height()); ++y) {
    int run = 0;
    for (int x = 0; x < image.width(); ++x) {
      run = qGray(image.pixel(x, y)) < 128 ? run + 1 : 0;
      longest = qMax(longest, run);
    }
  }
  return longest;
}

}  // namespace

class PrintNoteTest : public QObject {
  Q_OBJECT

 private:
  // Prints under the same name replace one another, so a test that needs two PDFs at once has to
  // name them.
  Printout print(const QString& title, const QString& content, const QString& name = QStringLiteral("note.pdf"));
  QTemporaryDir m_folder;

 private slots:
  void cleanup();
  void theItemsFollowOneAnotherAtTheLeftEdge();
  void thePageIsA4InLiberationMonoBoldAndRegular();
  void theUnderlineRunsThirtyCharactersPastTheTitle_data();
  void theUnderlineRunsThirtyCharactersPastTheTitle();
  void anEmptyNoteStillGivesTheRuleAndTheCredit();
  void aLongNoteGoesOnToFurtherPages();
  void aLineWiderThanThePageWraps_data();
  void aLineWiderThanThePageWraps();
  void twoPrintsInARowAreTheSame();
  void aPrinterThatCannotStartGivesAMessage();
};

Printout PrintNoteTest::print(const QString& title, const QString& content, const QString& name) {
  Printout printout{m_folder.filePath(name), {}, {}};
  windowsystem::printToPdfForTesting(printout.pdf);
  QString whyNot;
  // Made only after the destination is set, since that is where the printer will print.
  const std::unique_ptr<QPrinter> printer = windowsystem::defaultPrinter(&whyNot);
  if (!printer) {
    printout.failure = whyNot;
    return printout;
  }
  printout.failure = output::printnotepage(*printer, title, content, output::programCredits());
  // Asked for in points to match the boxes that printedpdf reads from the PDF.
  printout.printable = printer->pageLayout().paintRect(QPageLayout::Point);
  return printout;
}

void PrintNoteTest::cleanup() { windowsystem::resetPrinterForTesting(); }

void PrintNoteTest::theItemsFollowOneAnotherAtTheLeftEdge() {
  // A lone LF breaks a line like CR LF.
  const Printout printout = print(QStringLiteral("[1] Shopping"), QStringLiteral("Milk\r\nBread\nEggs and ham"));
  QVERIFY2(!printout.failure, qPrintable(printout.failure.value_or(QString())));
  const QList<printedpdf::Line> lines = printedpdf::lines(printout.pdf);
  QCOMPARE(textsOf(lines), (QStringList{"[1] Shopping", "Milk", "Bread", "Eggs and ham", kRule, kCredit}));

  // The title has 14 points, the content and the rule 12, the credit 10.
  const QList<qreal> points = {14, 12, 12, 12, 12, 10};
  // Free lines above each line, in the font of the line before it (of the
  // title for the two blank lines at the top).
  const QList<int> freeLinesAbove = {2, 0, 0, 0, 1, 0};
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const printedpdf::Line& line = lines.at(i);
    QCOMPARE(line.page, 1);
    QVERIFY2(qAbs(line.box.left() - printout.printable.left()) < 0.5, qPrintable(line.text));
    QVERIFY2(qAbs(pointsOf(line) - points.at(i)) < 0.1, qPrintable(line.text));
    // The first line has none before it, so it is measured from the top of the printable area with
    // its own height: two free lines put its top two heights down. The rule sits one content
    // line's height below the end of the content.
    const qreal lineAbove = i == 0 ? printout.printable.top() : lines.at(i - 1).box.bottom();
    const qreal height = i == 0 ? line.box.height() : lines.at(i - 1).box.height();
    QVERIFY2(qAbs(line.box.top() - (lineAbove + freeLinesAbove.at(i) * height)) < 0.5, qPrintable(line.text));
  }
}

void PrintNoteTest::thePageIsA4InLiberationMonoBoldAndRegular() {
  const Printout printout = print(QStringLiteral("Title"), QStringLiteral("Text"));
  QVERIFY(!printout.failure);
  QCOMPARE(printedpdf::pageCount(printout.pdf), 1);
  const QSizeF size = printedpdf::pageSize(printout.pdf);
  // A4 is 210 by 297 mm, which is 595.28 by 841.89 points.
  QCOMPARE(qRound(size.width()), 595);
  QCOMPARE(qRound(size.height()), 842);
  QStringList fonts = printedpdf::fonts(printout.pdf);
  fonts.sort();
  fonts.removeDuplicates();
  QCOMPARE(fonts, (QStringList{"LiberationMono", "LiberationMono-Bold"}));
}

void PrintNoteTest::theUnderlineRunsThirtyCharactersPastTheTitle_data() {
  QTest::addColumn<QString>("title");
  QTest::newRow("title") << QStringLiteral("[3] Shopping");
  QTest::newRow("no title") << QString();
}

void PrintNoteTest::theUnderlineRunsThirtyCharactersPastTheTitle() {
  QFETCH(QString, title);
  const Printout printout = print(title, QStringLiteral("Milk"));
  QVERIFY(!printout.failure);
  const QList<printedpdf::Line> lines = printedpdf::lines(printout.pdf);
  // An empty title leaves no words on its line, so the content is then the first line found.
  const printedpdf::Line& content = lines.at(title.isEmpty() ? 0 : 1);
  QCOMPARE(content.text, QStringLiteral("Milk"));

  // At 72 dpi a pixel is a point. Only the title's line lies between the
  // top of the printable area and the content.
  const QImage page = printedpdf::pageImage(printout.pdf, 1, 72);
  QVERIFY2(!page.isNull(), qPrintable(printedpdf::lastError()));
  const int underline = longestDarkRun(page, qRound(printout.printable.top()), qFloor(content.box.top()));
  // A 14 point character is 8.4 points wide. "[3] Shopping" has 12 characters, so 42 * 8.4 = 352.8
  // points are expected; with no title it is 30 * 8.4 = 252. Two pixels are allowed for rounding
  // at the ends.
  const qreal expected = (title.size() + 30) * 14 * kAdvancePerPoint;
  QVERIFY2(qAbs(underline - expected) <= 2, qPrintable(QStringLiteral("%1 points long").arg(underline)));
}

void PrintNoteTest::anEmptyNoteStillGivesTheRuleAndTheCredit() {
  const Printout printout = print(QString(), QString());
  QVERIFY(!printout.failure);
  QCOMPARE(printedpdf::pageCount(printout.pdf), 1);
  const QList<printedpdf::Line> lines = printedpdf::lines(printout.pdf);
  // The title's and the content's lines take up room but hold no words, so only these two are
  // found.
  QCOMPARE(textsOf(lines), (QStringList{kRule, kCredit}));
  // Below the two free lines and the title's line: an empty line and a free
  // line of 12 points, each as high as the rule's own line.
  const printedpdf::Line& rule = lines.at(0);
  // The three title-size lines are counted with the bare font size, not their line height, so this
  // is a lower limit and not an exact position.
  QVERIFY(rule.box.top() > printout.printable.top() + 3 * 14 + 2 * rule.box.height());
}

void PrintNoteTest::aLongNoteGoesOnToFurtherPages() {
  QStringList content;
  // Numbered from 001 to 200, so a line lost, doubled or moved at a page break shows in the
  // comparison. At 12 points each they need at least 2400 points, far more than one page has.
  for (int i = 1; i <= 200; ++i)
    content << QStringLiteral("Line %1").arg(i, 3, 10, QLatin1Char('0'));
  const Printout printout = print(QStringLiteral("Long"), content.join(QLatin1String("\r\n")));
  QVERIFY(!printout.failure);
  const int pages = printedpdf::pageCount(printout.pdf);
  QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));

  const QList<printedpdf::Line> lines = printedpdf::lines(printout.pdf);
  QCOMPARE(textsOf(lines), (QStringList{"Long"} + content + QStringList{kRule, kCredit}));
  // The credit stands on the last page, so no blank page follows it.
  QCOMPARE(lines.last().page, pages);
  // Starts at the second line because each is compared with the one before it.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const printedpdf::Line& line = lines.at(i);
    QVERIFY2(line.box.bottom() <= printout.printable.bottom() + 0.5, qPrintable(line.text));
    QVERIFY2(qAbs(line.box.left() - printout.printable.left()) < 0.5, qPrintable(line.text));
    if (line.page != lines.at(i - 1).page) {
      // Each further page starts at the top, in the same 12 point font.
      QCOMPARE(line.page, lines.at(i - 1).page + 1);
      QVERIFY2(qAbs(line.box.top() - printout.printable.top()) < 0.5, qPrintable(line.text));
      QVERIFY2(qAbs(pointsOf(line) - 12) < 0.1, qPrintable(line.text));
    }
  }
}

void PrintNoteTest::aLineWiderThanThePageWraps_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("content");
  QString digits;
  // Each turn adds ten characters, such as "--------49", which makes 500 without a blank. At 7.2
  // points each that is 3600 points, several times the page's width.
  for (int i = 0; i < 50; ++i)
    digits += QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('-'));
  QString words;
  for (int i = 0; i < 40; ++i)
    words += QStringLiteral("word%1 ").arg(i);
  QTest::newRow("no blank to break at") << QStringLiteral("Digits") << digits;
  QTest::newRow("words") << QStringLiteral("Words") << words.trimmed();
  // The forty characters alone take 336 points, but with the thirty underlined ones after them it
  // is 588, close to the full 595 points of the paper.
  QTest::newRow("title of forty characters") << QStringLiteral("[1] A title of forty characters, exactly")
                                             << QStringLiteral("Short");
}

void PrintNoteTest::aLineWiderThanThePageWraps() {
  QFETCH(QString, title);
  QFETCH(QString, content);
  const Printout printout = print(title, content);
  QVERIFY(!printout.failure);
  QCOMPARE(printedpdf::pageCount(printout.pdf), 1);
  QList<printedpdf::Line> lines = printedpdf::lines(printout.pdf);
  // Taken from the end, so the credit comes off first and then the rule; what remains is the title
  // and the content.
  QCOMPARE(lines.takeLast().text, kCredit);
  QCOMPARE(lines.takeLast().text, kRule);
  QVERIFY(lines.size() >= 2);

  QString printed;
  for (const printedpdf::Line& line : lines) {
    QVERIFY2(qAbs(line.box.left() - printout.printable.left()) < 0.5, qPrintable(line.text));
    QVERIFY2(line.box.right() <= printout.printable.right() + 0.5, qPrintable(line.text));
    printed += line.text;
  }
  const QString expected = title + content;
  // Blanks are dropped on both sides, because those at a wrap do not come back from the PDF. The
  // other characters must all be there, in order.
  QCOMPARE(printed.remove(QLatin1Char(' ')), QString(expected).remove(QLatin1Char(' ')));
  // Only the row with the long title has forty characters here. Its wrapped blanks hold no words,
  // so the content still follows as the second line found.
  if (title.size() == 40)
    QCOMPARE(lines.at(1).text, QStringLiteral("Short"));  // only blanks wrapped off the title
  else
    QVERIFY(lines.size() >= 3);  // the title and at least two pieces of the text
}

void PrintNoteTest::twoPrintsInARowAreTheSame() {
  const QString title = QStringLiteral("[1] Again");
  const QString content = QStringLiteral("Once\r\nand once more");
  // Both prints happen in one process, so anything the first left changed, such as a position or a
  // font, would show in the second.
  const Printout first = print(title, content, QStringLiteral("first.pdf"));
  const Printout second = print(title, content, QStringLiteral("second.pdf"));
  QVERIFY(!first.failure && !second.failure);
  const QList<printedpdf::Word> words = printedpdf::words(first.pdf);
  const QList<printedpdf::Word> wordsAgain = printedpdf::words(second.pdf);
  QVERIFY(!words.isEmpty());
  // Checked before the loop, which uses the same index in both lists.
  QCOMPARE(wordsAgain.size(), words.size());
  for (qsizetype i = 0; i < words.size(); ++i) {
    const printedpdf::Word& again = wordsAgain.at(i);
    QCOMPARE(again.text, words.at(i).text);
    QCOMPARE(again.page, words.at(i).page);
    QCOMPARE(again.box, words.at(i).box);
  }
  QCOMPARE(printedpdf::pageImage(second.pdf, 1, 30), printedpdf::pageImage(first.pdf, 1, 30));
}

void PrintNoteTest::aPrinterThatCannotStartGivesAMessage() {
  const QString path = m_folder.filePath(QStringLiteral("missing/note.pdf"));
  windowsystem::printToPdfForTesting(path);
  const std::unique_ptr<QPrinter> printer = windowsystem::defaultPrinter();
  // The missing folder does not keep a printer from being made; the failure shows only when the
  // document is started.
  QVERIFY(printer);
  QCOMPARE(output::printnotepage(*printer, QStringLiteral("T"), QStringLiteral("C"), output::programCredits()),
           QStringLiteral("Could not print on %1: the printer did not start the document.").arg(path));
}

// Fonts and QPrinter need a GUI application, which this macro sets up.
QTEST_MAIN(PrintNoteTest)
#include "tst_printnote.moc"
