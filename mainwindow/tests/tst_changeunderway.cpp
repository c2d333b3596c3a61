// A change under way: the window keeps answering while the disk is slow, its
// commands are off with a busy cursor, a busy bar comes only once the wait
// has gone on for a moment, closing waits for the change, and a change that
// happened is reported as done even where the disk did not confirm it.

#include "windowfixture.h"

#include "delayedprogress.h"
#include "sysio.h"

#include <QElapsedTimer>
#include <QProgressBar>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

using windowsystem::CommonDialog;
using windowsystem::MessageBox;
namespace sysio = durable::sysio;

namespace {

// Holds the disk queue's thread at its first call of one kind, as a slow
// disk would, until released. Made while the window is settled and gone
// once the queue has let go of it, so the hook never changes under a call.
class DiskGate {
 public:
  explicit DiskGate(sysio::Call held) {
    sysio::setFaultHook([this, held](sysio::Call call) {
      if (call == held && !m_used.exchange(true)) {
        m_holding = true;
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_open; });
        m_holding = false;
      }
      return 0;
    });
  }
  ~DiskGate() {
    release();
    DiskQueue::instance().waitForIdle();
    sysio::setFaultHook({});
  }

  // Whether the disk thread is held now; waits a while for it.
  [[nodiscard]] bool holds() const {
    return QTest::qWaitFor([this] { return m_holding.load(); }, 5000);
  }
  void release() {
    const std::lock_guard lock(m_mutex);
    m_open = true;
    m_wake.notify_all();
  }

 private:
  std::atomic<bool> m_used{false};
  std::atomic<bool> m_holding{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_open = false;
};

// The commands that are off while a change is under way, by objectName, and
// the toolbar's captions.
const char* const kMenuCommands[] = {"m_newfile",  "m_openfile",  "m_savefileas", "m_closefile", "m_newnote",
                                     "m_editnote", "m_deletenote", "m_makehtml",  "m_printnote"};
const char* const kToolbarCommands[] = {"Make HTML", "Print", "Open File", "New Note", "Edit", "Remove"};

}  // namespace

class ChangeUnderWayTest : public QObject {
  Q_OBJECT

 private slots:
  void commandsAreOffWhileAChangeIsUnderWay_data();
  void commandsAreOffWhileAChangeIsUnderWay();
  void theBusyBarComesAfterTheDelay();
  void closingWaitsForTheChange();
  void aCopyWhoseFolderFlushFailedIsReportedDone();

 private:
  // Starts command on the second of three notes (Save after New Note,
  // Update after Edit), with the window settled.
  static void start(WindowFixture& f, const QString& command);
};

void ChangeUnderWayTest::start(WindowFixture& f, const QString& command) {
  if (command == QLatin1String("Save")) {
    QTest::mouseClick(f.get<QToolButton>("cmdsave"), Qt::LeftButton);
  } else if (command == QLatin1String("Update")) {
    QTest::mouseClick(f.get<QToolButton>("cmdchanges"), Qt::LeftButton);
  } else if (command == QLatin1String("Delete Note")) {
    MessageBox::queueAnswer(MessageBox::Answer::Yes);
    f.get<QAction>("m_deletenote")->trigger();
  } else if (command == QLatin1String("Save File As")) {
    CommonDialog::queueAnswer(f.path(QStringLiteral("copy.jtf")));
    f.get<QAction>("m_savefileas")->trigger();
  } else {
    CommonDialog::queueAnswer(f.path(QStringLiteral("page.htm")));
    f.get<QAction>("m_makehtml")->trigger();
  }
}

void ChangeUnderWayTest::commandsAreOffWhileAChangeIsUnderWay_data() {
  QTest::addColumn<QString>("command");
  for (const char* command : {"Save", "Update", "Delete Note", "Save File As", "Make HTML"})
    QTest::newRow(command) << QString::fromLatin1(command);
}

