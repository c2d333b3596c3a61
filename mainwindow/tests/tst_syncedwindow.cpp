// The window on a notes file that a real file-sync engine keeps: two Syncthing
// instances on this machine, each with its own home and folder, talking over
// the loopback address only (syncthing.h); the window has machine A's file,
// and machine B's is changed as another machine's program would change it.
//
// - A replacement the engine brings while the window edits or adds a note
//   leaves the typing as it is; Save and Update then go by the stale checks:
//   stored where the note is still as it was shown, refused (the typing kept)
//   where the other machine changed that very note. Nothing of either
//   machine is lost.
// - Both machines change the notebook while their link is paused; once it is
//   back the engine keeps a conflict copy, which the window tells of and
//   merges: both machines end with the same bytes, every note typed on
//   either once, and only the note changed on both was asked about.
//
// Each folder holds the .stignore the README suggests, and no file of the
// program's but the notes files ever reaches the other machine.

#include "windowfixture.h"

#include "keptnotes.h"
#include "mergewindow.h"
#include "syncthing.h"

#include <QDir>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>

using namespace std::chrono_literals;
using windowsystem::MessageBox;

namespace {

const QString kFolder = QStringLiteral("notes-folder");

QStringList textsIn(const QString& path) {
  QStringList texts;
  auto listed = notesfile::listnotes(path);
  if (!listed)
    return {QStringLiteral("unreadable")};
  for (const notesfile::ListedNote& note : listed.value().notes)
    texts << notesfile::withoutTrailingSpaces(notesfile::readnote(path, note.position).value().content);
  return texts;
}

QStringList namesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The other machine changes its file while the window types on this one.
enum class There { ChangedAnother, ChangedTheSame, Added };

}  // namespace

Q_DECLARE_METATYPE(There)

class SyncedWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void aReplacementWhileTypingLosesNothing_data();
  void aReplacementWhileTypingLosesNothing();
  void aConflictIsMergedThroughTheWindow();

 private:
  QString onA(const QString& name) const { return m_folderA + QLatin1Char('/') + name; }
  QString onB(const QString& name) const { return m_folderB + QLatin1Char('/') + name; }
  // Both machines hold the same bytes of the file, with or without conflict
  // copies beside it, and neither engine has anything left to do.
  bool inStep(const QString& name, bool withCopies);
  QString where() const {
    return QStringLiteral("\nA: %1\nB: %2").arg(m_a->error() + m_a->log(), m_b->error() + m_b->log());
  }

  std::unique_ptr<QTemporaryDir> m_dir;
  QString m_folderA;
  QString m_folderB;
  std::unique_ptr<Syncthing> m_a;
  std::unique_ptr<Syncthing> m_b;
  int m_rows = 0;  // each row has a notes file of its own
};

void SyncedWindowTest::initTestCase() {
  if (!Syncthing::available())
    QSKIP("syncthing is not installed (Debian package syncthing)");
  m_dir = std::make_unique<QTemporaryDir>();
  m_folderA = m_dir->filePath(QStringLiteral("a/notes"));
  m_folderB = m_dir->filePath(QStringLiteral("b/notes"));
  for (const QString& folder : {m_folderA, m_folderB}) {
    QVERIFY(QDir().mkpath(folder));
    QFile ignore(folder + QStringLiteral("/.stignore"));
    QVERIFY(ignore.open(QIODevice::WriteOnly));
    ignore.write("// Jotterly's files of a change under way\n.*.journal\n.*.saving-*\n");
  }
  m_a = std::make_unique<Syncthing>(m_dir->filePath(QStringLiteral("a/syncthing")));
  m_b = std::make_unique<Syncthing>(m_dir->filePath(QStringLiteral("b/syncthing")));
  QVERIFY2(m_a->start() && m_b->start(), qPrintable(where()));
  QVERIFY2(m_a->addDevice(*m_b) && m_b->addDevice(*m_a), qPrintable(where()));
  QVERIFY2(m_a->shareFolder(kFolder, m_folderA, *m_b) && m_b->shareFolder(kFolder, m_folderB, *m_a), qPrintable(where()));
  QVERIFY2(waitUntil([&] { return m_a->connectedTo(*m_b) && m_b->connectedTo(*m_a); }, 60s), qPrintable(where()));
}

