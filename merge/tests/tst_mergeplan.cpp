// The merge by notes, without files: three-way against a base (added,
// changed and deleted on each side, both changed alike or differently,
// deleted against changed), the resolutions of conflicts, and the two-way
// merge without a base.
//
// Notes are words (see mergefixture.h): "b'" is b changed in place, "+x" a
// note added. A change is written kind:word, here's word first where both
// sides have one.

#include "mergefixture.h"
#include "mergeplan.h"

#include <QTest>

using fixture::notes;
using merge::Change;
using merge::Resolution;

// Runs the merge on lists of notes in memory: a row gives base, here and copy as words, mergeOf
// turns them into an outline, and the kept notes and listed changes come back as words to compare
// with the row. The three tests share mergeOf and differ in what they vary: the kind of change
// against a base, the resolution of a conflict, and the merge without a base. The changes are
// written by kindName, so a new kind of change needs a word there before a row can expect it.
Q_DECLARE_METATYPE(Resolution)

namespace {

// A conflict leaves the first switch by its break and is named by its sort in the second, so that
// a row can tell a note changed on both sides from one deleted on one of them. Neither switch has
// a default: a compiler that warns of unhandled enumerators then points here when one is added.
QString kindName(const Change& change) {
  switch (change.kind) {
    case Change::Kind::AddedInCopy: return QStringLiteral("added");
    case Change::Kind::ChangedInCopy: return QStringLiteral("changed");
    case Change::Kind::DeletedInCopy: return QStringLiteral("deleted");
    case Change::Kind::OnlyHere: return QStringLiteral("onlyHere");
    case Change::Kind::OnlyInCopy: return QStringLiteral("onlyInCopy");
    case Change::Kind::Different: return QStringLiteral("different");
    case Change::Kind::Conflict: break;
  }
  switch (change.conflict) {
    case Change::Conflict::ChangedOnBoth: return QStringLiteral("conflict");
    case Change::Conflict::ChangedHereDeletedInCopy: return QStringLiteral("changedHereDeletedInCopy");
    case Change::Conflict::DeletedHereChangedInCopy: return QStringLiteral("deletedHereChangedInCopy");
  }
  // Reached only by a value neither switch lists. The entry then begins with a bare colon, which
  // matches no row.
  return {};
}

// Both strings are joined with single spaces, the form the rows are written in; nothing kept or
// nothing listed gives an empty string.
struct Merged {
  QString result;
  QString changes;
};

// Gives one outcome for one set of words: base "a b c", here "a b c +x" and copy "a b c +y" return
// "a b c +x +y" as the result and "added:+y" as the changes. The base is ignored when withBase is
// false.
Merged mergeOf(const QString& base, const QString& here, const QString& copy, bool withBase,
               Resolution resolution = Resolution::KeepBoth) {
  const QList<fixture::Note> hereNotes = notes(here);
  const QList<fixture::Note> copyNotes = notes(copy);
  // No base and an empty base are different input: left unset, this asks for the two-way merge,
  // while "" with withBase true is a three-way merge against a base without notes.
  std::optional<merge::BaseNotes> baseNotes;
  if (withBase) {
    const merge::FileNotes file = fixture::fileNotes(notes(base));
    // The outline gets just the ids and marks of the base, so no text of a base note can turn up
    // in the result.
    baseNotes = merge::BaseNotes{file.ids, file.marks};
  }
  merge::MergeOutline outline =
      merge::outlineMerge(fixture::fileNotes(hereNotes), fixture::fileNotes(copyNotes), baseNotes);
  // QVERIFY returns without a value and cannot stand in a function that returns one. The mismatch
  // is put into the result instead, where the caller's comparison fails and prints it.
  if (outline.threeWay != withBase)
    return {QStringLiteral("three-way: %1").arg(outline.threeWay), {}};
  // Has to come before kept() is asked: the outline holds the notes of both sides of a conflict,
  // and the resolution decides which of them stay. Every change gets it, not just the conflicts,
  // so the rows also show that the others are merged the same way.
  for (Change& change : outline.changes)
    change.resolution = resolution;
  QStringList result;
  for (const merge::Take& take : outline.result) {
    if (!merge::kept(take, outline.changes))
      continue;
    // A take's index counts in the list of its own side; looked up in the other list it would name
    // another note or run past the end.
    const auto& from = take.side == merge::Take::Side::Here ? hereNotes : copyNotes;
    result << fixture::wordOf(from[take.index]);
  }
  QStringList changes;
  for (const Change& change : outline.changes) {
    QStringList words;
    // A negative index means that this side has no note, and 0 is the first note. A change with
    // both indexes gives "changed:b/b'", an addition in the copy just "added:+y".
    if (change.here >= 0)
      words << fixture::wordOf(hereNotes[change.here]);
    if (change.copy >= 0)
      words << fixture::wordOf(copyNotes[change.copy]);
    changes << kindName(change) + QLatin1Char(':') + words.join(QLatin1Char('/'));
  }
  return {result.join(QLatin1Char(' ')), changes.join(QLatin1Char(' '))};
}

}  // namespace

