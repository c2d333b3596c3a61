#include "cupsserver.h"
#include "jobanswers.h"
#include "printedpdf.h"
#include "printednote.h"
#include "printer.h"
#include "printjob.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QScopeGuard>
#include <QTest>

#include <cups/ipp.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString kQueue = QStringLiteral("jotterly-test");

}  // namespace

// Prints through the system's printing as the program does, onto a print
// queue of a scheduler the test starts itself.
class PrintQueueTest : public QObject {
  Q_OBJECT

 public:
  explicit PrintQueueTest(CupsServer& server) : m_server(server) {}

 private:
  CupsServer& m_server;

 private slots:
  void initTestCase();
  void aServerWithoutQueuesGivesNoPrinter();
  void theNoteReachesTheDefaultQueue();
  void aQueueTurningJobsAwayGivesAMessage();
  void aJobGivesTheQueuesAnswer_data();
  void aJobGivesTheQueuesAnswer();
  void aServerThatDoesNotAnswerIsGivenUpInTime();
  void noServerGivesNoPrinter();
};

void PrintQueueTest::initTestCase() {
  QString whyNot;
  if (!m_server.start(&whyNot))
    QSKIP(qPrintable(QStringLiteral("no print scheduler of our own: ") + whyNot));
}

void PrintQueueTest::aServerWithoutQueuesGivesNoPrinter() {
  QString whyNot;
  QVERIFY(!windowsystem::defaultPrinter(&whyNot));
  QCOMPARE(whyNot, QStringLiteral("No printer is available."));
}

void PrintQueueTest::theNoteReachesTheDefaultQueue() {
  QString whyNot;
  QVERIFY2(m_server.addQueue(kQueue, &whyNot), qPrintable(whyNot));
  const std::unique_ptr<QPrinter> printer = windowsystem::defaultPrinter(&whyNot);
  QVERIFY2(printer, qPrintable(whyNot));
  QCOMPARE(printer->printerName(), kQueue);

  const auto failed = output::printnotepage(*printer, QStringLiteral("[1] To the queue"),
                                            QStringLiteral("First line\r\nSecond line"), output::programCredits());
  QVERIFY2(!failed, qPrintable(failed.value_or(QString())));
  const QList<CupsServer::Job> jobs = m_server.waitForJobs();
  QCOMPARE(jobs.size(), 1);
  QVERIFY2(jobs.first().state == IPP_JSTATE_COMPLETED, qPrintable(m_server.errorLog()));

  // What the program handed over is the document the queue received.
  const QStringList documents = m_server.spooledDocuments();
  QCOMPARE(documents.size(), 1);
  const QList<printedpdf::Line> lines = printedpdf::lines(documents.first());
  QStringList texts;
  for (const printedpdf::Line& line : lines)
    texts << line.text;
  QCOMPARE(texts, (QStringList{"[1] To the queue", "First line", "Second line", QString(40, QLatin1Char('_')),
                               "Jotterly by Orvane"}));
  const QSizeF size = printedpdf::pageSize(documents.first());
  QCOMPARE(qRound(size.width()), 595);
  QCOMPARE(qRound(size.height()), 842);
  // The margins are the queue's printable area on A4: 18 points left, 36 top.
  QCOMPARE(qRound(lines.first().box.left()), 18);
  QVERIFY(lines.first().box.top() > 36 + 2 * 14);
  QVERIFY(printedpdf::plainText(m_server.queueOutput(kQueue)).contains(QStringLiteral("[1] To the queue")));
}

void PrintQueueTest::aQueueTurningJobsAwayGivesAMessage() {
  QString whyNot;
  if (m_server.spooledDocuments().isEmpty())
    QVERIFY2(m_server.addQueue(kQueue, &whyNot), qPrintable(whyNot));
  const qsizetype jobsBefore = m_server.waitForJobs().size();
  QVERIFY2(m_server.setAcceptingJobs(kQueue, false, &whyNot), qPrintable(whyNot));
  const std::unique_ptr<QPrinter> printer = windowsystem::defaultPrinter(&whyNot);
  QVERIFY2(printer, qPrintable(whyNot));

  const auto failed =
      output::printnotepage(*printer, QStringLiteral("Lost?"), QStringLiteral("No"), output::programCredits());
  QVERIFY(failed);
  QVERIFY2(failed->startsWith(QStringLiteral("Could not print on %1: ").arg(kQueue)), qPrintable(*failed));
  QVERIFY2(failed->contains(QStringLiteral("not accepting jobs")), qPrintable(*failed));
  QCOMPARE(m_server.waitForJobs().size(), jobsBefore);

  // Once the queue takes jobs again, so does the program.
  QVERIFY2(m_server.setAcceptingJobs(kQueue, true, &whyNot), qPrintable(whyNot));
  const std::unique_ptr<QPrinter> again = windowsystem::defaultPrinter(&whyNot);
  QVERIFY(again);
  QCOMPARE(output::printnotepage(*again, QStringLiteral("Found"), QStringLiteral("Yes"), output::programCredits()),
           std::nullopt);
  QCOMPARE(m_server.waitForJobs().size(), jobsBefore + 1);
}

