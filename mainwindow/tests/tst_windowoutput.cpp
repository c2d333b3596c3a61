// The shown note as a web page and on paper, run from the main window; and
// the About window opened from it.

#include "windowfixture.h"

#include "cupsserver.h"
#include "htmlpage.h"
#include "pagecredits.h"
#include "printedpdf.h"
#include "printer.h"
#include "printjob.h"
#include "sysio.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <cups/ipp.h>

#include <chrono>

using namespace std::chrono_literals;
using windowsystem::CommonDialog;
using windowsystem::MessageBox;

namespace {

// Printing runs on a thread of its own; the print commands come back once
// it has ended.
[[nodiscard]] bool printEnded(const WindowFixture& f, int timeoutMs = 30000) {
  // Each poll looks the action up through the fixture, which first lets the windows settle, while
  // qWaitFor keeps events running. The result is false when the command is still off after
  // timeoutMs, so callers wrap it in QVERIFY.
  return QTest::qWaitFor([&f] { return f.action("m_printnote")->isEnabled(); }, timeoutMs);
}

}  // namespace

// Each test builds its own WindowFixture, so notes files and windows start fresh, while the print
// server is shared by all of them. Qt Test runs the slots in the order declared, and
// printsOnTheDefaultQueue expects exactly one job and one document, so a new test that spools to
// the server belongs after it.
class WindowOutputTest : public QObject {
  Q_OBJECT

 public:
  explicit WindowOutputTest(CupsServer& server) : m_server(server) {}

 private slots:
  void webPageOfTheShownNote_data();
  void webPageOfTheShownNote();
  void webPageCancelledWritesNothing();
  void webPageThatCannotBeWrittenSaysSo();
  void webPageWrittenButNotConfirmedSaysSo();
  void webPageThroughQtsOwnDialog();
  void printsTheShownNote();
  void printingWithoutAPrinterSaysSo();
  void printsOnTheDefaultQueue();
  void aPrintServerThatDoesNotAnswerHoldsNothingUp();
  void aboutWindowComesAndGoes();

 private:
  // Not owned: main() keeps the server alive for longer than this object.
  CupsServer& m_server;
};

void WindowOutputTest::webPageOfTheShownNote_data() {
  // The column's name and type must match the QFETCH in the test itself.
  QTest::addColumn<bool>("adding");
  QTest::newRow("shown note") << false;
  QTest::newRow("right after New Note") << true;
}

void WindowOutputTest::webPageOfTheShownNote() {
  QFETCH(bool, adding);
  WindowFixture f;
  f.openThreeNotes();
  // Rows count from 0, so this is the note "[1] Second", whose content holds a CR LF that the page
  // has to keep.
  f.select(1);
  if (adding)
    f.action("m_newnote")->trigger();
  // Read after New Note and before the export, so the expected page is built from what the boxes
  // hold at that moment, in either data row.
  const QString title = f.title()->text(), content = f.content()->text();
  const QString page = f.path(QStringLiteral("page"));
  // The answer has to be queued before the command asks for it. The name has no extension, and the
  // page is read back from exactly this path, so an extension added on the way would fail the
  // test.
  CommonDialog::queueAnswer(page);
  f.toolbarButton(QStringLiteral("Make HTML"))->trigger();
  f.settle();

  const auto uses = CommonDialog::takeUses();
  QCOMPARE(uses.size(), 1);
  QCOMPARE(uses[0].form, CommonDialog::Form::Save);
  QCOMPARE(uses[0].filter, QStringLiteral("HTML Files(*.html)|*.htm"));
  QCOMPARE(uses[0].flags, 4);
  QCOMPARE(uses[0].fileName, QString());
  const auto shown = MessageBox::takeShown();
  QCOMPARE(shown.size(), 1);
  QCOMPARE(shown[0].text, adding ? QStringLiteral("Content Comes Here") : QStringLiteral("two\r\nlines"));
  QCOMPARE(shown[0].title, QStringLiteral("Jotterly"));
  QCOMPARE(shown[0].icon, MessageBox::Icon::None);
  QCOMPARE(fileBytes(page), output::htmlpage(title, content, output::programCredits()));
  QVERIFY(fileBytes(page).contains(adding ? "Title comes Here" : "two\r\nlines"));
  // Making the page must leave the mode alone: a new note that was being added is still being
  // added.
  QCOMPARE(f.mode(), adding ? QStringLiteral("adding") : QStringLiteral("browsing"));
}

