// Coming back to the files in use: File > Recent Files, and the open dialog.

#include "windowfixture.h"

#include "recentfiles.h"

#include <QFileDialog>
#include <QTimer>

class RecentFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void theFilesUsedLastNewestFirst();
  void aRecentFileOpensAsOpenFileWould();
  void theOpenDialogOffersAllFilesAndStartsInTheLastFolder();
};

namespace {

QStringList recentItems(const WindowFixture& f) {
  QStringList items;
  for (QAction* item : f.menu("m_recentfiles")->actions())
    items << item->text();
  return items;
}

}  // namespace

void RecentFilesTest::theFilesUsedLastNewestFirst() {
  WindowFixture f;
  QStringList paths;
  for (int i = 1; i <= 10; ++i)
    paths << f.path(QStringLiteral("notes%1.jtf").arg(i));
  f.open(paths[0]);
  for (int i = 1; i < 10; ++i) {
    windowsystem::CommonDialog::queueAnswer(paths[i]);
    f.action("m_openfile")->trigger();
  }
  f.action("m_closefile")->trigger();  // closing keeps the list
  QCOMPARE(recentItems(f), (QStringList{paths[9], paths[8], paths[7], paths[6], paths[5], paths[4], paths[3], paths[2]}));

  // A file that is gone is left out; one opened again comes first.
  QVERIFY(QFile::remove(paths[8]));
  windowsystem::CommonDialog::queueAnswer(paths[5]);
  f.action("m_openfile")->trigger();
  QCOMPARE(recentItems(f), (QStringList{paths[5], paths[9], paths[7], paths[6], paths[4], paths[3], paths[2]}));
}

void RecentFilesTest::aRecentFileOpensAsOpenFileWould() {
  WindowFixture f;
  f.openThreeNotes();
  windowsystem::CommonDialog::queueAnswer(f.path(QStringLiteral("other.jtf")));
  f.action("m_openfile")->trigger();
  QCOMPARE(f.list()->count(), 0);
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.content(), QStringLiteral("typed in other"));

  f.menu("m_recentfiles")->actions().at(1)->trigger();
  QCOMPARE(f.label("lab_usefile"), f.path());
  QCOMPARE(f.status(), QStringLiteral("Using ") + f.path().toLower());
  QCOMPARE(f.list()->count(), 3);
  QCOMPARE(f.list()->currentRow(), 2);
  QCOMPARE(f.mode(), QStringLiteral("browsing"));
  QCOMPARE(windowsystem::CommonDialog::queuedAnswers(), 0);
  // The typing in the other file was kept for it, and is read again off
  // the window's thread.
  f.menu("m_recentfiles")->actions().at(1)->trigger();
  QCOMPARE(f.label("lab_usefile"), f.path(QStringLiteral("other.jtf")));
  QTRY_VERIFY(f.action("m_restorenote")->isEnabled());
}

void RecentFilesTest::theOpenDialogOffersAllFilesAndStartsInTheLastFolder() {
  WindowFixture f;
  QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("kept")));
  f.open(f.path(QStringLiteral("kept/notes.jtf")));
  f.window.reset();

  // A new run: the dialog's own file name is empty, so it starts in the
  // folder of the last file used; the second filter finds any file.
  windowsystem::CommonDialog::setUseQtDialog(true);
  QStringList filters;
  QString folder;
  auto window = std::make_unique<mainfrm>(f.path(QStringLiteral("kept/notes.jtf")));
  auto* dialog = window->findChild<windowsystem::CommonDialog*>(QStringLiteral("CommonDialog1"));
  connect(dialog, &windowsystem::CommonDialog::aboutToShow, this, [&](QFileDialog* shown) {
    filters = shown->nameFilters();
    folder = shown->directory().absolutePath();
    QTimer::singleShot(0, shown, &QFileDialog::reject);
  });
  window->closeFile();
  window->newFileCommand();
  windowsystem::CommonDialog::setUseQtDialog(false);
  QCOMPARE(filters, (QStringList{QStringLiteral("Jotterly Files(*.jtf) (*.jtf)"), QStringLiteral("All Files(*) (*)")}));
  QCOMPARE(folder, f.path(QStringLiteral("kept")));
}

QTEST_MAIN(RecentFilesTest)
#include "tst_recentfiles.moc"
