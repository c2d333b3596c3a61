// The list of notes files used last: any path comes back as it went in,
// newest first and no more than eight; it is replaced whole by a rename and
// never flushed; an earlier version's settings are read where no list is
// kept yet; without a home nothing is kept.

#include "recentfiles.h"
#include "sysio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <map>
#include <memory>

namespace sysio = durable::sysio;

class RecentFileListTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void anyPathComesBack_data();
  void anyPathComesBack();
  void theNewestEightFirst();
  void replacedWholeWithoutAFlush();
  void anEarlierVersionsListIsRead();
  void nothingWithoutAHome();

 private:
  // A notes file that exists, named name in the scratch folder.
  QString made(const QString& name) const {
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
      qWarning("could not make %s", qPrintable(path));
    return path;
  }

  std::unique_ptr<QTemporaryDir> m_dir;
};

void RecentFileListTest::init() {
  m_dir = std::make_unique<QTemporaryDir>();
  qputenv("XDG_STATE_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("state"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
}

void RecentFileListTest::cleanup() { sysio::setFaultHook({}); }

void RecentFileListTest::anyPathComesBack_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("plain") << QStringLiteral("notes.jtf");
  QTest::newRow("comma, quotes, backslash") << QStringLiteral("a, \"b\" \\c.jtf");
  QTest::newRow("blanks at both ends") << QStringLiteral(" spaced .jtf");
  QTest::newRow("line break") << QStringLiteral("two\nlines.jtf");
  QTest::newRow("accents and more") << QStringLiteral("café ü 😀.jtf");
  QTest::newRow("equals and brackets") << QStringLiteral("[General] a=b.jtf");
}

void RecentFileListTest::anyPathComesBack() {
  QFETCH(QString, name);
  const QString path = made(name);
  RecentFiles::add(made(QStringLiteral("other.jtf")));
  RecentFiles::add(path);
  QCOMPARE(RecentFiles::list(), (QStringList{path, m_dir->filePath(QStringLiteral("other.jtf"))}));
  QCOMPARE(RecentFiles::lastFolder(RecentFiles::list()), m_dir->path());
}

void RecentFileListTest::theNewestEightFirst() {
  QStringList paths;
  for (int i = 0; i < 10; ++i) {
    paths.prepend(made(QStringLiteral("notes%1.jtf").arg(i)));
    RecentFiles::add(paths.first());
  }
  QCOMPARE(RecentFiles::list(), paths.mid(0, RecentFiles::kKept));
  RecentFiles::add(paths[5]);  // used again: first, and once only
  QCOMPARE(RecentFiles::list().first(), paths[5]);
  QCOMPARE(RecentFiles::list().count(paths[5]), 1);
  QVERIFY(QFile::remove(paths[0]));  // a file that is gone is not offered
  QVERIFY(!RecentFiles::list().contains(paths[0]));
}

// The calls of each kind an add makes: one rename of a new file over the
// list, no flush of either; a failure anywhere leaves the list it replaces.
void RecentFileListTest::replacedWholeWithoutAFlush() {
  const QString first = made(QStringLiteral("first.jtf"));
  RecentFiles::add(first);
  std::map<sysio::Call, int> calls;
  sysio::setFaultHook([&](sysio::Call call) {
    ++calls[call];
    return 0;
  });
  const QString second = made(QStringLiteral("second.jtf"));
  RecentFiles::add(second);
  QCOMPARE(calls[sysio::Call::Rename], 1);
  QCOMPARE(calls[sysio::Call::SyncData], 0);
  QCOMPARE(calls[sysio::Call::SyncDir], 0);
  QCOMPARE(RecentFiles::list(), (QStringList{second, first}));

  for (const sysio::Call failing : {sysio::Call::MakeScratch, sysio::Call::Write, sysio::Call::Rename}) {
    sysio::setFaultHook([failing](sysio::Call call) { return call == failing ? EIO : 0; });
    RecentFiles::add(made(QStringLiteral("third.jtf")));
    sysio::setFaultHook({});
    QCOMPARE(RecentFiles::list(), (QStringList{second, first}));
  }
  const QStringList beside = QDir(QFileInfo(RecentFiles::file()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
  QCOMPARE(beside, QStringList{QStringLiteral("recent-files")});  // no scratch file left
}

void RecentFileListTest::anEarlierVersionsListIsRead() {
  const QString older = made(QStringLiteral("older.jtf"));
  {
    QSettings settings(RecentFiles::earlierSettingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("recentFiles"), QStringList{older});
  }
  QCOMPARE(RecentFiles::list(), QStringList{older});
  const QString newer = made(QStringLiteral("newer.jtf"));
  RecentFiles::add(newer);
  QCOMPARE(RecentFiles::list(), (QStringList{newer, older}));
  QVERIFY(QFile::exists(RecentFiles::file()));
}

void RecentFileListTest::nothingWithoutAHome() {
  qunsetenv("XDG_STATE_HOME");
  qunsetenv("XDG_CONFIG_HOME");
  const QByteArray home = qgetenv("HOME");
  qunsetenv("HOME");
  RecentFiles::add(made(QStringLiteral("notes.jtf")));
  const QStringList listed = RecentFiles::list();
  const QString kept = RecentFiles::file();
  qputenv("HOME", home);
  QCOMPARE(kept, QString());
  QCOMPARE(listed, QStringList());
  QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"notes.jtf"});
}

QTEST_GUILESS_MAIN(RecentFileListTest)
#include "tst_recentfilelist.moc"