void WindowOutputTest::webPageCancelledWritesNothing() {
  WindowFixture f;
  f.openThreeNotes();
  // An empty optional stands for a cancelled dialog.
  CommonDialog::queueAnswer(std::nullopt);
  f.action("m_makehtml")->trigger();
  QCOMPARE(f.shownTexts(), QStringList{QStringLiteral("three")});  // only the content box
  // The one file is notes.jtf. Hidden files are listed too, so a temporary file left behind would
  // raise the count; the state and config folders do not count.
  QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void WindowOutputTest::webPageThatCannotBeWrittenSaysSo() {
  WindowFixture f;
  f.openThreeNotes();
  const QString existing = f.path(QStringLiteral("page.htm"));
  QFile old(existing);
  QVERIFY(old.open(QIODevice::WriteOnly));
  old.write("an older page");
  old.close();
  // The hook gives the errno a call is to fail with, or 0 to let it through. Here only the flush
  // of the file's data fails.
  notesfile::sysio::setFaultHook([](notesfile::sysio::Call call) {
    return call == notesfile::sysio::Call::SyncData ? EIO : 0;
  });
  CommonDialog::queueAnswer(existing);
  f.action("m_makehtml")->trigger();
  // The page is written on the disk queue, so the hook has to stay in place until the window has
  // settled.
  f.settle();
  // Removed before the checks: a failing QCOMPARE returns from the test at once and would leave
  // the hook set for the tests after it.
  notesfile::sysio::setFaultHook({});
  const QStringList shown = f.shownTexts();
  // First comes the content box, as in every export, then the message about the failure.
  QCOMPARE(shown.size(), 2);
  QVERIFY2(shown[1].contains(existing) && shown[1].contains(QStringLiteral("Input/output error")), qPrintable(shown[1]));
  QCOMPARE(fileBytes(existing), QByteArray("an older page"));
}

// The page is in place when the folder's flush fails: it was written, and
// the message says only that this could not be confirmed.
void WindowOutputTest::webPageWrittenButNotConfirmedSaysSo() {
  WindowFixture f;
  f.openThreeNotes();
  const QString page = f.path(QStringLiteral("page.htm"));
  notesfile::sysio::setFaultHook([](notesfile::sysio::Call call) {
    return call == notesfile::sysio::Call::SyncDir ? EIO : 0;
  });
  CommonDialog::queueAnswer(page);
  f.action("m_makehtml")->trigger();
  f.settle();
  notesfile::sysio::setFaultHook({});
  const QStringList shown = f.shownTexts();
  QCOMPARE(shown.size(), 2);
  QVERIFY2(shown[1].startsWith(QStringLiteral("The HTML page was written. ")) &&
               shown[1].contains(QStringLiteral("Input/output error")),
           qPrintable(shown[1]));
  QVERIFY(fileBytes(page).startsWith("<html><head>\r\n"));
}

void WindowOutputTest::webPageThroughQtsOwnDialog() {
  WindowFixture f;
  f.openThreeNotes();
  CommonDialog::setUseQtDialog(true);
  QString shownFilter;
  QStringList patterns;
  connect(f.get<CommonDialog>("CommonDialog1"), &CommonDialog::aboutToShow, this, [&](QFileDialog* dialog) {
    // The signal comes before the dialog is on show, so the zero timer puts the work off until the
    // event loop turns. With the dialog as its context, the call is dropped if the dialog goes
    // first.
    QTimer::singleShot(0, dialog, [&, dialog] {
      shownFilter = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
      patterns = dialog->findChild<QFileSystemModel*>()->nameFilters();
      dialog->setDirectory(f.dir.path());
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      // The keyboard focus takes effect only in the active window, so the dialog is made active
      // before the name box gets it.
      QApplication::setActiveWindow(dialog);
      name->setFocus();
      QTest::keyClicks(name, QStringLiteral("exported"));
      QTest::keyClick(name, Qt::Key_Return);
    });
  });
  f.action("m_makehtml")->trigger();
  f.settle();
  CommonDialog::setUseQtDialog(false);
  // The filter "HTML Files(*.html)|*.htm" is split at the bar: the left part is the text shown in
  // the combo box, the right part the pattern that picks the files listed.
  QCOMPARE(shownFilter, QStringLiteral("HTML Files(*.html)"));
  QCOMPARE(patterns, QStringList{QStringLiteral("*.htm")});
  QVERIFY(fileBytes(f.path(QStringLiteral("exported"))).startsWith("<html><head>\r\n"));
}

void WindowOutputTest::printsTheShownNote() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(1);
  const QString pdf = f.path(QStringLiteral("printed.pdf"));
  windowsystem::printToPdfForTesting(pdf);
  f.toolbarButton(QStringLiteral("Print"))->trigger();
  // Put back while the print may still be running: the job must have taken its target by the time
  // trigger() returns.
  windowsystem::resetPrinterForTesting();
  // What goes on paper is what the boxes held when Print was chosen.
  f.select(2);
  QVERIFY(printEnded(f));
  QVERIFY(f.shownTexts().isEmpty());
  QStringList texts;
  for (const printedpdf::Line& line : printedpdf::lines(pdf))
    texts << line.text;
  // The content "two\r\nlines" comes out as two printed lines, followed by a rule of 40
  // underscores and the credit.
  QCOMPARE(texts, (QStringList{"[1] Second", "two", "lines", QString(40, QLatin1Char('_')), "Jotterly by Orvane"}));
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
}

