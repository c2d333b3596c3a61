/*
 * Prints notes through PrintJob into PDF files and reads them back, once beside the same note
 * printed directly by printnotepage(). Each test names the PDF to print to before it makes a
 * printer or a job, and JobAnswers collects what the job reports. That destination is shared by
 * the whole process, so it is reset after each test.
 */
#include "jobanswers.h"
#include "printedpdf.h"
#include "printednote.h"
#include "printer.h"
#include "printjob.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <optional>

// A print job prints on a thread of its own what printnotepage() prints on
// the calling thread, into a PDF file here.
class PrintJobTest : public QObject {
  Q_OBJECT

 private:
  // The folder is shared by all tests of the class, so each output needs a name of its own.
  QString pdf(const QString& name) const { return m_folder.filePath(name); }
  QTemporaryDir m_folder;

 private slots:
  void cleanup();
  void theJobPrintsWhatTheCallingThreadWould();
  void theJobPrintsWhereItWasSentWhenMade();
  void aFailureComesBackAsTheMessage();
};

// QtTest calls this after each test, a failed one included, so no test inherits another's
// destination.
void PrintJobTest::cleanup() { windowsystem::resetPrinterForTesting(); }

void PrintJobTest::theJobPrintsWhatTheCallingThreadWould() {
  const QString title = QStringLiteral("[1] Threads");
  const QString content = QStringLiteral("Painted\r\nelsewhere, in Courier");
  windowsystem::printToPdfForTesting(pdf(QStringLiteral("here.pdf")));
  const std::unique_ptr<QPrinter> printer = windowsystem::defaultPrinter();
  QVERIFY(printer);
  QCOMPARE(output::printnotepage(*printer, title, content, output::programCredits()), std::nullopt);

  const QString threaded = pdf(QStringLiteral("threaded.pdf"));
  windowsystem::printToPdfForTesting(threaded);
  output::PrintJob job(title, content, output::programCredits());
  JobAnswers answers;
  answers.listenTo(job);
  job.start();
  // The document comes while this thread takes no events: another thread
  // printed it.
  QDeadlineTimer deadline(20000);
  // Sleeping handles no events, so an answer sent to this thread stays waiting while the file
  // grows. A missing file has size 0, and a new QFileInfo each time avoids a remembered size.
  while (QFileInfo(threaded).size() == 0 && !deadline.hasExpired())
    QThread::msleep(10);
  QVERIFY(QFileInfo(threaded).size() > 0);
  QCOMPARE(answers.count, 0);
  // This wait does handle events, which lets the answer through.
  QVERIFY(QTest::qWaitFor([&answers] { return answers.count > 0; }, 20000));
  QCOMPARE(answers.failure, std::nullopt);

  // The same words in the same places, in the same fonts: fonts work on the
  // printing thread as on this one.
  const QList<printedpdf::Line> expected = printedpdf::lines(pdf(QStringLiteral("here.pdf")));
  const QList<printedpdf::Line> lines = printedpdf::lines(threaded);
  // The title, two lines of content, the rule and the credit.
  QCOMPARE(lines.size(), 5);
  QCOMPARE(lines.size(), expected.size());
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QCOMPARE(lines.at(i).text, expected.at(i).text);
    QCOMPARE(lines.at(i).box, expected.at(i).box);
  }
  // Only which fonts occur matters here, not their order or how often each is listed.
  QStringList fonts = printedpdf::fonts(threaded);
  fonts.sort();
  fonts.removeDuplicates();
  QCOMPARE(fonts, (QStringList{"LiberationMono", "LiberationMono-Bold"}));
  // The picture also covers what the text tools do not report, such as drawn lines.
  QCOMPARE(printedpdf::pageImage(threaded, 1, 30), printedpdf::pageImage(pdf(QStringLiteral("here.pdf")), 1, 30));
  QCOMPARE(answers.count, 1);
}

void PrintJobTest::theJobPrintsWhereItWasSentWhenMade() {
  const QString sent = pdf(QStringLiteral("sent.pdf"));
  const QString later = pdf(QStringLiteral("later.pdf"));
  windowsystem::printToPdfForTesting(sent);
  output::PrintJob job(QStringLiteral("Sent"), QStringLiteral("here"), output::programCredits());
  // The destination changes after the job is made but before it runs, so a job that looked it up
  // only when started would create later.pdf.
  windowsystem::printToPdfForTesting(later);
  JobAnswers answers;
  QVERIFY(runToEnd(job, answers));
  QCOMPARE(answers.failure, std::nullopt);
  QVERIFY(printedpdf::plainText(sent).contains(QStringLiteral("Sent")));
  QVERIFY(!QFileInfo::exists(later));
}

void PrintJobTest::aFailureComesBackAsTheMessage() {
  // The folder "missing" is not created, so the PDF cannot be opened for writing.
  const QString path = pdf(QStringLiteral("missing/note.pdf"));
  windowsystem::printToPdfForTesting(path);
  output::PrintJob job(QStringLiteral("T"), QStringLiteral("C"), output::programCredits());
  JobAnswers answers;
  QVERIFY(runToEnd(job, answers));
  QCOMPARE(answers.failure,
           QStringLiteral("Could not print on %1: the printer did not start the document.").arg(path));
  // Handles events a little longer, so that a second answer would still arrive and be counted.
  QTest::qWait(100);
  QCOMPARE(answers.count, 1);
}

QTEST_MAIN(PrintJobTest)
#include "tst_printjob.moc"
