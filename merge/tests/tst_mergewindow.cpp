// The merge window on its own: what it lists, the two notes side by side,
// the choice for each conflict, Merge and Cancel, and the names screen
// readers are given.

#include "basestore.h"
#include "mergefixture.h"
#include "mergewindow.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using fixture::notes;
using merge::Change;
using merge::Resolution;

// Opens the merge window on a plan made from real files in a temporary folder, works its controls
// as a user would, and checks what it shows and hands back. prepare writes the files, records the
// base and leaves the plan in m_plan; window() opens on that plan, and in() finds the controls by
// object name. So prepare, or prepareAll, has to run before window() and changeOf(). init gives
// each run a new notes folder and a new state folder, so that no base recorded by one test reaches
// the next.
class MergeWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void listsWhatTheMergeDoes();
  void showsTheTwoNotesSideBySide_data();
  void showsTheTwoNotesSideBySide();
  void aConflictIsSettledAsChosen_data();
  void aConflictIsSettledAsChosen();
  void aNoteDeletedOnOneSideHasTwoChoices_data();
  void aNoteDeletedOnOneSideHasTwoChoices();
  void cancelChangesNothing();
  void withoutABaseEveryNoteIsKept();
  void controlsHaveAccessibleNames();

 private:
  QString path() const { return m_dir->filePath(QStringLiteral("notes.jtf")); }
  // The window names this file in its info text, and listsWhatTheMergeDoes looks for that name in
  // quotes: the two have to change together.
  QString copyPath() const { return m_dir->filePath(QStringLiteral("notes (conflicted copy 2024-03-09 140507).jtf")); }
  // Listed as base here (unless empty), changed here, and the copy beside.
  void prepare(const QString& base, const QString& here, const QString& copy) {
    // Just a null string leaves out the base, as withoutABaseEveryNoteIsKept does. An empty one
    // that is not null would be written and recorded as a notebook without notes.
    if (!base.isNull()) {
      QVERIFY(fixture::writeNotes(path(), notes(base)));
      QVERIFY(merge::base::recordListing(path()).ok());
    }
    // The listing is recorded while the file still holds the base, and just then is the file
    // overwritten. Written earlier, here's notes would be recorded as the base and no change on
    // this side could be told.
    QVERIFY(fixture::writeNotes(path(), notes(here)));
    QVERIFY(merge::base::recordChange(path()).ok());
    QVERIFY(fixture::writeNotes(copyPath(), notes(copy)));
    auto planned = merge::planMerge(path(), copyPath());
    QVERIFY(planned.ok());
    m_plan = planned.value();
  }
  // Here b was changed, d deleted and x added; in the copy b was changed
  // otherwise, c changed, e deleted and y added.
  void prepareAll() {
    // This gives one change of each kind a three-way merge can list: b in conflict, c changed, e
    // deleted and y added. Tests can therefore ask for a change by its kind alone. The deletion of
    // d and the added x are this side's own and are not listed.
    prepare(QStringLiteral("a b c d e"), QStringLiteral("a b' c e +x"), QStringLiteral("a b'' c' d +y"));
  }
  std::unique_ptr<MergeWindow> window() {
    // The function given to the window keeps its own copy of the plan and does not reach into the
    // test object. It answers with a future that is already finished, so no thread is needed to
    // read the notes.
    const merge::MergePlan plan = m_plan;
    auto made = std::make_unique<MergeWindow>(
        m_plan, [plan](int change) { return QtFuture::makeReadyFuture(merge::notesOf(plan, change)); });
    made->show();
    return made;
  }
  // Gives the index of the first change of this kind in m_plan, the number showChange takes, or -1
  // if there is none.
  int changeOf(Change::Kind kind) const {
    for (std::size_t i = 0; i < m_plan.changes.size(); ++i)
      if (m_plan.changes[i].kind == kind)
        return static_cast<int>(i);
    return -1;
  }
  // Null if no child has this name or the one that has it is of another type, so the type asked
  // for is part of the check.
  template <typename T>
  static T* in(QWidget* window, const char* name) {
    return window->findChild<T*>(QLatin1String(name));
  }

  std::unique_ptr<QTemporaryDir> m_dir;
  // Kept apart from m_dir: state written while a test runs then does not show among the entries of
  // the notes folder, which cancelChangesNothing compares.
  std::unique_ptr<QTemporaryDir> m_state;
  merge::MergePlan m_plan;
};