class MergePlanTest : public QObject {
  Q_OBJECT

 private slots:
  void threeWay_data();
  void threeWay();
  void conflictsAreSettledAsChosen_data();
  void conflictsAreSettledAsChosen();
  void withoutABaseEveryNoteIsKeptOnce_data();
  void withoutABaseEveryNoteIsKeptOnce();
};

// What was done here alone is in the result but not among the changes, and neither is what both
// sides did alike: the list holds what the copy brings in and what is in conflict. Conflicts are
// merged with KeepBoth, mergeOf's default.
void MergePlanTest::threeWay_data() {
  QTest::addColumn<QString>("base");
  QTest::addColumn<QString>("here");
  QTest::addColumn<QString>("copy");
  QTest::addColumn<QString>("result");
  QTest::addColumn<QString>("changes");
  QTest::newRow("nothing changed") << "a b c" << "a b c" << "a b c" << "a b c" << "";
  QTest::newRow("added here") << "a b c" << "a b c +x" << "a b c" << "a b c +x" << "";
  QTest::newRow("added in the copy") << "a b c" << "a b c" << "a b c +y" << "a b c +y" << "added:+y";
  // Notes added on both sides keep this order: here's first, then the copy's.
  QTest::newRow("added on both") << "a b c" << "a b c +x" << "a b c +y" << "a b c +x +y" << "added:+y";
  QTest::newRow("added alike on both") << "a b c" << "a b c +x" << "a b c +x" << "a b c +x" << "";
  QTest::newRow("changed here") << "a b c" << "a b' c" << "a b c" << "a b' c" << "";
  QTest::newRow("changed in the copy") << "a b c" << "a b c" << "a b' c" << "a b' c" << "changed:b/b'";
  QTest::newRow("the last note changed in the copy, and one added")
      << "a b c" << "a b c" << "a b c' +y" << "a b c' +y" << "changed:c/c' added:+y";
  QTest::newRow("the first note changed in the copy") << "a b c" << "a b c" << "a' b c" << "a' b c" << "changed:a/a'";
  QTest::newRow("deleted here") << "a b c" << "a c" << "a b c" << "a c" << "";
  QTest::newRow("deleted in the copy") << "a b c" << "a b c" << "a c" << "a c" << "deleted:b";
  QTest::newRow("deleted on both") << "a b c" << "a c" << "a c" << "a c" << "";
  QTest::newRow("changed alike on both") << "a b c" << "a b' c" << "a b' c" << "a b' c" << "";
  // Both versions stand where b was, here's before the copy's.
  QTest::newRow("changed differently on both")
      << "a b c" << "a b' c" << "a b'' c" << "a b' b'' c" << "conflict:b'/b''";
  // The copy's note comes after the notes from here: the result is "a c b'", not "a b' c". In the
  // row below, b' is still among here's notes and keeps its place.
  QTest::newRow("deleted here, changed in the copy")
      << "a b c" << "a c" << "a b' c" << "a c b'" << "deletedHereChangedInCopy:b'";
  QTest::newRow("changed here, deleted in the copy")
      << "a b c" << "a b' c" << "a c" << "a b' c" << "changedHereDeletedInCopy:b'";
  // Matching by position would take c' for a changed b, as it is second in the copy. The row
  // expects b deleted and c changed.
  QTest::newRow("a change beside a deletion in the copy")
      << "a b c d" << "a b c d" << "a c' d" << "a c' d" << "deleted:b changed:c/c'";
  // Here a was changed, b deleted and x added; in the copy c was changed, d deleted and y added.
  // All six show in the result, but just the copy's three are listed.
  QTest::newRow("some of everything")
      << "a b c d e" << "a' c d e +x" << "a b c'' e +y" << "a' c'' e +x +y" << "changed:c/c'' deleted:d added:+y";
  // Two notes typed alike are two: the copy deleted one of them.
  QTest::newRow("twins, one deleted in the copy") << "a a b" << "a a b +x" << "a b" << "a b +x" << "deleted:a";
  QTest::newRow("all deleted in the copy") << "a b" << "a b" << "" << "" << "deleted:a deleted:b";
  QTest::newRow("an empty base") << "" << "+x" << "+y" << "+x +y" << "added:+y";
}

