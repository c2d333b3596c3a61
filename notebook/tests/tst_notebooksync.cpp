// A notebook in a synced folder: the conflict copies an engine leaves beside
// its file noticed at opening and as they come and go, the base a merge goes
// by kept on the disk queue only where the file is synced or has a copy
// beside it, and a merge made as one of the notebook's changes.

#include "basestore.h"
#include "conflictmerge.h"
#include "diskqueue.h"
#include "keptnotes.h"
#include "mergefixture.h"
#include "notebook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using fixture::notes;

namespace {

durable::Status done(QFuture<durable::Status> command) {
  if (!QTest::qWaitFor([&] { return command.isFinished(); }, 30000))
    return durable::Error{QStringLiteral("wait for"), QStringLiteral("the notebook"), QStringLiteral("it never ended")};
  return command.result();
}

QStringList namesOf(const QList<merge::ConflictCopy>& copies) {
  QStringList names;
  for (const merge::ConflictCopy& copy : copies)
    names << QFileInfo(copy.path).fileName();
  return names;
}

}  // namespace

class NotebookSyncTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void conflictCopiesAreNoticedAtOpeningAndAsTheyComeAndGo();
  void theBaseIsKeptOnlyWhereAMergeMayNeedIt_data();
  void theBaseIsKeptOnlyWhereAMergeMayNeedIt();
  void aMergeIsOneOfTheNotebooksChanges();

 private:
  QString folder() const { return m_dir->filePath(QStringLiteral("sync")); }
  QString path() const { return folder() + QStringLiteral("/notes.jtf"); }
  QString copyPath(const char* name = "notes.sync-conflict-20240309-140507-ABC2DE7.jtf") const {
    return folder() + QLatin1Char('/') + QLatin1String(name);
  }

  std::unique_ptr<QTemporaryDir> m_dir;
};

void NotebookSyncTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(QDir().mkpath(folder()));
  qputenv("XDG_STATE_HOME", m_dir->filePath(QStringLiteral("state")).toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toLocal8Bit());
}

void NotebookSyncTest::cleanup() {
  DiskQueue::instance().waitForIdle();
  qunsetenv("XDG_STATE_HOME");
  qunsetenv("XDG_CONFIG_HOME");
}

void NotebookSyncTest::conflictCopiesAreNoticedAtOpeningAndAsTheyComeAndGo() {
  QVERIFY(fixture::writeNotes(path(), notes(QStringLiteral("a b c"))));
  QVERIFY(fixture::writeNotes(copyPath(), notes(QStringLiteral("a b' c"))));
  Notebook notebook;
  QSignalSpy changed(&notebook, &Notebook::conflictCopiesChanged);
  QVERIFY(done(notebook.open(path())).ok());
  // Looked for right after the listing, whose notes come first.
  QTRY_COMPARE(namesOf(notebook.conflictCopies()), QStringList{QFileInfo(copyPath()).fileName()});
  QCOMPARE(changed.count(), 1);

  // Another engine's copy comes, with the file left as it was: seen from
  // the folder alone, with nothing listed anew and the notebook never busy.
  QSignalSpy busy(&notebook, &Notebook::busyChanged);
  const QString dropbox = copyPath("notes (Laptop's conflicted copy 2024-03-10).jtf");
  QVERIFY(fixture::writeNotes(dropbox, notes(QStringLiteral("a b c +x"))));
  QVERIFY(changed.wait(3000));
  QCOMPARE(namesOf(notebook.conflictCopies()),
           (QStringList{QFileInfo(copyPath()).fileName(), QFileInfo(dropbox).fileName()}));
  QVERIFY(QFile::remove(copyPath()));
  QVERIFY(changed.wait(3000));
  QCOMPARE(namesOf(notebook.conflictCopies()), QStringList{QFileInfo(dropbox).fileName()});
  QCOMPARE(busy.count(), 0);

  // Another file has copies of its own, or none.
  QVERIFY(fixture::writeNotes(m_dir->filePath(QStringLiteral("other.jtf")), notes(QStringLiteral("a"))));
  QVERIFY(done(notebook.open(m_dir->filePath(QStringLiteral("other.jtf")))).ok());
  QCOMPARE(notebook.conflictCopies().size(), 0);
}

void NotebookSyncTest::theBaseIsKeptOnlyWhereAMergeMayNeedIt_data() {
  QTest::addColumn<QString>("beside");  // a file put beside the notes file
  QTest::addColumn<bool>("kept");
  QTest::newRow("a notebook never synced") << QString() << false;
  QTest::newRow("in a folder Syncthing keeps") << QStringLiteral(".stfolder") << true;
  QTest::newRow("in a folder Dropbox keeps") << QStringLiteral(".dropbox") << true;
  QTest::newRow("with a conflict copy beside it")
      << QStringLiteral("notes (conflicted copy 2024-03-09 140507).jtf") << true;
}

