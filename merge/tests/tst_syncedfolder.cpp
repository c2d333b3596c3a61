// Which notes files lie in a folder a file-sync engine keeps: the engine's
// marker in the file's folder or one above it, where the file really is.

#include "syncedfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Builds a small folder tree with a marker file or folder somewhere in it and asks inSyncedFolder
// about a notes file there. The table varies the marker's name and place while the notes file
// stays at sync/notes/notes.jtf. The other test keeps the marker fixed and reaches the files
// through symbolic links, where the folder of the link and that of its target give different
// answers.
class SyncedFolderTest : public QObject {
  Q_OBJECT

 private slots:
  void theEnginesMarkersTellIt_data();
  void theEnginesMarkersTellIt();
  void aLinkCountsWhereItLeads();
};

void SyncedFolderTest::theEnginesMarkersTellIt_data() {
  QTest::addColumn<QString>("marker");  // a path below the test's folder; "/" at its end: a folder
  QTest::addColumn<bool>("synced");
  QTest::newRow("Syncthing, a folder") << "sync/notes/.stfolder/" << true;
  QTest::newRow("Syncthing, a file") << "sync/notes/.stfolder" << true;
  QTest::newRow("Syncthing, two folders up") << "sync/.stfolder/" << true;
  QTest::newRow("Nextcloud's journal") << "sync/notes/.sync_4e1b2c9f07aa.db" << true;
  QTest::newRow("ownCloud's older journal") << "sync/._sync_4e1b2c9f07aa.db" << true;
  QTest::newRow("Nextcloud's log") << "sync/.nextcloudsync.log" << true;
  QTest::newRow("ownCloud's log") << "sync/.owncloudsync.log" << true;
  QTest::newRow("Dropbox") << "sync/.dropbox" << true;
  QTest::newRow("Dropbox's cache") << "sync/.dropbox.cache/" << true;
  QTest::newRow("none") << "sync/notes/other.jtf" << false;
  // The leading dot is part of the marker's name.
  QTest::newRow("a name like a marker") << "sync/notes/stfolder" << false;
  // A journal's name has to match to its end: more text after ".db" makes it another file.
  QTest::newRow("a journal of another name") << "sync/notes/.sync_4e1b2c9f07aa.db-wal-x" << false;
  // The search goes up from the notes file, so neither a folder below it nor, in the next row, one
  // beside it counts.
  QTest::newRow("a marker in the folder below") << "sync/notes/inner/.stfolder/" << false;
  QTest::newRow("a marker beside the folder") << "sync/other/.stfolder/" << false;
}

void SyncedFolderTest::theEnginesMarkersTellIt() {
  QFETCH(QString, marker);
  QTemporaryDir dir;
  // Made for every row, as a marker may lie elsewhere and the notes file still needs its folder.
  QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sync/notes"))));
  const QString at = dir.filePath(marker);
  if (marker.endsWith(QLatin1Char('/'))) {
    QVERIFY(QDir().mkpath(at));
  } else {
    // mkpath also succeeds if the folder is there already, so this holds for markers in sync and
    // in sync/notes alike.
    QVERIFY(QDir().mkpath(QFileInfo(at).path()));
    QFile file(at);
    QVERIFY(file.open(QIODevice::WriteOnly));
  }
  const QString notes = dir.filePath(QStringLiteral("sync/notes/notes.jtf"));
  QTEST(merge::inSyncedFolder(notes), "synced");
  // A file not made yet counts where it is to be.
  QFile made(notes);
  QVERIFY(made.open(QIODevice::WriteOnly));
  QTEST(merge::inSyncedFolder(notes), "synced");
}

void SyncedFolderTest::aLinkCountsWhereItLeads() {
  QTemporaryDir dir;
  QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("synced/.stfolder"))));
  QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("plain"))));
  QFile notes(dir.filePath(QStringLiteral("synced/notes.jtf")));
  QVERIFY(notes.open(QIODevice::WriteOnly));
  QFile other(dir.filePath(QStringLiteral("plain/other.jtf")));
  QVERIFY(other.open(QIODevice::WriteOnly));
  // link takes the target first and the new link's name second. The two links cross: one leads out
  // of the plain folder into the synced one, the other the opposite way.
  QVERIFY(QFile::link(notes.fileName(), dir.filePath(QStringLiteral("plain/to-synced.jtf"))));
  QVERIFY(QFile::link(other.fileName(), dir.filePath(QStringLiteral("synced/to-plain.jtf"))));
  QVERIFY(merge::inSyncedFolder(dir.filePath(QStringLiteral("plain/to-synced.jtf"))));
  // The link itself lies beside the marker, but its file does not, so the answer is no.
  QVERIFY(!merge::inSyncedFolder(dir.filePath(QStringLiteral("synced/to-plain.jtf"))));
  QVERIFY(!merge::inSyncedFolder(other.fileName()));
}

QTEST_GUILESS_MAIN(SyncedFolderTest)
#include "tst_syncedfolder.moc"