void WindowOutputTest::printingWithoutAPrinterSaysSo() {
  if (!m_server.isRunning())
    QSKIP("no print scheduler of our own here");
  m_server.stop();
  WindowFixture f;
  f.openThreeNotes();
  f.action("m_newnote")->trigger();
  f.typeInto(f.content(), QStringLiteral("typed, not saved"));
  f.action("m_printnote")->trigger();
  QVERIFY(printEnded(f));
  QCOMPARE(f.shownTexts(), QStringList{QStringLiteral("No printer is available.")});
  QCOMPARE(f.content()->text(), QStringLiteral("typed, not saved"));
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QString whyNot;
  // The later print tests use the same server and skip when it is not running.
  QVERIFY2(m_server.start(&whyNot), qPrintable(whyNot));
}

// Through a real print queue: what reaches it is the note on show.
void WindowOutputTest::printsOnTheDefaultQueue() {
  if (!m_server.isRunning())
    QSKIP("no print scheduler of our own here");
  QString whyNot;
  QVERIFY2(m_server.addQueue(QStringLiteral("window-test"), &whyNot), qPrintable(whyNot));
  WindowFixture f;
  f.openThreeNotes();
  f.select(0);
  f.action("m_printnote")->trigger();
  QVERIFY(printEnded(f));
  QVERIFY(f.shownTexts().isEmpty());
  const QList<CupsServer::Job> jobs = m_server.waitForJobs();
  QCOMPARE(jobs.size(), 1);
  QVERIFY2(jobs.first().state == IPP_JSTATE_COMPLETED, qPrintable(m_server.errorLog()));
  const QStringList documents = m_server.spooledDocuments();
  QCOMPARE(documents.size(), 1);
  const QString printed = printedpdf::plainText(documents.first());
  QVERIFY2(printed.contains(QStringLiteral("[1] First")) && printed.contains(QStringLiteral("one")), qPrintable(printed));
  QCOMPARE(qRound(printedpdf::pageSize(documents.first()).height()), 842);
}