void SyncedWindowTest::cleanupTestCase() {
  if (m_a)
    m_a->stop();
  if (m_b)
    m_b->stop();
}

bool SyncedWindowTest::inStep(const QString& name, bool withCopies) {
  const QByteArray a = fileBytes(onA(name));
  if (a.isEmpty() || a != fileBytes(onB(name)))
    return false;
  const auto copies = [&](const QString& folder) {
    return namesIn(folder).filter(QFileInfo(name).completeBaseName() + QStringLiteral(".sync-conflict-")).size();
  };
  const bool copiesAsWanted = withCopies ? copies(m_folderA) > 0 && copies(m_folderB) > 0
                                         : copies(m_folderA) == 0 && copies(m_folderB) == 0;
  return copiesAsWanted && m_a->settled(kFolder, *m_b) && m_b->settled(kFolder, *m_a);
}

void SyncedWindowTest::aReplacementWhileTypingLosesNothing_data() {
  QTest::addColumn<QString>("mode");
  QTest::addColumn<There>("there");
  QTest::addColumn<bool>("stored");
  QTest::newRow("editing, another note changed there") << "editing" << There::ChangedAnother << true;
  QTest::newRow("editing, the same note changed there") << "editing" << There::ChangedTheSame << false;
  QTest::newRow("editing, a note added there") << "editing" << There::Added << true;
  QTest::newRow("adding, a note changed there") << "adding" << There::ChangedAnother << true;
  QTest::newRow("adding, a note added there") << "adding" << There::Added << true;
}

void SyncedWindowTest::aReplacementWhileTypingLosesNothing() {
  QFETCH(QString, mode);
  QFETCH(There, there);
  QFETCH(bool, stored);
  const QString name = QStringLiteral("typing-%1.jtf").arg(++m_rows);
  WindowFixture f;
  writeNotesFile(onA(name), threeNotes());
  QVERIFY(m_a->scan(kFolder));
  QVERIFY2(waitUntil([&] { return inStep(name, false); }, 60s), qPrintable(where()));

  f.open(onA(name));
  if (mode == QLatin1String("editing")) {
    f.select(1);
    f.toolbarButton(QStringLiteral("Edit"))->trigger();
  } else {
    f.toolbarButton(QStringLiteral("New Note"))->trigger();
    f.typeInto(f.title(), QStringLiteral("From A"));
  }
  f.typeInto(f.content(), QStringLiteral("typed on A"));

  QStringList texts = {QStringLiteral("one"), QStringLiteral("two\r\nlines"), QStringLiteral("three")};
  switch (there) {
    case There::ChangedAnother:
      QVERIFY(notesfile::replacenote(onB(name), 3, QStringLiteral("[1] Third"), QStringLiteral("three, changed on B")).ok());
      texts[2] = QStringLiteral("three, changed on B");
      break;
    case There::ChangedTheSame:
      QVERIFY(notesfile::replacenote(onB(name), 2, QStringLiteral("[1] Second"), QStringLiteral("two, changed on B")).ok());
      texts[1] = QStringLiteral("two, changed on B");
      break;
    case There::Added:
      QVERIFY(notesfile::appendpieces(onB(name), QStringLiteral("From B"), QStringLiteral("typed on B")).ok());
      texts << QStringLiteral("typed on B");
      break;
  }
  const QByteArray fromB = fileBytes(onB(name));
  QVERIFY(m_b->scan(kFolder));
  // The engine renames its new file over the one the window has open.
  QVERIFY2(waitUntil([&] { return fileBytes(onA(name)) == fromB; }, 60s), qPrintable(where()));
  QTest::qWait(500);  // the window has seen it
  QCOMPARE(f.mode(), mode);
  QCOMPARE(f.content()->text(), QStringLiteral("typed on A"));
  QCOMPARE(f.list()->count(), 3);  // nothing moves under the typing

  f.click(mode == QLatin1String("editing") ? "cmdchanges" : "cmdsave");
  const QStringList shown = WindowFixture::shownTexts();
  if (stored) {
    QCOMPARE(shown, QStringList());
    if (mode == QLatin1String("editing"))
      texts[1] = QStringLiteral("typed on A");
    else
      texts << QStringLiteral("typed on A");
    QCOMPARE(f.mode(), QStringLiteral("browsing"));
  } else {
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].contains(QStringLiteral("changed by another program")), qPrintable(shown[0]));
    QCOMPARE(f.mode(), mode);
    QCOMPARE(f.content()->text(), QStringLiteral("typed on A"));
    QCOMPARE(fileBytes(onA(name)), fromB);
  }
  QCOMPARE(textsIn(onA(name)), texts);
  QCOMPARE(f.list()->count(), texts.size());

  // What the window stored reaches the other machine as it is.
  QVERIFY(m_a->scan(kFolder));
  QVERIFY2(waitUntil([&] { return inStep(name, false); }, 60s), qPrintable(where()));
  QCOMPARE(textsIn(onB(name)), texts);
  if (!stored)
    f.click("cmdcancel");
}