void ChangeUnderWayTest::commandsAreOffWhileAChangeIsUnderWay() {
  QFETCH(QString, command);
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  f.select(1);
  if (command == QLatin1String("Save") || command == QLatin1String("Update")) {
    f.action(command == QLatin1String("Save") ? "m_newnote" : "m_editnote")->trigger();
    f.typeInto(f.content(), QStringLiteral("typed"));
  }
  const QString status = f.status();
  {
    DiskGate gate(sysio::Call::Write);
    start(f, command);
    QVERIFY(gate.holds());
    QVERIFY(window->changeUnderWay());
    for (const char* name : kMenuCommands)
      QVERIFY2(!f.get<QAction>(name)->isEnabled(), name);
    for (const char* caption : kToolbarCommands) {
      for (QAction* button : f.get<QToolBar>("Toolbar1")->actions())
        if (button->text() == QLatin1String(caption))
          QVERIFY2(!button->isEnabled(), caption);
    }
    for (const char* name : {"m_aboutjt", "m_exit"})
      QVERIFY2(f.get<QAction>(name)->isEnabled(), name);
    for (const char* name : {"cmdsave", "cmdcancel", "cmdchanges"})
      QVERIFY2(!f.get<QToolButton>(name)->isEnabled(), name);
    QVERIFY(f.get<windowsystem::TextBox>("txttitle")->isLocked());
    QVERIFY(f.get<windowsystem::MultiLineTextBox>("txtcontent")->isLocked());
    QCOMPARE(window->cursor().shape(), Qt::BusyCursor);
    QCOMPARE(f.get<QStatusBar>("StatusBar1")->currentMessage(), status);

    // The list's Delete key and its clicks choose and delete nothing.
    auto* list = f.get<windowsystem::ListBox>("List1");
    const int selected = list->currentRow();
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentRow(), selected);
    const int asked = command == QLatin1String("Delete Note") ? 1 : 0;  // before the change
    QCOMPARE(f.shownTextsNow().count(QStringLiteral("Delete Note?")), asked);
  }
  f.settle();
  QVERIFY(!window->changeUnderWay());
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  for (const char* name : kMenuCommands)
    QVERIFY2(f.action(name)->isEnabled(), name);
  QVERIFY(f.title()->isLocked());  // by the mode
  QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
}

void ChangeUnderWayTest::theBusyBarComesAfterTheDelay() {
  WindowFixture f;
  f.openThreeNotes();
  auto* bar = f.get<QProgressBar>("changeProgress");
  QVERIFY(bar->isHidden());
  const QString status = f.status();
  DiskGate gate(sysio::Call::Write);
  QElapsedTimer waited;
  waited.start();
  start(f, QStringLiteral("Delete Note"));
  QVERIFY(gate.holds());
  qint64 shownAfter = -1;
  while (waited.elapsed() < 3000) {
    if (bar->isVisible()) {
      shownAfter = waited.elapsed();
      break;
    }
    QTest::qWait(5);
  }
  // Both clocks count whole milliseconds.
  QVERIFY2(shownAfter >= DelayedProgress::kDelayMilliseconds - 1, qPrintable(QString::number(shownAfter)));
  QCOMPARE(f.get<QStatusBar>("StatusBar1")->currentMessage(), status);  // the bar is beside the text
  gate.release();
  f.settle();
  QVERIFY(bar->isHidden());
  QCOMPARE(f.list()->count(), 2);
}

// Closing while a change is under way: the window stays until the change
// and the refresh after it are done, then closes.
void ChangeUnderWayTest::closingWaitsForTheChange() {
  WindowFixture f;
  mainfrm* window = f.openThreeNotes();
  {
    DiskGate gate(sysio::Call::Write);
    start(f, QStringLiteral("Delete Note"));
    QVERIFY(gate.holds());
    window->close();
    QTest::qWait(50);
    QVERIFY(window->isVisible());
  }
  QTRY_VERIFY(!window->isVisible());
  QCOMPARE(notesfile::listnotes(f.path()).value().notes.size(), std::size_t(2));
  QCOMPARE(f.list()->count(), 2);  // the refresh after the change ran first
}

// The copy is in place when the folder's flush fails: it happened, so it is
// reported as copied, with what could not be confirmed, and the window goes
// on as after any copy.
void ChangeUnderWayTest::aCopyWhoseFolderFlushFailedIsReportedDone() {
  WindowFixture f;
  f.openThreeNotes();
  f.select(0);
  sysio::setFaultHook([](sysio::Call call) { return call == sysio::Call::SyncDir ? EIO : 0; });
  CommonDialog::queueAnswer(f.path(QStringLiteral("copy.jtf")));
  f.action("m_savefileas")->trigger();
  f.settle();
  sysio::setFaultHook({});
  const QStringList shown = f.shownTexts();
  QCOMPARE(shown.size(), 1);
  QVERIFY2(shown[0].startsWith(QStringLiteral("Copied\n\n")) && shown[0].contains(QStringLiteral("Input/output error")),
           qPrintable(shown[0]));
  QCOMPARE(fileBytes(f.path(QStringLiteral("copy.jtf"))), f.original);
  QCOMPARE(f.list()->currentRow(), 2);  // the Cancel step and the refresh
}

QTEST_MAIN(ChangeUnderWayTest)
#include "tst_changeunderway.moc"