// Runs before every test and every row of one. The variable has to be set before prepare records a
// base, so that the state goes to the temporary folder and not to the user's own. Replacing the
// pointers removes the folders of the run before.
void MergeWindowTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  m_state = std::make_unique<QTemporaryDir>();
  qputenv("XDG_STATE_HOME", m_state->path().toLocal8Bit());
}

void MergeWindowTest::cleanup() { qunsetenv("XDG_STATE_HOME"); }

void MergeWindowTest::listsWhatTheMergeDoes() {
  prepareAll();
  const auto shown = window();
  auto* list = in<QTreeWidget>(shown.get(), "list_changes");
  QVERIFY(list);
  QStringList groups;
  QStringList entries;
  // The list has two levels: groups at the top, with their number in the title, and the changes
  // below them. Both are read in the order shown.
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    groups << list->topLevelItem(i)->text(0);
    for (int j = 0; j < list->topLevelItem(i)->childCount(); ++j)
      entries << list->topLevelItem(i)->child(j)->text(0);
  }
  // The groups have an order of their own, conflicts first, whatever the order of the notes in the
  // file.
  QCOMPARE(groups, (QStringList{"Conflicts (1)", "Added from the copy (1)", "Changed in the copy (1)",
                                "Deleted in the copy (1)"}));
  // An entry is the note's date, two spaces and its title; a conflict also tells the choice now
  // set for it.
  QCOMPARE(entries, (QStringList{"d-b  Note b (keeping both)", "d-y  Note y", "d-c  Note c", "d-e  Note e"}));
  // The conflict is what the user has to decide: it is shown first.
  QCOMPARE(list->currentItem()->text(0), QStringLiteral("d-b  Note b (keeping both)"));
  // The six are a, b', b'', c', x and y: both versions of b count while the conflict is set to
  // keep both, and d and e are gone.
  QCOMPARE(in<QLabel>(shown.get(), "lab_result")->text(), QStringLiteral("The merged file will hold 6 notes."));
  QVERIFY(in<QLabel>(shown.get(), "lab_mergeinfo")->text().contains(QStringLiteral("\"notes (conflicted copy 2024-03-09 140507).jtf\"")));
}

// A side without the note has an empty text, and its date label tells why: "Not in this file" for
// a note the copy added, "Deleted in the copy" for one it deleted.
void MergeWindowTest::showsTheTwoNotesSideBySide_data() {
  QTest::addColumn<Change::Kind>("kind");
  QTest::addColumn<QString>("thisText");
  QTest::addColumn<QString>("thisDate");
  QTest::addColumn<QString>("copyText");
  QTest::addColumn<QString>("copyDate");
  QTest::newRow("a conflict") << Change::Kind::Conflict << "text of b'" << "Created on : d-b" << "text of b''"
                              << "Created on : d-b";
  QTest::newRow("added from the copy") << Change::Kind::AddedInCopy << "" << "Not in this file" << "text of +y"
                                       << "Created on : d-y";
  QTest::newRow("changed in the copy") << Change::Kind::ChangedInCopy << "text of c" << "Created on : d-c"
                                       << "text of c'" << "Created on : d-c";
  QTest::newRow("deleted in the copy") << Change::Kind::DeletedInCopy << "text of e" << "Created on : d-e" << ""
                                       << "Deleted in the copy";
}

void MergeWindowTest::showsTheTwoNotesSideBySide() {
  QFETCH(Change::Kind, kind);
  prepareAll();
  const auto shown = window();
  // The wait below watches the date label because it is filled in every row. Waiting for this
  // side's text would never end for a note added in the copy, where that text stays empty.
  shown->showChange(changeOf(kind));
  // The texts come once they are read.
  QTRY_VERIFY(!in<QLabel>(shown.get(), "lab_thisdate")->text().isEmpty());
  QTEST(in<QPlainTextEdit>(shown.get(), "txt_thiscontent")->toPlainText(), "thisText");
  QTEST(in<QLabel>(shown.get(), "lab_thisdate")->text(), "thisDate");
  QTEST(in<QPlainTextEdit>(shown.get(), "txt_copycontent")->toPlainText(), "copyText");
  QTEST(in<QLabel>(shown.get(), "lab_copydate")->text(), "copyDate");
  // The choice is open for a conflict alone; the other kinds are shown but leave nothing to
  // decide.
  QCOMPARE(in<QWidget>(shown.get(), "frm_resolution")->isEnabled(), kind == Change::Kind::Conflict);
}