void SyncedWindowTest::aConflictIsMergedThroughTheWindow() {
  const QString name = QStringLiteral("conflict.jtf");
  const QList<Note> six = {
      {1, QStringLiteral("01/01/24"), QStringLiteral("[1] N1"), QStringLiteral("n1")},
      {2, QStringLiteral("02/01/24"), QStringLiteral("[1] N2"), QStringLiteral("n2")},
      {3, QStringLiteral("03/01/24"), QStringLiteral("[1] N3"), QStringLiteral("n3")},
      {4, QStringLiteral("04/01/24"), QStringLiteral("[1] N4"), QStringLiteral("n4")},
      {5, QStringLiteral("05/01/24"), QStringLiteral("[1] N5"), QStringLiteral("n5")},
      {6, QStringLiteral("06/01/24"), QStringLiteral("[1] N6"), QStringLiteral("n6")},
  };
  WindowFixture f;
  writeNotesFile(onA(name), six);
  QVERIFY(m_a->scan(kFolder));
  QVERIFY2(waitUntil([&] { return inStep(name, false); }, 60s), qPrintable(where()));
  f.open(onA(name));
  QCOMPARE(f.list()->count(), 6);

  // Apart: A changes the notebook in the window, B as its own program would.
  QVERIFY(m_a->pause(*m_b) && m_b->pause(*m_a));
  QVERIFY(waitUntil([&] { return !m_a->connectedTo(*m_b) && !m_b->connectedTo(*m_a); }, 30s));
  f.toolbarButton(QStringLiteral("New Note"))->trigger();
  f.typeInto(f.title(), QStringLiteral("A1"));
  f.typeInto(f.content(), QStringLiteral("a1 typed on A"));
  f.click("cmdsave");
  const auto update = [&](int row, const QString& text) {
    f.select(row);
    f.toolbarButton(QStringLiteral("Edit"))->trigger();
    f.typeInto(f.content(), text);
    f.click("cmdchanges");
  };
  update(2, QStringLiteral("n3 as A changed it"));
  update(5, QStringLiteral("n6 as A changed it"));
  f.select(1);
  MessageBox::queueAnswer(MessageBox::Answer::Yes);
  f.toolbarButton(QStringLiteral("Remove"))->trigger();
  f.settle();
  QCOMPARE(WindowFixture::shownTexts(), QStringList{QStringLiteral("Delete Note?")});
  QCOMPARE(textsIn(onA(name)), (QStringList{"n1", "n3 as A changed it", "n4", "n5", "n6 as A changed it", "a1 typed on A"}));
  QVERIFY(m_a->scan(kFolder));
  // The engines keep the later version under the name: B's.
  QTest::qWait(1100);
  QVERIFY(notesfile::appendpieces(onB(name), QStringLiteral("B1"), QStringLiteral("b1 typed on B")).ok());
  QVERIFY(notesfile::replacenote(onB(name), 4, QStringLiteral("[1] N4"), QStringLiteral("n4 as B changed it")).ok());
  QVERIFY(notesfile::replacenote(onB(name), 6, QStringLiteral("[1] N6"), QStringLiteral("n6 as B changed it")).ok());
  QVERIFY(notesfile::deletenote(onB(name), 5).ok());
  QVERIFY(m_b->scan(kFolder));
  const QByteArray bVersion = fileBytes(onB(name));

  // Together again: the engine puts B's version in the window's place and
  // keeps A's beside it; the window lists the one and tells of the other.
  QVERIFY(m_a->resume(*m_b) && m_b->resume(*m_a));
  QVERIFY2(waitUntil([&] { return inStep(name, true); }, 90s), qPrintable(where()));
  QCOMPARE(fileBytes(onA(name)), bVersion);
  QTRY_VERIFY_WITH_TIMEOUT(f.get<QAction>("m_mergecopy")->isVisible(), 10000);
  QTRY_COMPARE(f.list()->count(), 6);
  QVERIFY2(f.status().contains(QStringLiteral("conflicting copy")), qPrintable(f.status()));

  f.action("m_mergecopy")->trigger();
  MergeWindow* window = nullptr;
  QVERIFY(QTest::qWaitFor([&] { return (window = f.window->findChild<MergeWindow*>(QStringLiteral("mergewindow"))); }));
  f.settle();
  const merge::MergePlan& plan = window->plan();
  QVERIFY(plan.threeWay);
  QCOMPARE(plan.count(merge::Change::Kind::Conflict), 1);
  QCOMPARE(plan.count(merge::Change::Kind::AddedInCopy), 1);
  QCOMPARE(plan.count(merge::Change::Kind::ChangedInCopy), 1);
  QCOMPARE(plan.count(merge::Change::Kind::DeletedInCopy), 1);
  QTest::mouseClick(window->findChild<QRadioButton*>(QStringLiteral("opt_keepboth")), Qt::LeftButton);
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmd_merge")), Qt::LeftButton);
  f.settle();
  QCOMPARE(WindowFixture::shownTexts(), QStringList());
  QVERIFY(m_a->scan(kFolder));

  // The engines settle on the merged notebook, with no conflict copy left.
  QVERIFY2(waitUntil([&] { return inStep(name, false); }, 90s), qPrintable(where()));
  QStringList merged = textsIn(onB(name));
  merged.sort();
  QStringList expected = {"n1", "n3 as A changed it", "n4 as B changed it", "n6 as A changed it", "n6 as B changed it",
                          "a1 typed on A", "b1 typed on B"};
  expected.sort();
  QCOMPARE(merged, expected);
  QCOMPARE(f.list()->count(), expected.size());
  QVERIFY(!f.action("m_mergecopy")->isVisible());
  // What the merge took out of this machine's file is kept here.
  QStringList kept;
  for (const history::KeptNote& note : history::KeptNotes(onA(name)).list().value())
    kept << notesfile::withoutTrailingSpaces(note.note().content);
  QVERIFY2(kept.contains(QStringLiteral("n2")) && kept.contains(QStringLiteral("n3")), qPrintable(kept.join(", ")));
  // Neither machine ever had a file of the program's beside the notes files.
  for (const QString& folder : {m_folderA, m_folderB})
    for (const QString& entry : namesIn(folder))
      QVERIFY2(entry == QLatin1String(".stfolder") || entry == QLatin1String(".stignore") || entry.endsWith(QLatin1String(".jtf")),
               qPrintable(entry));
}

QTEST_MAIN(SyncedWindowTest)
#include "tst_syncedwindow.moc"