void MergePlanTest::threeWay() {
  QFETCH(QString, base);
  QFETCH(QString, here);
  QFETCH(QString, copy);
  const Merged merged = mergeOf(base, here, copy, true);
  QTEST(merged.result, "result");
  QTEST(merged.changes, "changes");
}

// Three rows settle a note changed on both sides, four a note deleted on one of them. There the
// side without the note can be chosen too, and choosing it leaves the note out.
void MergePlanTest::conflictsAreSettledAsChosen_data() {
  QTest::addColumn<QString>("here");
  QTest::addColumn<QString>("copy");
  QTest::addColumn<Resolution>("resolution");
  QTest::addColumn<QString>("result");
  const QString changedOnBoth = QStringLiteral("a b' c");
  QTest::newRow("changed on both, this machine's") << "a b' c" << "a b'' c" << Resolution::KeepThis << "a b' c";
  QTest::newRow("changed on both, the copy's") << "a b' c" << "a b'' c" << Resolution::KeepCopy << "a b'' c";
  QTest::newRow("changed on both, both") << "a b' c" << "a b'' c" << Resolution::KeepBoth << "a b' b'' c";
  QTest::newRow("deleted here, this machine's") << "a c" << "a b' c" << Resolution::KeepThis << "a c";
  QTest::newRow("deleted here, the copy's") << "a c" << "a b' c" << Resolution::KeepCopy << "a c b'";
  QTest::newRow("deleted in the copy, this machine's") << "a b' c" << "a c" << Resolution::KeepThis << "a b' c";
  QTest::newRow("deleted in the copy, the copy's") << "a b' c" << "a c" << Resolution::KeepCopy << "a c";
}

// The base is "a b c" for every row, so b is the note in conflict throughout. A row gives just the
// two sides and the choice.
void MergePlanTest::conflictsAreSettledAsChosen() {
  QFETCH(QString, here);
  QFETCH(QString, copy);
  QFETCH(Resolution, resolution);
  QTEST(mergeOf(QStringLiteral("a b c"), here, copy, true, resolution).result, "result");
}

// Without a base nothing tells which version is older or whether a missing note was deleted. So a
// note on one side alone stays, two versions both stay, and a note alike on both sides is taken
// once.
void MergePlanTest::withoutABaseEveryNoteIsKeptOnce_data() {
  QTest::addColumn<QString>("here");
  QTest::addColumn<QString>("copy");
  QTest::addColumn<QString>("result");
  QTest::addColumn<QString>("changes");
  QTest::newRow("the same") << "a b c" << "a b c" << "a b c" << "";
  // The two versions are listed as one change, not as a note only here and another only in the
  // copy.
  QTest::newRow("one differs") << "a b c" << "a b' c" << "a b b' c" << "different:b/b'";
  QTest::newRow("each added one") << "a b +x" << "a b +y" << "a b +x +y" << "onlyHere:+x onlyInCopy:+y";
  // A note only in the copy goes after here's notes, though it stood between a and c there.
  QTest::newRow("one lacks a note") << "a c" << "a b c" << "a c b" << "onlyInCopy:b";
  QTest::newRow("nothing shared") << "a b" << "c d" << "a b c d"
                                  << "onlyHere:a onlyHere:b onlyInCopy:c onlyInCopy:d";
  QTest::newRow("an empty copy") << "a b" << "" << "a b" << "onlyHere:a onlyHere:b";
  // Equal notes are matched one for one: the copy's single a answers one of the two here, and the
  // other is listed as only here. Both stay in the result.
  QTest::newRow("twins") << "a a" << "a" << "a a" << "onlyHere:a";
}

// KeepThis is passed on purpose of contrast: the expected results still hold the copy's notes, so
// a resolution drops nothing where there is no conflict.
void MergePlanTest::withoutABaseEveryNoteIsKeptOnce() {
  QFETCH(QString, here);
  QFETCH(QString, copy);
  const Merged merged = mergeOf(QString(), here, copy, false, Resolution::KeepThis);
  QTEST(merged.result, "result");
  QTEST(merged.changes, "changes");
}

QTEST_GUILESS_MAIN(MergePlanTest)
#include "tst_mergeplan.moc"