// Keeping one version of b leaves five notes, a, b or its other version, c', x and y; keeping both
// makes six. The entry in the list has to follow the choice as well.
void MergeWindowTest::aConflictIsSettledAsChosen_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<Resolution>("resolution");
  QTest::addColumn<QString>("result");
  QTest::addColumn<QString>("entry");
  QTest::newRow("this machine's") << "opt_keepthis" << Resolution::KeepThis << "The merged file will hold 5 notes."
                                  << "d-b  Note b (keeping this machine's note)";
  QTest::newRow("the copy's") << "opt_keepcopy" << Resolution::KeepCopy << "The merged file will hold 5 notes."
                              << "d-b  Note b (keeping the copy's note)";
  QTest::newRow("both") << "opt_keepboth" << Resolution::KeepBoth << "The merged file will hold 6 notes."
                        << "d-b  Note b (keeping both)";
}

void MergeWindowTest::aConflictIsSettledAsChosen() {
  QFETCH(QString, button);
  QFETCH(Resolution, resolution);
  prepareAll();
  const auto shown = window();
  // Another first, so that the choice is made away from the default.
  if (resolution == Resolution::KeepBoth)
    QTest::mouseClick(in<QRadioButton>(shown.get(), "opt_keepthis"), Qt::LeftButton);
  // No change is picked first: the window opens on the conflict, so the click settles that one.
  QTest::mouseClick(shown->findChild<QRadioButton*>(button), Qt::LeftButton);
  QTEST(in<QLabel>(shown.get(), "lab_result")->text(), "result");
  QTEST(in<QTreeWidget>(shown.get(), "list_changes")->currentItem()->text(0), "entry");
  // The labels are read before this click and the plan after it, so both the display and what the
  // caller gets are checked.
  QTest::mouseClick(in<QPushButton>(shown.get(), "cmd_merge"), Qt::LeftButton);
  QCOMPARE(shown->result(), int(QDialog::Accepted));
  // The index comes from m_plan and is used on the window's plan: the window has to keep the
  // changes in the same order.
  QCOMPARE(shown->plan().changes[static_cast<std::size_t>(changeOf(Change::Kind::Conflict))].resolution, resolution);
}

// With the note gone on one side, the buttons say what happens to it, since "keep" would not fit
// the side that deleted it. The button checked at first differs between the rows: it is the one of
// the side that still has the note.
void MergeWindowTest::aNoteDeletedOnOneSideHasTwoChoices_data() {
  QTest::addColumn<QString>("here");
  QTest::addColumn<QString>("copy");
  QTest::addColumn<QString>("keepThis");
  QTest::addColumn<QString>("keepCopy");
  QTest::addColumn<QString>("checked");
  QTest::newRow("deleted here") << "a c" << "a b' c" << "Leave it deleted, as on this machine" << "Keep the copy's note"
                                << "opt_keepcopy";
  QTest::newRow("deleted in the copy") << "a b' c" << "a c" << "Keep this machine's note" << "Delete it, as the copy did"
                                       << "opt_keepthis";
}

void MergeWindowTest::aNoteDeletedOnOneSideHasTwoChoices() {
  QFETCH(QString, here);
  QFETCH(QString, copy);
  QFETCH(QString, checked);
  prepare(QStringLiteral("a b c"), here, copy);
  const auto shown = window();
  QTEST(in<QRadioButton>(shown.get(), "opt_keepthis")->text(), "keepThis");
  QTEST(in<QRadioButton>(shown.get(), "opt_keepcopy")->text(), "keepCopy");
  // A child of a window that is not shown is never visible, so this check means something just
  // because window() has shown it.
  QVERIFY(!in<QRadioButton>(shown.get(), "opt_keepboth")->isVisible());
  // The default keeps the changed note: nothing typed is lost unasked.
  QVERIFY(shown->findChild<QRadioButton*>(checked)->isChecked());
  // Three notes are a, c and the changed b. Were the deletion the default, it would be two.
  QCOMPARE(in<QLabel>(shown.get(), "lab_result")->text(), QStringLiteral("The merged file will hold 3 notes."));
}

