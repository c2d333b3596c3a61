// Shows the merge window for a notes file and a conflict copy of it made in
// the folder given, as a real window for the tests that drive it from
// outside; on Merge, writes the merge and prints the merged file's texts, one
// a line. Exits 0 after a merge, 3 after Cancel, 1 on a failure.
//
//   jotterly-merge-probe <folder>     (the base kept under $XDG_STATE_HOME)

#include "basestore.h"
#include "mergefixture.h"
#include "mergewindow.h"

#include <QApplication>
#include <QTextStream>
#include <QtConcurrent>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2)
    return 1;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const QString notes = folder + QStringLiteral("/notes.jtf");
  const QString copy = folder + QStringLiteral("/notes (Ann's conflicted copy 2024-03-09).jtf");
  // Here b was changed, d deleted and x added; in the copy b was changed
  // otherwise, c changed, e deleted and y added.
  if (!fixture::writeNotes(notes, fixture::notes(QStringLiteral("a b c d e"))) ||
      !merge::base::recordListing(notes).ok() ||
      !fixture::writeNotes(notes, fixture::notes(QStringLiteral("a b' c e +x"))) ||
      !merge::base::recordChange(notes).ok() ||
      !fixture::writeNotes(copy, fixture::notes(QStringLiteral("a b'' c' d +y"))))
    return 1;
  auto planned = merge::planMerge(notes, copy);
  if (!planned)
    return 1;
  const merge::MergePlan plan = planned.value();
  MergeWindow window(plan, [plan](int change) { return QtConcurrent::run([plan, change] { return merge::notesOf(plan, change); }); });
  if (window.exec() != QDialog::Accepted)
    return 3;
  if (!merge::applyMerge(window.plan()).ok())
    return 1;
  QTextStream out(stdout);
  for (const fixture::Note& note : fixture::readNotes(notes))
    out << note.text << '\n';
  return 0;
}
