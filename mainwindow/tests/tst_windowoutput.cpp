// The shown note as a web page and on paper, run from the main window; and
// the About window opened from it.

#include "windowfixture.h"

#include "cupsserver.h"
#include "htmlpage.h"
#include "pagecredits.h"
#include "printedpdf.h"
#include "printer.h"
#include "sysio.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTimer>

#include <cups/ipp.h>

using windowsystem::CommonDialog;
using windowsystem::MessageBox;

class WindowOutputTest : public QObject {
  Q_OBJECT

 public:
  explicit WindowOutputTest(CupsServer& server) : m_server(server) {}

 private slots:
  void webPageOfTheShownNote_data();
  void webPageOfTheShownNote();
  void webPageCancelledWritesNothing();
  void webPageThatCannotBeWrittenSaysSo();
  void webPageThroughQtsOwnDialog();
  void printsTheShownNote();
  void printingWithoutAPrinterSaysSo();
  void printsOnTheDefaultQueue();
  void aboutWindowComesAndGoes();

 private:
  CupsServer& m_server;
};

void WindowOutputTest::webPageOfTheShownNote_data() {
  QTest::addColumn<bool>("adding");
  QTest::newRow("shown note") << false;
  QTest::newRow("right after New Note") << true;
}

void WindowOutputTest::webPageOfTheShownNote() {
  QFETCH(bool, adding);
  WindowFixture f;
  f.openThreeNotes();
  f.select(1);
  if (adding)
    f.action("m_newnote")->trigger();
  const QString title = f.title()->text(), content = f.content()->text();
  const QString page = f.path(QStringLiteral("page"));
  CommonDialog::queueAnswer(page);
  f.toolbarButton(QStringLiteral("Make HTML"))->trigger();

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
  QCOMPARE(f.mode(), adding ? QStringLiteral("adding") : QStringLiteral("browsing"));
}

void WindowOutputTest::webPageCancelledWritesNothing() {
  WindowFixture f;
  f.openThreeNotes();
  CommonDialog::queueAnswer(std::nullopt);
  f.action("m_makehtml")->trigger();
  QCOMPARE(f.shownTexts(), QStringList{QStringLiteral("three")});  // only the content box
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
  notesfile::sysio::setFaultHook([](notesfile::sysio::Call call) {
    return call == notesfile::sysio::Call::SyncData ? EIO : 0;
  });
  CommonDialog::queueAnswer(existing);
  f.action("m_makehtml")->trigger();
  notesfile::sysio::setFaultHook({});
  const QStringList shown = f.shownTexts();
  QCOMPARE(shown.size(), 2);
  QVERIFY2(shown[1].contains(existing) && shown[1].contains(QStringLiteral("Input/output error")), qPrintable(shown[1]));
  QCOMPARE(fileBytes(existing), QByteArray("an older page"));
}

void WindowOutputTest::webPageThroughQtsOwnDialog() {
  WindowFixture f;
  f.openThreeNotes();
  CommonDialog::setUseQtDialog(true);
  QString shownFilter;
  QStringList patterns;
  connect(f.get<CommonDialog>("CommonDialog1"), &CommonDialog::aboutToShow, this, [&](QFileDialog* dialog) {
    QTimer::singleShot(0, dialog, [&, dialog] {
      shownFilter = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
      patterns = dialog->findChild<QFileSystemModel*>()->nameFilters();
      dialog->setDirectory(f.dir.path());
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      QApplication::setActiveWindow(dialog);
      name->setFocus();
      QTest::keyClicks(name, QStringLiteral("exported"));
      QTest::keyClick(name, Qt::Key_Return);
    });
  });
  f.action("m_makehtml")->trigger();
  CommonDialog::setUseQtDialog(false);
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
  windowsystem::resetPrinterForTesting();
  QVERIFY(f.shownTexts().isEmpty());
  QStringList texts;
  for (const printedpdf::Line& line : printedpdf::lines(pdf))
    texts << line.text;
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
  QCOMPARE(f.shownTexts(), QStringList{QStringLiteral("No printer is available.")});
  QCOMPARE(f.content()->text(), QStringLiteral("typed, not saved"));
  QCOMPARE(f.mode(), QStringLiteral("adding"));
  QString whyNot;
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

void WindowOutputTest::aboutWindowComesAndGoes() {
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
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
  QPointer<QWidget> first = aboutWindows().first();
  QTRY_COMPARE(first->findChild<QLabel*>(QStringLiteral("lab_version"))->text(), QStringLiteral("Revision 1.2"));

  // About again: a new window replaces the open one.
  f.toolbarButton(QStringLiteral("About JT"))->trigger();
  QTRY_VERIFY(!first);
  QCOMPARE(aboutWindows().size(), 1);
  QPointer<QWidget> second = aboutWindows().first();

  // Exit with the About window open closes both.
  f.action("m_exit")->trigger();
  QVERIFY(!window->isVisible());
  QTRY_VERIFY(!second);
}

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