// The bytes and the folder's entries are taken before the window is opened, so opening it is
// covered as well as cancelling.
void MergeWindowTest::cancelChangesNothing() {
  prepareAll();
  const QByteArray here = fixture::readAll(path());
  const QByteArray copy = fixture::readAll(copyPath());
  const QStringList beside = fixture::entriesOf(m_dir->path());
  const auto shown = window();
  // Moves the choice off its default first, so that there is a decision for Cancel to drop.
  QTest::mouseClick(in<QRadioButton>(shown.get(), "opt_keepcopy"), Qt::LeftButton);
  QTest::mouseClick(in<QPushButton>(shown.get(), "cmd_cancel"), Qt::LeftButton);
  QCOMPARE(shown->result(), int(QDialog::Rejected));
  QCOMPARE(fixture::readAll(path()), here);
  QCOMPARE(fixture::readAll(copyPath()), copy);
  QCOMPARE(fixture::entriesOf(m_dir->path()), beside);
}

void MergeWindowTest::withoutABaseEveryNoteIsKept() {
  // The null base makes prepare skip the listing, so the plan has nothing to compare the two files
  // against.
  prepare(QString(), QStringLiteral("a b +x"), QStringLiteral("a b' +y"));
  const auto shown = window();
  auto* list = in<QTreeWidget>(shown.get(), "list_changes");
  QStringList groups;
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    groups << list->topLevelItem(i)->text(0);
  QCOMPARE(groups, (QStringList{"Different in the two files (1)", "Only in the copy (1)", "Only in this file (1)"}));
  QVERIFY(in<QLabel>(shown.get(), "lab_mergeinfo")->text().contains(QStringLiteral("keeps every note of either once")));
  // A note that differs is no conflict here: both versions are kept and there is nothing to
  // choose.
  QVERIFY(!in<QWidget>(shown.get(), "frm_resolution")->isEnabled());
  // The five are a, b, b', x and y.
  QCOMPARE(in<QLabel>(shown.get(), "lab_result")->text(), QStringLiteral("The merged file will hold 5 notes."));
}

void MergeWindowTest::controlsHaveAccessibleNames() {
  prepareAll();
  const auto shown = window();
  // Object names with the names expected for them. Those of the option buttons hold for a note
  // changed on both sides, which is the change shown at the start; for a note deleted on one side
  // the buttons read otherwise.
  const QList<std::pair<const char*, QString>> expected = {
      {"list_changes", "What the merge does"},
      {"frm_this", "This machine's note"},
      {"frm_copy", "The copy's note"},
      {"txt_thistitle", "This machine's note: title"},
      {"txt_copycontent", "The copy's note: text"},
      {"frm_resolution", "Which note to keep"},
      {"opt_keepthis", "Keep this machine's note"},
      {"opt_keepcopy", "Keep the copy's note"},
      {"opt_keepboth", "Keep both"},
      {"cmd_merge", "Merge"},
      {"cmd_cancel", "Cancel"},
      {"lab_result", "The merged file will hold 6 notes."},
  };
  for (const auto& [name, accessible] : expected) {
    // Asked for as a plain QWidget, so that one loop finds frames, buttons, labels and text fields
    // alike.
    QWidget* control = in<QWidget>(shown.get(), name);
    QVERIFY2(control, name);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    QVERIFY(face);
    QCOMPARE(face->text(QAccessible::Name), accessible);
  }
  QCOMPARE(QAccessible::queryAccessibleInterface(shown.get())->text(QAccessible::Name), QStringLiteral("Merge Conflicting Copy"));
}

// Widgets need a QApplication, which this main makes; the guiless one would not do.
QTEST_MAIN(MergeWindowTest)
#include "tst_mergewindow.moc"