// The answer of the queue to the hand-over is kept per thread: the job must
// ask for it on the thread that handed the document over.
void PrintQueueTest::aJobGivesTheQueuesAnswer_data() {
  QTest::addColumn<bool>("accepting");
  QTest::newRow("accepting") << true;
  QTest::newRow("turning jobs away") << false;
}

void PrintQueueTest::aJobGivesTheQueuesAnswer() {
  QFETCH(bool, accepting);
  QString whyNot;
  QVERIFY2(m_server.addQueue(kQueue, &whyNot), qPrintable(whyNot));
  const qsizetype jobsBefore = m_server.waitForJobs().size();
  QVERIFY2(m_server.setAcceptingJobs(kQueue, accepting, &whyNot), qPrintable(whyNot));
  const auto accept = qScopeGuard([this] { m_server.setAcceptingJobs(kQueue, true, nullptr); });

  output::PrintJob job(QStringLiteral("By the job"), QStringLiteral("on its thread"), output::programCredits());
  JobAnswers answers;
  QVERIFY(runToEnd(job, answers));
  if (accepting) {
    QCOMPARE(answers.failure, std::nullopt);
    QCOMPARE(m_server.waitForJobs().size(), jobsBefore + 1);
    QVERIFY(printedpdf::plainText(m_server.spooledDocuments().last()).contains(QStringLiteral("By the job")));
  } else {
    QVERIFY(answers.failure);
    QVERIFY2(answers.failure->startsWith(QStringLiteral("Could not print on %1: ").arg(kQueue)),
             qPrintable(*answers.failure));
    QVERIFY2(answers.failure->contains(QStringLiteral("not accepting jobs")), qPrintable(*answers.failure));
    QCOMPARE(m_server.waitForJobs().size(), jobsBefore);
  }
}

// A scheduler that takes requests and answers none (stopped with SIGSTOP):
// the job gives up at its limit, and what its thread brings back once the
// server goes on neither prints nor answers again.
void PrintQueueTest::aServerThatDoesNotAnswerIsGivenUpInTime() {
  QString whyNot;
  QVERIFY2(m_server.addQueue(kQueue, &whyNot), qPrintable(whyNot));
  const qsizetype jobsBefore = m_server.waitForJobs().size();
  const qsizetype documentsBefore = m_server.spooledDocuments().size();
  constexpr auto kLimit = 1500ms;
  output::PrintJob::setTimeLimitForTesting(kLimit);
  m_server.freeze();
  const auto thaw = qScopeGuard([this] {
    m_server.thaw();
    output::PrintJob::resetTimeLimitForTesting();
  });

  output::PrintJob abandoned(QStringLiteral("Abandoned"), QStringLiteral("never printed"), output::programCredits());
  JobAnswers answers;
  QElapsedTimer clock;
  clock.start();
  QVERIFY(runToEnd(abandoned, answers, 20000));
  const qint64 waited = clock.elapsed();
  QCOMPARE(answers.failure, QStringLiteral("The print server does not answer."));
  // The limit's timer may run up to 5 % early, and the two clocks count
  // whole milliseconds each their own way.
  QVERIFY2(waited >= kLimit.count() * 95 / 100 - 2 && waited < kLimit.count() + 3000, qPrintable(QString::number(waited)));

  // A job that goes while its thread waits behind the abandoned one.
  auto gone = std::make_unique<output::PrintJob>(QStringLiteral("Gone"), QStringLiteral("never printed"),
                                                 output::programCredits());
  gone->start();
  gone.reset();

  m_server.thaw();
  output::PrintJob::resetTimeLimitForTesting();
  output::PrintJob after(QStringLiteral("After"), QStringLiteral("printed"), output::programCredits());
  JobAnswers afterAnswers;
  QVERIFY(runToEnd(after, afterAnswers));
  QCOMPARE(afterAnswers.failure, std::nullopt);
  QCOMPARE(m_server.waitForJobs().size(), jobsBefore + 1);
  const QStringList documents = m_server.spooledDocuments();
  QCOMPARE(documents.size(), documentsBefore + 1);
  QVERIFY(printedpdf::plainText(documents.last()).contains(QStringLiteral("After")));
  QCOMPARE(answers.count, 1);
}

void PrintQueueTest::noServerGivesNoPrinter() {
  m_server.stop();
  QString whyNot;
  QVERIFY(!windowsystem::defaultPrinter(&whyNot));
  QCOMPARE(whyNot, QStringLiteral("No printer is available."));

  output::PrintJob job(QStringLiteral("Nowhere"), QString(), output::programCredits());
  JobAnswers answers;
  QVERIFY(runToEnd(job, answers));
  QCOMPARE(answers.failure, QStringLiteral("No printer is available."));
}

int main(int argc, char** argv) {
  // Before the application: printing settles on its server at first use.
  CupsServer server;
  server.useInThisProcess();
  qputenv("LC_ALL", "C.UTF-8");  // the server's reasons in English, as the checks read them
  QApplication application(argc, argv);
  PrintQueueTest test(server);
  return QTest::qExec(&test, argc, argv);
}

#include "tst_printqueue.moc"