void NotebookSyncTest::theBaseIsKeptOnlyWhereAMergeMayNeedIt() {
  QFETCH(QString, beside);
  QFETCH(bool, kept);
  if (!beside.isEmpty())
    QVERIFY(fixture::writeNotes(folder() + QLatin1Char('/') + beside, notes(QStringLiteral("a"))));
  QVERIFY(fixture::writeNotes(path(), notes(QStringLiteral("a b c d"))));
  Notebook notebook;
  QVERIFY(done(notebook.open(path())).ok());
  // Each change as the window makes it: followed by a listing.
  QVERIFY(done(notebook.add(QStringLiteral("New"), QStringLiteral("new"))).ok());
  QVERIFY(done(notebook.refresh()).ok());
  QVERIFY(notebook.show(1).ok());
  QVERIFY(done(notebook.update(1, QStringLiteral("Changed"), QStringLiteral("changed"))).ok());
  QVERIFY(done(notebook.refresh()).ok());
  QVERIFY(done(notebook.remove(2)).ok());
  QVERIFY(done(notebook.refresh()).ok());
  DiskQueue::instance().waitForIdle();

  const QString state = *merge::base::folderOf(path());
  QCOMPARE(QFileInfo::exists(state), kept);
  QCOMPARE(QFileInfo::exists(m_dir->filePath(QStringLiteral("state/jotterly/merge"))), kept);
  if (!kept)
    return;
  // The newest state is the file as the last change left it.
  auto now = merge::readNotes(path(), QStringLiteral("read"));
  QVERIFY(now.ok());
  const auto base = merge::base::baseFor(path(), now.value(), now.value());
  QVERIFY(base);
  QVERIFY(base->ids == now.value().ids);
}

void NotebookSyncTest::aMergeIsOneOfTheNotebooksChanges() {
  QVERIFY(QDir().mkpath(folder() + QStringLiteral("/.stfolder")));
  QVERIFY(fixture::writeNotes(path(), notes(QStringLiteral("a b c"))));
  Notebook notebook;
  QVERIFY(done(notebook.open(path())).ok());
  QVERIFY(done(notebook.add(QStringLiteral("Here"), QStringLiteral("typed here"))).ok());
  QVERIFY(done(notebook.refresh()).ok());
  // The other machine changed b and added y; its version came as the copy.
  QTest::qWait(20);  // made after this machine last saw the file
  QSignalSpy copies(&notebook, &Notebook::conflictCopiesChanged);
  QVERIFY(fixture::writeNotes(copyPath(), notes(QStringLiteral("a b' c +y"))));
  QVERIFY(copies.wait(3000));

  auto planned = merge::planMerge(path(), notebook.conflictCopies().first().path);
  QVERIFY(planned.ok());
  QVERIFY(planned.value().threeWay);
  QCOMPARE(planned.value().count(merge::Change::Kind::ChangedInCopy), 1);
  QCOMPARE(planned.value().count(merge::Change::Kind::AddedInCopy), 1);

  // A plan the notebook's own change went past is refused.
  QVERIFY(done(notebook.add(QStringLiteral("Later"), QStringLiteral("typed later"))).ok());
  const QByteArray before = fixture::readAll(path());
  const durable::Status stale = done(notebook.mergeCopy(planned.value()));
  QVERIFY(!stale.ok());
  QCOMPARE(stale.error().kind, durable::Error::Kind::Changed);
  QCOMPARE(fixture::readAll(path()), before);

  QVERIFY(done(notebook.refresh()).ok());
  planned = merge::planMerge(path(), notebook.conflictCopies().first().path);
  QVERIFY(planned.ok());
  QFuture<durable::Status> merging = notebook.mergeCopy(planned.value());
  QVERIFY(notebook.busy());
  QVERIFY(done(merging).ok());
  QVERIFY(done(notebook.refresh()).ok());
  QTRY_COMPARE(notebook.conflictCopies().size(), 0);
  QStringList texts;
  for (const fixture::Note& note : fixture::readNotes(path()))
    texts << note.text;
  QCOMPARE(texts, (QStringList{"text of a", "text of b'", "text of c", "typed here", "typed later", "text of +y"}));
  // This machine's b left the file, and is kept.
  auto kept = history::KeptNotes(path()).list();
  QVERIFY(kept.ok());
  QCOMPARE(kept.value().size(), 1);
  QCOMPARE(kept.value().first().note().content.trimmed(), QStringLiteral("text of b"));
  // The merged file is the base from now on.
  auto now = merge::readNotes(path(), QStringLiteral("read"));
  QVERIFY(now.ok());
  const auto base = merge::base::baseFor(path(), now.value(), now.value());
  QVERIFY(base && base->ids == now.value().ids);
}

QTEST_GUILESS_MAIN(NotebookSyncTest)
#include "tst_notebooksync.moc"
