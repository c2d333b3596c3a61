// The names file-sync engines give the copies they keep of a file that
// changed on two machines, and finding them beside the notes file.

#include "conflictcopies.h"
#include "mergefixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using merge::ConflictCopy;

// Feeds file names to conflictCopyNamed and checks either the engine, time and maker read out of
// them or that nothing is returned, then runs findConflictCopies over a real temporary folder. The
// two name tests are table-driven: each _data function declares columns and fills rows, and the
// test of the same name runs once per row, fetching the columns by the same strings. The engine
// enum travels through such a column, which needs it declared as a metatype here.
Q_DECLARE_METATYPE(ConflictCopy::Engine)

class ConflictCopiesTest : public QObject {
  Q_OBJECT

 private slots:
  void namesOfTheEngines_data();
  void namesOfTheEngines();
  void namesThatAreNoCopies_data();
  void namesThatAreNoCopies();
  void copiesAreFoundBesideTheFileOldestFirst();
};

void ConflictCopiesTest::namesOfTheEngines_data() {
  QTest::addColumn<QString>("notesFile");
  QTest::addColumn<QString>("name");
  QTest::addColumn<ConflictCopy::Engine>("engine");
  QTest::addColumn<QDateTime>("madeAt");
  QTest::addColumn<QString>("madeBy");
  using E = ConflictCopy::Engine;
  // No time zone is given, so this is local time: the digits in a name are expected to be read as
  // local, 140507 as 14:05:07.
  const QDateTime at(QDate(2024, 3, 9), QTime(14, 5, 7));
  // For names that carry a date but no time of day, midnight is expected.
  const QDateTime day(QDate(2024, 3, 9), QTime(0, 0));
  QTest::newRow("syncthing") << "notes.jtf" << "notes.sync-conflict-20240309-140507-ABC2DE7.jtf" << E::Syncthing << at
                             << "ABC2DE7";
  // Only the last dot starts the extension: the stem is "my.notes", not "my".
  QTest::newRow("syncthing, dots in the name") << "my.notes.jtf" << "my.notes.sync-conflict-20240309-140507-Q7QZZZZ.jtf"
                                               << E::Syncthing << at << "Q7QZZZZ";
  QTest::newRow("syncthing, no extension") << "notes" << "notes.sync-conflict-20240309-140507-ABC2DE7" << E::Syncthing
                                           << at << "ABC2DE7";
  // With no user in the name madeBy is expected empty; a null QString compares equal to "" too.
  QTest::newRow("nextcloud") << "notes.jtf" << "notes (conflicted copy 2024-03-09 140507).jtf" << E::Nextcloud << at
                             << "";
  QTest::newRow("nextcloud with the user") << "notes.jtf" << "notes (conflicted copy ann 2024-03-09 140507).jtf"
                                           << E::Nextcloud << at << "ann";
  QTest::newRow("nextcloud, spaces in the name")
      << "my notes.jtf" << "my notes (conflicted copy 2024-03-09 140507).jtf" << E::Nextcloud << at << "";
  QTest::newRow("dropbox") << "notes.jtf" << "notes (Ann's conflicted copy 2024-03-09).jtf" << E::Dropbox << day
                           << "Ann";
  // The counter sits inside the outer brackets, after the date, and must end up in neither the
  // date nor madeBy.
  QTest::newRow("dropbox, a second that day") << "notes.jtf" << "notes (Ann's conflicted copy 2024-03-09 (1)).jtf"
                                              << E::Dropbox << day << "Ann";
  // The maker ends at the last "'s", the one before "conflicted copy"; cutting at the first would
  // give "Ann Lee".
  QTest::newRow("dropbox, a computer name with spaces")
      << "notes.jtf" << "notes (Ann Lee's MacBook's conflicted copy 2024-03-09).jtf" << E::Dropbox << day
      << "Ann Lee's MacBook";
}

void ConflictCopiesTest::namesOfTheEngines() {
  QFETCH(QString, notesFile);
  QFETCH(QString, name);
  const auto copy = merge::conflictCopyNamed(notesFile, name);
  // QVERIFY returns from the test on failure, so the lines below never dereference an empty
  // result.
  QVERIFY(copy);
  QTEST(copy->engine, "engine");
  QTEST(copy->madeAt, "madeAt");
  QTEST(copy->madeBy, "madeBy");
}

