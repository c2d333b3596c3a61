// A notebook on two machines, with a real file-sync engine: two Syncthing
// instances on this machine, each with its own home and folder, talking over
// the loopback address only. The notes file is changed on both while their
// link is paused (adds, updates and deletes on each, one note changed on
// both); once the link is back the engine keeps one version under the name
// and the other as a conflict copy. Merged on one machine, the notebook ends
// with every note typed on either side exactly once, only the note changed on
// both was asked about, and once the engines settle both machines hold the
// same bytes and no conflict copy.

#include "basestore.h"
#include "conflictcopies.h"
#include "conflictmerge.h"
#include "mergefixture.h"
#include "notesfile.h"
#include "syncthing.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString kFolder = QStringLiteral("notes-folder");

// One machine: its engine, its folder and the program's state folder there.
struct Machine {
  QString name;
  QString folder;
  QString state;
  std::unique_ptr<Syncthing> engine;

  QString notes() const { return folder + QStringLiteral("/notes.jtf"); }
  // Runs what the program does on this machine, with its own state folder.
  template <typename Job>
  auto here(Job job) const {
    qputenv("XDG_STATE_HOME", state.toLocal8Bit());
    return job();
  }
};

QStringList textsIn(const QString& path) {
  QStringList texts;
  for (const fixture::Note& note : fixture::readNotes(path))
    texts << note.text;
  texts.sort();
  return texts;
}

QStringList copiesBeside(const QString& path) {
  QStringList names;
  for (const merge::ConflictCopy& copy : merge::findConflictCopies(path))
    names << copy.path;
  return names;
}

}  // namespace

class SyncthingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void notesChangedOnBothMachinesMergeNoteByNote_data();
  void notesChangedOnBothMachinesMergeNoteByNote();

 private:
  bool startMachines();
  // Both machines' notes files hold the same bytes, and each engine has
  // nothing left to do.
  bool inStep(bool withCopies);
  QString where() const {
    return QStringLiteral("\nA: %1\nB: %2").arg(m_a.engine->error() + m_a.engine->log(), m_b.engine->error() + m_b.engine->log());
  }

  std::unique_ptr<QTemporaryDir> m_config;
  std::unique_ptr<QTemporaryDir> m_dir;
  Machine m_a;
  Machine m_b;
};

void SyncthingTest::initTestCase() {
  if (!Syncthing::available())
    QSKIP("syncthing is not installed (Debian package syncthing)");
  // The program's settings as they are by default, not the user's.
  m_config = std::make_unique<QTemporaryDir>();
  qputenv("XDG_CONFIG_HOME", m_config->path().toLocal8Bit());
}

bool SyncthingTest::startMachines() {
  m_dir = std::make_unique<QTemporaryDir>();
  for (Machine* machine : {&m_a, &m_b}) {
    machine->name = machine == &m_a ? QStringLiteral("a") : QStringLiteral("b");
    const QString root = m_dir->filePath(machine->name);
    machine->folder = root + QStringLiteral("/notes");
    machine->state = root + QStringLiteral("/state");
    QDir().mkpath(machine->folder);
    machine->engine = std::make_unique<Syncthing>(root + QStringLiteral("/syncthing"));
    if (!machine->engine->start())
      return false;
  }
  for (auto [one, other] : {std::pair{&m_a, &m_b}, std::pair{&m_b, &m_a}}) {
    if (!one->engine->addDevice(*other->engine) || !one->engine->shareFolder(kFolder, one->folder, *other->engine))
      return false;
  }
  return waitUntil([&] { return m_a.engine->connectedTo(*m_b.engine) && m_b.engine->connectedTo(*m_a.engine); }, 60s);
}

bool SyncthingTest::inStep(bool withCopies) {
  const QByteArray a = fixture::readAll(m_a.notes());
  if (a.isEmpty() || a != fixture::readAll(m_b.notes()))
    return false;
  const bool copies = !copiesBeside(m_a.notes()).isEmpty() && !copiesBeside(m_b.notes()).isEmpty();
  const bool none = copiesBeside(m_a.notes()).isEmpty() && copiesBeside(m_b.notes()).isEmpty();
  return (withCopies ? copies : none) && m_a.engine->settled(kFolder, *m_b.engine) &&
         m_b.engine->settled(kFolder, *m_a.engine);
}

void SyncthingTest::notesChangedOnBothMachinesMergeNoteByNote_data() {
  QTest::addColumn<bool>("onA");
  // B changes the file last, so the engines keep B's version under the name
  // and A's as the copy; on A the copy is that machine's own version.
  QTest::newRow("merged where the version under the name was made") << false;
  QTest::newRow("merged where the version became the copy") << true;
}