// A scheduler that takes requests and answers none (stopped with SIGSTOP).
void WindowOutputTest::aPrintServerThatDoesNotAnswerHoldsNothingUp() {
  if (!m_server.isRunning())
    QSKIP("no print scheduler of our own here");
  QString whyNot;
  QVERIFY2(m_server.addQueue(QStringLiteral("window-test"), &whyNot), qPrintable(whyNot));
  // Earlier tests may have spooled documents already, so the check at the end compares against
  // this count.
  const qsizetype documentsBefore = m_server.spooledDocuments().size();
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  f.select(2);
  const QString status = f.status();
  // Makes sure there is a real status text, so that the later comparisons do not just match two
  // empty strings.
  QVERIFY(status.startsWith(QStringLiteral("Using ")));
  // Looked up before the clock starts, because the lookup waits for the windows to settle and that
  // time must not count against the 100 ms.
  QAction* printButton = f.toolbarButton(QStringLiteral("Print"));
  constexpr auto kLimit = 2000ms;
  output::PrintJob::setTimeLimitForTesting(kLimit);
  m_server.freeze();
  // A failing check returns from the test early, and the guard then still wakes the server and
  // restores the limit. When all goes well both calls are made twice, here and further down, so
  // they must bear repeating.
  const auto thaw = qScopeGuard([this] {
    m_server.thaw();
    output::PrintJob::resetTimeLimitForTesting();
  });

  QElapsedTimer clock;
  clock.start();
  printButton->trigger();
  QVERIFY2(clock.elapsed() < 100, qPrintable(QString::number(clock.elapsed())));
  bool turned = false;
  // Only a turning event loop can run this timer, so the flag shows that the window still responds
  // while the server is silent.
  QTimer::singleShot(0, window, [&turned] { turned = true; });
  QTRY_VERIFY_WITH_TIMEOUT(turned, 100);
  // Printing shows, and only the print commands are off.
  QCOMPARE(window->cursor().shape(), Qt::BusyCursor);
  QVERIFY(!f.action("m_printnote")->isEnabled());
  QVERIFY(!printButton->isEnabled());
  QVERIFY(f.toolbarButton(QStringLiteral("Make HTML"))->isEnabled());
  QCOMPARE(f.status(), status);
  QVERIFY(f.shownTexts().isEmpty());

  QVERIFY(printEnded(f, kLimit.count() + 5000));
  // With the limit at 2000 ms the wait must come to at least 1900 ms, which shows that the print
  // ended at its limit and not through an early refusal.
  const qint64 waited = clock.elapsed();
  // The limit's timer may run up to 5 % early.
  QVERIFY2(waited >= kLimit.count() * 95 / 100, qPrintable(QString::number(waited)));
  QCOMPARE(f.shownTexts(), QStringList{QStringLiteral("The print server does not answer.")});
  QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
  QVERIFY(printButton->isEnabled());
  QCOMPARE(f.status(), status);

  // Once the server goes on, printing does too; the print given up on never
  // comes out.
  m_server.thaw();
  output::PrintJob::resetTimeLimitForTesting();
  f.select(1);
  f.action("m_printnote")->trigger();
  QVERIFY(printEnded(f));
  QVERIFY(f.shownTexts().isEmpty());
  m_server.waitForJobs();
  const QStringList documents = m_server.spooledDocuments();
  // One more document, not two: the print given up on would have made the second.
  QCOMPARE(documents.size(), documentsBefore + 1);
  const QString printed = printedpdf::plainText(documents.last());
  QVERIFY2(printed.contains(QStringLiteral("[1] Second")), qPrintable(printed));
  QCOMPARE(f.status(), status);
}

void WindowOutputTest::aboutWindowComesAndGoes() {
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  // Only visible windows count, so one that is closed but not yet deleted is left out.
  const auto aboutWindows = [] {
    QList<QWidget*> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QLatin1String("frmAbout") && top->isVisible())
        found << top;
    }
    return found;
  };
  f.action("m_aboutjt")->trigger();
  QCOMPARE(aboutWindows().size(), 1);
  // A QPointer turns null once its window is deleted, which is how the test sees the window go.
  QPointer<QWidget> first = aboutWindows().first();
  QTRY_COMPARE(first->findChild<QLabel*>(QStringLiteral("lab_version"))->text(), QStringLiteral("Revision 1.2"));

  // About again: a new window replaces the open one.
  f.toolbarButton(QStringLiteral("About JT"))->trigger();
  // Polled, since the deletion may have to wait for the event loop.
  QTRY_VERIFY(!first);
  QCOMPARE(aboutWindows().size(), 1);
  QPointer<QWidget> second = aboutWindows().first();

  // Exit with the About window open closes both.
  f.action("m_exit")->trigger();
  QVERIFY(!window->isVisible());
  QTRY_VERIFY(!second);
}

// The server is declared first and so destroyed last, after the test object that refers to it.
// When it cannot start, the run goes on and the tests that need it skip themselves.
int main(int argc, char* argv[]) {
  CupsServer server;
  server.useInThisProcess();
  QApplication app(argc, argv);
  QString whyNot;
  if (!server.start(&whyNot))
    qWarning("print tests skip: %s", qPrintable(whyNot));
  WindowOutputTest test(server);
  return QTest::qExec(&test, argc, argv);
}

#include "tst_windowoutput.moc"