void ConflictCopiesTest::namesThatAreNoCopies_data() {
  QTest::addColumn<QString>("notesFile");
  QTest::addColumn<QString>("name");
  QTest::newRow("the file itself") << "notes.jtf" << "notes.jtf";
  QTest::newRow("another notes file's copy") << "notes.jtf" << "work.sync-conflict-20240309-140507-ABC2DE7.jtf";
  // "notes2" begins with "notes", so matching the stem as a mere prefix would wrongly accept this.
  QTest::newRow("a longer name's copy") << "notes.jtf" << "notes2.sync-conflict-20240309-140507-ABC2DE7.jtf";
  QTest::newRow("another extension") << "notes.jtf" << "notes.sync-conflict-20240309-140507-ABC2DE7.txt";
  QTest::newRow("a month that is none") << "notes.jtf" << "notes.sync-conflict-20241309-140507-ABC2DE7.jtf";
  QTest::newRow("an hour that is none") << "notes.jtf" << "notes (conflicted copy 2024-03-09 250507).jtf";
  // Seven digits where eight are needed.
  QTest::newRow("a short date") << "notes.jtf" << "notes.sync-conflict-2024039-140507-ABC2DE7.jtf";
  QTest::newRow("no device") << "notes.jtf" << "notes.sync-conflict-20240309-140507-.jtf";
  // What follows the first time is "ABC2DE7.sync-conflict-20240310-090000-XYZ", which must not
  // pass as a device.
  QTest::newRow("a copy of a copy") << "notes.jtf"
                                    << "notes.sync-conflict-20240309-140507-ABC2DE7.sync-conflict-20240310-090000-XYZ.jtf";
  QTest::newRow("other case") << "notes.jtf" << "notes (Conflicted Copy 2024-03-09 140507).jtf";
  QTest::newRow("a plain copy") << "notes.jtf" << "notes (copy).jtf";
  QTest::newRow("a scratch file") << "notes.jtf" << ".notes.jtf.saving-a1B2c3";
}

void ConflictCopiesTest::namesThatAreNoCopies() {
  QFETCH(QString, notesFile);
  QFETCH(QString, name);
  QVERIFY(!merge::conflictCopyNamed(notesFile, name));
}

void ConflictCopiesTest::copiesAreFoundBesideTheFileOldestFirst() {
  QTemporaryDir dir;
  const QString notes = dir.filePath(QStringLiteral("notes.jtf"));
  // Everything is written empty, so copies can be told by their names alone, not by content.
  QVERIFY(fixture::writeAll(notes, QByteArray()));
  // The order here is by neither date nor name: by date it is 1, 0, 2, by name 2, 1, 0, and as
  // written 0, 1, 2, so sorting by the wrong key shows.
  const QStringList copies = {
      QStringLiteral("notes.sync-conflict-20240309-140507-ABC2DE7.jtf"),
      QStringLiteral("notes (conflicted copy 2023-12-31 235959).jtf"),
      QStringLiteral("notes (Ann's conflicted copy 2024-03-10).jtf"),
  };
  for (const QString& name : copies)
    QVERIFY(fixture::writeAll(dir.filePath(name), QByteArray()));
  // Not copies of this file, or not files.
  QVERIFY(fixture::writeAll(dir.filePath(QStringLiteral("work.sync-conflict-20240309-140507-ABC2DE7.jtf")), {}));
  // A folder, then a symbolic link to a real copy, both named in the engine's layout; neither may
  // be listed.
  QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("notes.sync-conflict-20240101-000000-FOLDER1.jtf")));
  QVERIFY(QFile::link(dir.filePath(copies[0]), dir.filePath(QStringLiteral("notes.sync-conflict-20240102-000000-LINK111.jtf"))));

  QStringList found;
  for (const ConflictCopy& copy : merge::findConflictCopies(notes))
    found << copy.path;
  // The extra parentheses keep the commas within the braces from splitting the macro's arguments.
  QCOMPARE(found, (QStringList{dir.filePath(copies[1]), dir.filePath(copies[0]), dir.filePath(copies[2])}));
  // The same folder, asked about another name, yields none of these copies, though other.jtf
  // itself does not exist.
  QVERIFY(merge::findConflictCopies(dir.filePath(QStringLiteral("other.jtf"))).isEmpty());
}

QTEST_GUILESS_MAIN(ConflictCopiesTest)
#include "tst_conflictcopies.moc"