void SyncthingTest::notesChangedOnBothMachinesMergeNoteByNote() {
  QFETCH(bool, onA);
  QVERIFY2(startMachines(), qPrintable(where()));

  // The notebook as both machines have it, and listed on each.
  QVERIFY(fixture::writeNotes(m_a.notes(), fixture::notes(QStringLiteral("n1 n2 n3 n4 n5 n6"))));
  QVERIFY(m_a.engine->scan(kFolder));
  QVERIFY2(waitUntil([&] { return inStep(false); }, 60s), qPrintable(where()));
  for (const Machine* machine : {&m_a, &m_b})
    QVERIFY(machine->here([&] { return merge::base::recordListing(machine->notes()); }).ok());

  // Apart: each changes its notebook as the window would, keeping the base.
  QVERIFY(m_a.engine->pause(*m_b.engine) && m_b.engine->pause(*m_a.engine));
  QVERIFY(waitUntil([&] { return !m_a.engine->connectedTo(*m_b.engine) && !m_b.engine->connectedTo(*m_a.engine); }, 30s));
  const auto edit = [](const Machine& machine, const std::function<durable::Status(const QString&)>& change) {
    return machine.here([&] {
      const durable::Status changed = change(machine.notes());
      return changed.ok() && merge::base::recordChange(machine.notes()).ok();
    });
  };
  using namespace notesfile;
  QVERIFY(edit(m_a, [](const QString& p) { return appendpieces(p, QStringLiteral("A1"), QStringLiteral("a1 typed on A")); }));
  QVERIFY(edit(m_a, [](const QString& p) { return replacenote(p, 3, QStringLiteral("Note n3"), QStringLiteral("n3 as A changed it")); }));
  QVERIFY(edit(m_a, [](const QString& p) { return replacenote(p, 6, QStringLiteral("Note n6"), QStringLiteral("n6 as A changed it")); }));
  QVERIFY(edit(m_a, [](const QString& p) { return deletenote(p, 2); }));
  QVERIFY(m_a.engine->scan(kFolder));
  // The engines keep the later version under the name.
  QTest::qWait(1100);
  QVERIFY(edit(m_b, [](const QString& p) { return appendpieces(p, QStringLiteral("B1"), QStringLiteral("b1 typed on B")); }));
  QVERIFY(edit(m_b, [](const QString& p) { return replacenote(p, 4, QStringLiteral("Note n4"), QStringLiteral("n4 as B changed it")); }));
  QVERIFY(edit(m_b, [](const QString& p) { return replacenote(p, 6, QStringLiteral("Note n6"), QStringLiteral("n6 as B changed it")); }));
  QVERIFY(edit(m_b, [](const QString& p) { return deletenote(p, 5); }));
  QVERIFY(m_b.engine->scan(kFolder));
  const QByteArray bVersion = fixture::readAll(m_b.notes());

  // Together again: a conflict copy appears on both.
  QVERIFY(m_a.engine->resume(*m_b.engine) && m_b.engine->resume(*m_a.engine));
  QVERIFY2(waitUntil([&] { return inStep(true); }, 90s), qPrintable(where()));
  QCOMPARE(fixture::readAll(m_a.notes()), bVersion);
  // On A the engine put B's version in place of A's: the window lists it.
  QVERIFY(m_a.here([&] { return merge::base::recordListing(m_a.notes()); }).ok());

  const Machine& merging = onA ? m_a : m_b;
  const QStringList copies = copiesBeside(merging.notes());
  QCOMPARE(copies.size(), 1);
  auto planned = merging.here([&] { return merge::planMerge(merging.notes(), copies[0]); });
  QVERIFY2(planned.ok(), qPrintable(planned.ok() ? QString() : planned.error().message()));
  merge::MergePlan plan = planned.value();
  QVERIFY(plan.threeWay);
  QCOMPARE(plan.count(merge::Change::Kind::AddedInCopy), 1);
  QCOMPARE(plan.count(merge::Change::Kind::ChangedInCopy), 1);
  QCOMPARE(plan.count(merge::Change::Kind::DeletedInCopy), 1);
  QCOMPARE(plan.count(merge::Change::Kind::Conflict), 1);
  const auto conflict = std::find_if(plan.changes.begin(), plan.changes.end(), [](const merge::Change& c) { return c.isConflict(); });
  auto shown = merge::notesOf(plan, static_cast<int>(conflict - plan.changes.begin()));
  QVERIFY(shown.ok());
  QCOMPARE(notesfile::withoutTrailingSpaces(shown.value().here->content), QStringLiteral("n6 as B changed it"));
  QCOMPARE(notesfile::withoutTrailingSpaces(shown.value().copy->content), QStringLiteral("n6 as A changed it"));
  conflict->resolution = merge::Resolution::KeepBoth;
  const durable::Status merged = merging.here([&] { return merge::applyMerge(plan); });
  QVERIFY2(merged.ok() && !merged.warning(), qPrintable(merged.ok() ? QString() : merged.error().message()));
  QVERIFY(merging.engine->scan(kFolder));

  // The engines settle on the merged notebook, with no conflict copy left.
  QVERIFY2(waitUntil([&] { return inStep(false); }, 90s), qPrintable(where()));
  QStringList expected = {QStringLiteral("text of n1"),         QStringLiteral("n3 as A changed it"),
                          QStringLiteral("n4 as B changed it"), QStringLiteral("n6 as A changed it"),
                          QStringLiteral("n6 as B changed it"), QStringLiteral("a1 typed on A"),
                          QStringLiteral("b1 typed on B")};
  expected.sort();
  QCOMPARE(textsIn(m_a.notes()), expected);
  bool numbered = false;
  fixture::readNotes(m_b.notes(), &numbered);
  QVERIFY(numbered);

  m_a.engine->stop();
  m_b.engine->stop();
  qunsetenv("XDG_STATE_HOME");
}

QTEST_GUILESS_MAIN(SyncthingTest)
#include "tst_syncthing.moc"
